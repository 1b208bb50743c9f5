// mixer_work.h - the mixer benchmark's work, shared by the timed benchmark
// and the fixed-work program for instruction counts.
#ifndef VORTAZ_BENCH_MIXER_WORK_H
#define VORTAZ_BENCH_MIXER_WORK_H

#include "fsound.h"
#include "fsound_testing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mixer_work {

// Starts the non-realtime output with `channels` channels playing a
// 440 Hz tone off the base rate, as play-through runs most of the time.
inline bool start(int channels, bool analysis) {
  FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND_NONREALTIME);
  if (!FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS)) return false;
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), analysis ? 1 : 0);
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 220500, 80, 44100, 255, 128, 255);
  std::vector<int16_t> tone(2 * 220500);
  for (int i = 0; i < 220500; ++i)
    tone[2 * i] = tone[2 * i + 1] =
        static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 44100));
  fsound::sample_write(s, 0, tone.data(), 220500);
  FSOUND_Sample_SetMode(s, FSOUND_LOOP_NORMAL);
  for (int c = 0; c < channels; ++c)
    FSOUND_SetFrequency(FSOUND_PlaySound(FSOUND_FREE, s), 44100 + 1000 * (c % 3 - 1));
  return true;
}

// Mixes one second, asking for the spectrum every 25 ms of it as the
// visualizer's frames do; returns a value of the spectrum, to be used.
inline float one_second() {
  float seen = 0;
  for (int done = 0; done < 44100; done += 1102) {
    fsound::nonrealtime_advance(std::min(1102, 44100 - done));
    if (float *sp = FSOUND_DSP_GetSpectrum()) seen += sp[23];
  }
  return seen;
}

}  // namespace mixer_work

#endif
