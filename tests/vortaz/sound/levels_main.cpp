// fsound_levels: records the default recording device through the sound
// layer, plays it through on an output driver, and prints live levels and
// the loudest spectrum band ten times a second. Playback keeps 20..40 ms
// behind the recording by the visualizer's ±1000 Hz rate nudge; without
// it the mixer, which runs ahead of the ear by the output buffer, would
// soon read where nothing has been recorded yet.
//   fsound_levels [-o OUTPUT_DRIVER] [-s SECONDS]
// With the private daemon: scripts/private-pulse.sh start DIR;
// . DIR/env; fsound_levels -o 1   (output 1 is the sink "playback", so
// what is played does not feed back into the recorded "tune" monitor).
#include "fsound.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char **argv) {
  int output = 0;
  double seconds = 10;
  int opt;
  while ((opt = getopt(argc, argv, "o:s:")) != -1) {
    if (opt == 'o') output = std::atoi(optarg);
    else if (opt == 's') seconds = std::atof(optarg);
    else {
      std::fprintf(stderr, "usage: %s [-o OUTPUT_DRIVER] [-s SECONDS]\n", argv[0]);
      return 2;
    }
  }
  auto die = [](const char *what) {
    std::printf("%s failed: error %d\n", what, FSOUND_GetError());
    FSOUND_Close();
    return 1;
  };
  FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND);
  if (!FSOUND_SetDriver(output)) return die("FSOUND_SetDriver");
  if (!FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS)) return die("FSOUND_Init");
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1);
  std::printf("output: %s\nrecording: %s\n", FSOUND_GetDriverName(FSOUND_GetDriver()),
              FSOUND_Record_GetDriverName(FSOUND_Record_GetDriver()));
  std::fflush(stdout);

  FSOUND_SAMPLE *sample = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 220500, 80, 44100, 255, 128, 255);
  FSOUND_Sample_SetMode(sample, FSOUND_LOOP_NORMAL);
  if (!FSOUND_Record_StartSample(sample, 1)) return die("FSOUND_Record_StartSample");
  using clock = std::chrono::steady_clock;
  auto t0 = clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(clock::now() - t0).count(); };
  while (FSOUND_Record_GetPosition() == 0 && elapsed() < 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (FSOUND_Record_GetPosition() <= 0) return die("waiting for recorded data");
  int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
  if (channel < 0) return die("FSOUND_PlaySound");

  const int base = FSOUND_GetFrequency(channel);
  int last_play = 0, last_record = 0;
  double next_print = 0.1;
  t0 = clock::now();
  while (elapsed() < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int play = static_cast<int>(FSOUND_GetCurrentPosition(channel));
    int record = FSOUND_Record_GetPosition();
    if (play > last_play && record > last_record) {
      int distance = play - record;
      FSOUND_SetFrequency(channel, distance > -882    ? base - 1000
                                   : distance < -1764 ? base + 1000
                                                      : base);
    }
    last_play = play;
    last_record = record;
    if (elapsed() < next_print) continue;
    next_print += 0.1;
    float l = 0, r = 0;
    if (!FSOUND_GetCurrentLevels(channel, &l, &r)) return die("FSOUND_GetCurrentLevels");
    const float *sp = FSOUND_DSP_GetSpectrum();
    int band = 0;
    for (int i = 1; sp && i < FSOUND_SPECTRUM_SIZE; ++i)
      if (sp[i] > sp[band]) band = i;
    char bar[21];
    int n = static_cast<int>(std::lround((l + r) * 10));
    std::memset(bar, ' ', 20);
    std::memset(bar, '=', n > 20 ? 20 : n);
    bar[20] = 0;
    std::printf("%6.2f s  L %.3f  R %.3f  [%s]  band %3d (%5.0f Hz)\n", elapsed(), l, r, bar,
                band, band * 44100.0 / 1024);
    std::fflush(stdout);
  }
  FSOUND_StopSound(channel);
  FSOUND_Record_Stop();
  FSOUND_Sample_Free(sample);
  FSOUND_Close();
  return 0;
}
