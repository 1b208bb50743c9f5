// A fixed amount of the mixer benchmark's work, for counting instructions
// (valgrind --tool=callgrind) where timings on a shared machine are noisy:
// 10 s of audio with CHANNELS channels, the spectrum asked for every 25 ms.
//   fsound_mixer_work CHANNELS FFT(0|1)
#include "fsound.h"
#include "fsound_testing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CHANNELS FFT\n", argv[0]);
    return 2;
  }
  const int channels = std::atoi(argv[1]);
  const bool analysis = std::atoi(argv[2]) != 0;
  FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND_NONREALTIME);
  if (channels < 1 || !FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS)) return 1;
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
  float sum = 0;
  for (int second = 0; second < 10; ++second)
    for (int done = 0; done < 44100; done += 1102) {
      fsound::nonrealtime_advance(std::min(1102, 44100 - done));
      if (float *sp = FSOUND_DSP_GetSpectrum()) sum += sp[23];
    }
  FSOUND_Close();
  std::printf("%g\n", sum);
  return 0;
}
