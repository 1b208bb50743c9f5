// Capture frames lost on a private sound server (PulseAudio, or PipeWire
// with VORTAZ_SOUND_SERVER=pipewire): the layer records the monitor of the
// null sink "tune" (which a pacat child plays into), whose clock is the
// system's, for a number of seconds from a second after its first data,
// and compares the frames the recording cursor moved with the wall time. Each run has a server of its own. Prints per
// run the frames per second, the share lost (negative: the server handed
// over a backlog from before the window) and the scheduling of the
// server's threads.
//   [VORTAZ_SOUND_SERVER=pipewire] fsound_capture_bench [seconds] [runs]   (default 20 s, 3)
#include "server_run.h"

#include "fsound.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int capture_length = 5 * 44100;

// Frames the recording cursor moved over `seconds` of wall time, polled
// every millisecond (a lap of the looping sample takes 5 s).
struct window {
  double seconds = 0;
  uint64_t frames = 0;
};

window measure(double seconds) {
  window w;
  int last = FSOUND_Record_GetPosition();
  const auto t0 = clock_type::now();
  auto elapsed = [&] { return std::chrono::duration<double>(clock_type::now() - t0).count(); };
  while (elapsed() < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int now = FSOUND_Record_GetPosition();
    if (now < 0) return {};
    w.frames += static_cast<unsigned>(now - last + capture_length) % capture_length;
    last = now;
  }
  w.seconds = elapsed();
  return w;
}

}  // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (seconds <= 0 || runs <= 0) {
    std::fprintf(stderr, "usage: %s [seconds] [runs]\n", argv[0]);
    return 2;
  }
  for (int run = 1; run <= runs; ++run) {
    private_pulse pulse;
    if (!start_on_playback(pulse, 0)) return 1;
    const int tune = play_through::find_driver(FSOUND_Record_GetNumDrivers(),
                                               FSOUND_Record_GetDriverName, "Monitor of Tune");
    if (tune < 0) {
      std::fprintf(stderr, "the monitor of \"tune\" is not listed\n");
      return 1;
    }
    FSOUND_SAMPLE *sample =
        FSOUND_Sample_Alloc(FSOUND_UNMANAGED, capture_length, FSOUND_LOOP_NORMAL | FSOUND_16BITS |
                                                                  FSOUND_STEREO | FSOUND_SIGNED,
                            44100, 255, 128, 255);
    // Something plays into the sink, as on a desktop whose output is shown.
    const std::string clicks = pulse.dir() + "/clicks.raw";
    play_through::write_clicks(clicks, static_cast<int>(seconds) + 5);
    play_through::child pacat({"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100",
                               "--channels=2", "--device=tune", "--latency-msec=20", clicks});
    FSOUND_Record_SetDriver(tune);
    if (!pacat.ok() || !sample || !FSOUND_Record_StartSample(sample, 1)) {
      std::fprintf(stderr, "recording did not start (error %d)\n", FSOUND_GetError());
      return 1;
    }
    // From the first data on (PulseAudio's come about 1.8 s after the
    // start), less a second in which the server settles.
    const auto t0 = clock_type::now();
    while (FSOUND_Record_GetPosition() == 0 && clock_type::now() - t0 < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    measure(1.0);
    const window w = measure(seconds);
    FSOUND_Record_Stop();
    FSOUND_Sample_Free(sample);
    FSOUND_Close();
    if (w.seconds <= 0) {
      std::fprintf(stderr, "run %d: the recording failed\n", run);
      return 1;
    }
    const double rate = w.frames / w.seconds;
    std::printf("%s run %d: %.0f frames/s over %.1f s, lost %.2f %% (server: %s)\n",
                pulse.server().c_str(), run, rate, w.seconds, 100.0 * (1 - rate / 44100),
                pulse.realtime().c_str());
    std::fflush(stdout);
  }
  return 0;
}
