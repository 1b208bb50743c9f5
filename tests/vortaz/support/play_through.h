// play_through.h - a play-through run on the real sound server, for the
// sound layer's test and benchmark.
//
// A pacat child plays clicks into the sink "tune"; a capture channel
// (c_driver, the visualizer's own) records its monitor into a looping
// sample and plays that sample into the sink "playback", its
// correct_latency called once per step; a second recording of the
// "playback" monitor hears the clicks again. The delay of each click from capture to playback is the
// difference of the two arrival times, each taken back from the moment it
// was seen by the frames recorded after it.
#ifndef VORTAZ_TESTS_PLAY_THROUGH_H
#define VORTAZ_TESTS_PLAY_THROUGH_H

#include "c_driver.h"
#include "fsound.h"
#include "fsound_testing.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
extern char **environ;
#endif

namespace play_through {

using clock = std::chrono::steady_clock;

constexpr int rate = 44100;
constexpr int capture_length = 220500;
// Frames between clicks, about half a second: not a divisor of the capture
// length, so a click played from a loop ago would not line up with one.
constexpr int click_every = 21000;
constexpr int16_t click_height = 30000;

inline int find_driver(int count, const char *(*name)(int), const std::string &want) {
  for (int i = 0; i < count; ++i)
    if (name(i) && want == name(i)) return i;
  return -1;
}

// Starts the sound system on the desktop server's sink "Playback".
inline bool init_on_playback(unsigned flags) {
  FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND);
  const int playback = find_driver(FSOUND_GetNumDrivers(), FSOUND_GetDriverName, "Playback");
  return playback >= 0 && FSOUND_SetDriver(playback) && FSOUND_Init(44100, 64, flags);
}

// Writes `seconds` of silence with a 3-frame click every click_every frames.
inline bool write_clicks(const std::string &path, int seconds) {
  std::ofstream out(path, std::ios::binary);
  std::vector<int16_t> frames(2 * rate * seconds, 0);
  for (size_t f = click_every / 2; f + 3 < frames.size() / 2; f += click_every)
    for (int k = 0; k < 3; ++k) frames[2 * (f + k)] = frames[2 * (f + k) + 1] = click_height;
  out.write(reinterpret_cast<const char *>(frames.data()),
            static_cast<std::streamsize>(frames.size() * sizeof(int16_t)));
  return static_cast<bool>(out);
}

#ifndef _WIN32
// A child process, killed and reaped by its pid.
class child {
 public:
  explicit child(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0)
      pid_ = -1;
  }
  ~child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  child(const child &) = delete;
  child &operator=(const child &) = delete;
  bool ok() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};
#endif

// Finds clicks in the frames a recording adds, and when they arrived.
class watch {
 public:
  explicit watch(FSOUND_SAMPLE *s) : sample_(s) {}
  // Scans what was recorded since the last call; returns arrival times.
  std::vector<double> scan(double now) {
    std::vector<double> found;
    int cursor = fsound::record_position(sample_);
    if (cursor <= 0) return found;
    unsigned end = static_cast<unsigned>(cursor);
    unsigned n = (end + capture_length - seen_) % capture_length;
    if (n == 0) return found;
    auto frames = fsound::sample_frames(sample_, seen_, n);
    if (seen_ + n > static_cast<unsigned>(capture_length)) {
      auto rest = fsound::sample_frames(sample_, 0, end);
      frames.insert(frames.end(), rest.begin(), rest.end());
    }
    for (unsigned i = 0; i < n && 2 * i + 1 < frames.size(); ++i) {
      ++counted_;
      bool loud = frames[2 * i] > click_height / 4 || frames[2 * i + 1] > click_height / 4;
      if (loud && counted_ - last_click_ > static_cast<uint64_t>(click_every / 2)) {
        last_click_ = counted_;
        // It arrived as many frames ago as were recorded after it.
        found.push_back(now - static_cast<double>(n - i) / rate);
      }
    }
    seen_ = end;
    return found;
  }
  // Frames recorded so far (as far as scanned).
  uint64_t frames() const { return counted_; }

