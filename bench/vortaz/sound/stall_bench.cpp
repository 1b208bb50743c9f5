// Recovery of play-through from a stall of the sound server or of the
// program: a private server (PulseAudio, or PipeWire with
// VORTAZ_SOUND_SERVER=pipewire) has its processes stopped (SIGSTOP), or
// this program is (a child stops and continues it), under a running
// play-through with the capture channel's ±1000 Hz correction, held,
// continued; reports per stall the cursor distance before it, the worst
// after it, and the seconds from the resume until the distance stays
// within 20 ms of the 20..40 ms band. With `times`, each stall is that
// many holds half a second apart (short underruns one after another).
//   [VORTAZ_SOUND_SERVER=pipewire] fsound_stall_bench [stalls] [hold_ms] [server|program] [times]
//                                          (default 5 stalls of 2000 ms of the server)
#include "private_pulse.h"
#include "server_stall.h"

#include "fsound.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  const int stalls = argc > 1 ? std::atoi(argv[1]) : 5;
  const int hold_ms = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string who = argc > 3 ? argv[3] : "server";
  const int times = argc > 4 ? std::atoi(argv[4]) : 1;
  if (stalls <= 0 || hold_ms <= 0 || times <= 0 || (who != "server" && who != "program")) {
    std::fprintf(stderr, "usage: %s [stalls] [hold_ms] [server|program] [times]\n", argv[0]);
    return 2;
  }
  int failed = 0;
  for (int i = 0; i < stalls; ++i) {
    private_pulse pulse;
    if (!pulse.started()) {
      std::fprintf(stderr, "private %s server did not start\n", pulse.server().c_str());
      return 1;
    }
    pulse.export_env();
    FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND);
    const int playback =
        server_stall::find_driver(FSOUND_GetNumDrivers(), FSOUND_GetDriverName, "Playback");
    if (playback < 0 || !FSOUND_SetDriver(playback) ||
        !FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS)) {
      std::fprintf(stderr, "sound system did not start\n");
      return 1;
    }
    const auto res = server_stall::run(who == "server" ? pulse.server_pids() : std::vector<pid_t>{},
                                       std::chrono::milliseconds(hold_ms), 20.0, times);
    FSOUND_Close();
    if (!res.failure.empty()) {
      std::printf("stall %d: %s\n", i + 1, res.failure.c_str());
      ++failed;
      continue;
    }
    std::printf("%s stall %d of %d x %d ms: distance before %d, worst after %d, last second %d frames; "
                "recovered in %.2f s (last reading off the band), settled in %.2f s\n",
                who.c_str(), i + 1, times, hold_ms, res.before, res.worst, res.after, res.recovery_seconds,
                res.settled_seconds);
  }
  return failed ? 1 : 0;
}
