// A fixed amount of the mixer benchmark's work, for counting instructions
// (valgrind --tool=callgrind) where timings on a shared machine are noisy:
// 10 s of audio with CHANNELS channels, the spectrum asked for every 25 ms.
//   fsound_mixer_work CHANNELS FFT(0|1)
#include "mixer_work.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CHANNELS FFT\n", argv[0]);
    return 2;
  }
  const int channels = std::atoi(argv[1]);
  if (channels < 1 || !mixer_work::start(channels, std::atoi(argv[2]) != 0)) return 1;
  float seen = 0;
  for (int second = 0; second < 10; ++second) seen += mixer_work::one_second();
  FSOUND_Close();
  std::printf("%g\n", seen);
  return 0;
}