 private:
  FSOUND_SAMPLE *sample_;
  unsigned seen_ = 0;
  uint64_t counted_ = 0;
  uint64_t last_click_ = 0;
};

struct result {
  bool started = false;
  std::string failure;
  double first_data_seconds = 0;
  std::vector<double> delays_ms;     // capture to playback, per click
  // When each click of the measured part arrived in the capture, in
  // seconds of the steady clock (under Wine, Linux's raw monotonic clock).
  std::vector<double> captured_at;
  std::vector<int> distances;        // playback minus record cursor, per step once settled
  // The same, only in steps where the recording cursor had moved on: just
  // after a capture piece came, where the channel's rule compares them. At
  // a long graph cycle the cursor stands still for most of a cycle, so the
  // distance read in every step lies about half a cycle short of it.
  std::vector<int> fresh_distances;
  std::vector<int> rates;            // the channel's rate, per step once settled
  unsigned underruns = 0;
  unsigned waits = 0; // device writes in which playback waited for the recording
  unsigned rate_changes = 0;
  double settle_seconds = -1; // from playback start to the first in-band distance
  // Frames the capture recording delivered per second while measuring: a
  // server that loses frames shows fewer than the rate.
  double capture_rate = 0;
};

// Runs the channel until its correction first sets the base rate (the
// distance in the 20..40 ms band), then measures for `seconds` (the sound
// system must be started on the "playback" sink already); clicks come from
// pacat. Settling gets at most `max_settle` seconds: a large first block of
// recorded data leaves the playback far behind, and +1000 Hz gains only
// 1000 frames a second.
inline result run(const std::string &workdir, double seconds, double max_settle = 15) {
  result res;
  const int n_in = FSOUND_Record_GetNumDrivers();
  int tune = find_driver(n_in, FSOUND_Record_GetDriverName, "Monitor of Tune");
  int back = find_driver(n_in, FSOUND_Record_GetDriverName, "Monitor of Playback");
  if (tune < 0 || back < 0) {
    res.failure = "monitor sources not listed";
    return res;
  }
  FSOUND_SAMPLE *capture = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, capture_length, 80,
                                               rate, 255, 128, 255);
  FSOUND_SAMPLE *listen = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, capture_length, 80,
                                              rate, 255, 128, 255);
  // The listening recording starts first: FSOUND_Record_GetPosition then
  // refers to the capture, as in the visualizer.
  FSOUND_Record_SetDriver(back);
  if (!FSOUND_Record_StartSample(listen, 1)) {
    res.failure = "listen recording did not start";
    return res;
  }
  FSOUND_Record_SetDriver(tune);
  c_driver channel_driver;
  channel_driver.sample = capture;
  const auto t0 = clock::now();
  auto secs = [&] { return std::chrono::duration<double>(clock::now() - t0).count(); };
  channel_driver.start_capture();  // waits for the first recorded data
  res.first_data_seconds = secs();
  const int channel = channel_driver.get_channel();
  const int base = channel_driver.frequency;
  res.started = channel >= 0 && base > 0;
  if (!res.started) {
    res.failure = "the capture channel did not start";
    return res;
  }
#ifndef _WIN32
  const std::string clicks = workdir + "/clicks.raw";
  write_clicks(clicks, static_cast<int>(seconds + max_settle + 12));
  child pacat({"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100",
               "--channels=2", "--device=tune", "--latency-msec=20", clicks});
  if (!pacat.ok()) {
    res.failure = "pacat did not start";
    return res;
  }
#else
  (void)workdir;
