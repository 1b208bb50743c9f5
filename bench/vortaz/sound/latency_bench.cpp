// Play-through latency against a private sound server (PulseAudio, or
// PipeWire with VORTAZ_SOUND_SERVER=pipewire): clicks played into one null
// sink are recorded, played back into the other by a capture channel with
// its own ±1000 Hz correction, and heard again. Prints the delay
// distribution from capture to playback, the cursor distance distribution,
// how far the heard delay and the cursor distance lie apart (the playback
// cursor is the frame being heard: a few ms; a cursor at the mixer would be
// some 25 ms off), the playback underruns and the capture's frame rate over
// the run.
//   [VORTAZ_SOUND_SERVER=pipewire] fsound_latency_bench [seconds]   (default 60)
#include "play_through.h"
#include "private_pulse.h"

#include "fsound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

template <typename T>
T at(const std::vector<T> &sorted, double q) {
  size_t i = static_cast<size_t>(q * (sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char **argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
    return 2;
  }
  private_pulse pulse;
  if (!pulse.started()) {
    std::fprintf(stderr, "private %s server did not start\n", pulse.server().c_str());
    return 1;
  }
  pulse.export_env();
  if (!play_through::init_on_playback(FSOUND_INIT_ACCURATEVULEVELS)) {
    std::fprintf(stderr, "sound system did not start (error %d)\n", FSOUND_GetError());
    return 1;
  }
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1);
  auto res = play_through::run(pulse.dir(), seconds);
  FSOUND_Close();
  if (!res.started || res.delays_ms.empty() || res.distances.empty()) {
    std::fprintf(stderr, "run failed: %s\n", res.failure.c_str());
    return 1;
  }
  auto d = res.delays_ms;
  std::sort(d.begin(), d.end());
  auto dist = res.distances;
  std::sort(dist.begin(), dist.end());
  std::printf("%s: play-through over %.0f s (first data after %.2f s, settled %.2f s later)\n",
              pulse.server().c_str(), seconds, res.first_data_seconds, res.settle_seconds);
  std::printf("click delay capture->playback, %zu clicks: min %.1f  p10 %.1f  median %.1f"
              "  p90 %.1f  max %.1f ms\n",
              d.size(), d.front(), at(d, 0.1), at(d, 0.5), at(d, 0.9), d.back());
  std::printf("cursor distance play-record, %zu readings: p10 %.1f  median %.1f  p90 %.1f ms"
              "  (in 20..40 ms band: %.0f%%)\n",
              dist.size(), at(dist, 0.1) / 44.1, at(dist, 0.5) / 44.1, at(dist, 0.9) / 44.1,
              100.0 * std::count_if(dist.begin(), dist.end(),
                                    [](int x) { return x >= -1764 && x <= -882; }) /
                  dist.size());
  std::printf("median heard delay minus median cursor distance: %.1f ms\n",
              at(d, 0.5) + at(dist, 0.5) / 44.1);
  std::printf("rate changes %u, playback underruns %u, waits for the recording %u\n",
              res.rate_changes, res.underruns, res.waits);
  std::printf("capture recording delivered %.0f frames/s (of 44100)\n", res.capture_rate);
  std::printf("server threads: %s\n", pulse.realtime().c_str());
  return 0;
}
