// The play-through of fsound_latency_bench, cross-built for Windows and run
// under Wine by fsound_wine_latency_bench: a capture channel records the
// monitor of "tune" and plays it into "playback" through DirectSound or
// WinMM, and a second recording hears the monitor of "playback". Prints
// the same report as the Linux benchmark; its click delay is what the layer
// sees through Wine's capture, which leaves out what capture itself holds;
// the times at which it captured each click (the steady clock under Wine
// counts Linux's raw monotonic clock) tell the benchmark that part.
//   fsound_wine_probe dsound|winmm SECONDS
#include "play_through.h"

#include "fsound.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  const std::string type = argc > 1 ? argv[1] : "";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 0;
  if ((type != "dsound" && type != "winmm") || seconds <= 0) {
    std::fprintf(stderr, "usage: %s dsound|winmm SECONDS\n", argv[0]);
    return 2;
  }
  FSOUND_SetOutput(type == "winmm" ? FSOUND_OUTPUT_WINMM : FSOUND_OUTPUT_DSOUND);
  const int playback =
      play_through::find_driver(FSOUND_GetNumDrivers(), FSOUND_GetDriverName, "Playback");
  if (playback < 0 || !FSOUND_SetDriver(playback) ||
      !FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS)) {
    std::fprintf(stderr, "sound system did not start (error %d)\n", FSOUND_GetError());
    return 1;
  }
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1);
  const play_through::result res = play_through::run(".", seconds);
  FSOUND_Close();
  const bool ok = play_through::report(res, type + " under Wine", seconds);
  // For the benchmark, which sees the same clicks arrive on Linux.
  std::printf("captured at:");
  for (double t : res.captured_at) std::printf(" %.4f", t);
  std::printf("\n");
  std::fflush(stdout);
  return ok ? 0 : 1;
}