#endif

  watch heard_in(capture), heard_back(listen);
  std::vector<double> ins;
  int last_rate = base;
  const double start = secs();
  double settled = -1;
  unsigned underruns_at_start = 0, waits_at_start = 0;
  uint64_t frames_at_start = 0;
  int last_record = -1;
  while (settled < 0 ? secs() - start < max_settle : secs() - settled < seconds) {
    channel_driver.correct_latency();
    const int hz = FSOUND_GetFrequency(channel);
    const int play = static_cast<int>(FSOUND_GetCurrentPosition(channel));
    const int record = FSOUND_Record_GetPosition();
    const int distance = play - record;
    const bool fresh = record != last_record;
    last_record = record;
    if (settled < 0 && hz == base) {
      settled = secs();
      res.settle_seconds = settled - start;
      underruns_at_start = fsound::playback_underruns();
      waits_at_start = fsound::playback_waits();
      frames_at_start = heard_in.frames();
    }
    if (settled >= 0) {
      if (hz != last_rate) ++res.rate_changes;
      // Not across a wrap of either cursor.
      if (std::abs(distance) < capture_length / 2) {
        res.distances.push_back(distance);
        if (fresh) res.fresh_distances.push_back(distance);
      }
      res.rates.push_back(hz);
    }
    last_rate = hz;

    double now = secs();
    for (double t : heard_in.scan(now)) ins.push_back(t);
    for (double t : heard_back.scan(now)) {
      // The click heard back belongs to the latest one captured before it.
      double from = -1;
      for (double t_in : ins)
        if (t_in < t) from = t_in;
      if (from >= 0 && t - from < 0.25 && settled >= 0 && from > settled)
        res.delays_ms.push_back((t - from) * 1000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double origin = std::chrono::duration<double>(t0.time_since_epoch()).count();
  for (double t : ins)
    if (settled >= 0 && t > settled) res.captured_at.push_back(origin + t);
  if (settled < 0) res.failure = "playback never reached the 20..40 ms band";
  else {
    res.underruns = fsound::playback_underruns() - underruns_at_start;
    res.waits = fsound::playback_waits() - waits_at_start;
    res.capture_rate = (heard_in.frames() - frames_at_start) / (secs() - settled);
  }
  FSOUND_StopSound(channel);
  FSOUND_Record_Stop();
  FSOUND_Record_Stop();
  FSOUND_Sample_Free(capture);
  FSOUND_Sample_Free(listen);
  return res;
}

template <typename T>
T at(const std::vector<T> &sorted, double q) {
  size_t i = static_cast<size_t>(q * (sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

// Prints what a run measured, for `server`; false when it measured nothing.
inline bool report(const result &res, const std::string &server, double seconds) {
  if (!res.started || res.delays_ms.empty() || res.distances.empty()) {
    std::fprintf(stderr, "run failed: %s\n", res.failure.c_str());
    return false;
  }
  auto d = res.delays_ms;
  std::sort(d.begin(), d.end());
  auto dist = res.distances;
  std::sort(dist.begin(), dist.end());
  std::printf("%s: play-through over %.0f s (first data after %.2f s, settled %.2f s later)\n",
              server.c_str(), seconds, res.first_data_seconds, res.settle_seconds);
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
  if (!res.fresh_distances.empty()) {
    auto fresh = res.fresh_distances;
    std::sort(fresh.begin(), fresh.end());
    std::printf("cursor distance just after capture pieces, %zu readings: p10 %.1f  median %.1f"
                "  p90 %.1f ms  (in band: %.0f%%); heard delay minus it: %.1f ms\n",
                fresh.size(), at(fresh, 0.1) / 44.1, at(fresh, 0.5) / 44.1,
                at(fresh, 0.9) / 44.1,
                100.0 * std::count_if(fresh.begin(), fresh.end(),
                                      [](int x) { return x >= -1764 && x <= -882; }) /
                    fresh.size(),
                at(d, 0.5) + at(fresh, 0.5) / 44.1);
  }
  std::printf("rate changes %u, playback underruns %u, waits for the recording %u\n",
              res.rate_changes, res.underruns, res.waits);
  std::printf("capture recording delivered %.0f frames/s (of 44100)\n", res.capture_rate);
  return true;
}

}  // namespace play_through

#endif
