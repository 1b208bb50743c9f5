// How long recordings take to deliver their first data on a private sound
// server (PulseAudio, or PipeWire with VORTAZ_SOUND_SERVER=pipewire), as the
// visualizer starts its capture channels: the sound system on "Playback",
// then for each channel a recording of the monitor of "tune" and, once its
// first data came, its playback. Each run has a server of its own. Prints
// per run the milliseconds from FSOUND_Record_StartSample to the first data
// of each recording (polled every millisecond, as start_capture does).
//   [VORTAZ_SOUND_SERVER=pipewire] fsound_first_data_bench [runs] [channels]   (default 5, 2)
#include "server_run.h"

#include "fsound.h"
#include "fsound_testing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int channels = argc > 2 ? std::atoi(argv[2]) : 2;
  if (runs <= 0 || channels <= 0) {
    std::fprintf(stderr, "usage: %s [runs] [channels]\n", argv[0]);
    return 2;
  }
  using clock_type = std::chrono::steady_clock;
  for (int run = 1; run <= runs; ++run) {
    private_pulse pulse;
    if (!start_on_playback(pulse, FSOUND_INIT_ACCURATEVULEVELS)) return 1;
    const int tune = play_through::find_driver(FSOUND_Record_GetNumDrivers(),
                                               FSOUND_Record_GetDriverName, "Monitor of Tune");
    if (tune < 0 || !FSOUND_Record_SetDriver(tune)) {
      std::fprintf(stderr, "the monitor of \"tune\" is not listed\n");
      return 1;
    }
    std::printf("%s run %d:", pulse.server().c_str(), run);
    for (int k = 0; k < channels; ++k) {
      FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, play_through::capture_length, 80,
                                             44100, 255, 128, 255);
      const auto t0 = clock_type::now();
      if (!s || !FSOUND_Record_StartSample(s, 1)) {
        std::fprintf(stderr, "\nrecording %d did not start (error %d)\n", k + 1, FSOUND_GetError());
        return 1;
      }
      while (fsound::record_position(s) == 0 && clock_type::now() - t0 < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
      std::printf(" %s%.0f ms", fsound::record_position(s) > 0 ? "" : "none after ", ms);
      FSOUND_PlaySound(FSOUND_FREE, s);
    }
    std::printf(" (server: %s)\n", pulse.realtime().c_str());
    std::fflush(stdout);
    FSOUND_Close();
  }
  return 0;
}
