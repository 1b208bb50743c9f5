// Where a server's reading of the playback stream stands against the wall
// clock (c_stall_detector), on a simulated server: one
// graph cycle's frames taken at each cycle's start, as PipeWire does, with
// the ways it comes back from a stall.
#include "backends/stall_detector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using fsound::c_stall_detector;
using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::steady_clock;

constexpr int rate = 44100;
constexpr int cycle = 470;  // 512 frames at 48000 Hz
constexpr int limit = 1323; // 30 ms

class simulated_server {
 public:
  // `seconds` of cycles at `speed` times the wall clock, each cycle up to
  // `late_ms` late (a fixed pattern: busy cores).
  void cycles(double seconds, double speed = 1, int late_ms = 0) {
    const int count = static_cast<int>(seconds * rate / cycle);
    for (int i = 0; i < count; ++i) {
      const double jitter = late_ms * 1e-3 * ((i * 7) % 5) / 4.0;
      take(cycle, static_cast<double>(cycle) / rate / speed + jitter - last_jitter_);
      last_jitter_ = jitter;
    }
  }
  // Stopped: nothing taken.
  void stall(double seconds) { now_ += to_clock(seconds); }
  // `seconds` of a stall's cycles run back to back, 0.17 ms each, and as
  // many more as that takes.
  void catch_up(double seconds) {
    for (double behind = seconds * rate; behind >= cycle; behind -= cycle - 0.00017 * rate)
      take(cycle, 0.00017);
  }
  long late() const { return late_; }
  long missed() const { return missed_; }

 private:
  static steady_clock::duration to_clock(double seconds) {
    return duration_cast<steady_clock::duration>(duration<double>(seconds));
  }
  void take(int frames, double after) {
    now_ += to_clock(after);
    taken_ += frames;
    const auto due = detector_.check(taken_, limit, now_);
    late_ += due.taken_late;
    missed_ += due.never_taken;
  }

  c_stall_detector detector_;
  steady_clock::time_point now_ = steady_clock::time_point{} + std::chrono::hours(1);
  int64_t taken_ = 0;
  double last_jitter_ = 0;
  long late_ = 0;
  long missed_ = 0;
};

TEST(stall_detector, FramesTakenForTimeGoneByAreLateOrNeverTaken) {
  struct lead_case {
    std::string name;
    std::function<void(simulated_server &)> run;
    long late, missed; // expected, each within one cycle
  };
  const long two_s = 2 * rate;
  const lead_case cases[] = {
      {"steady", [](simulated_server &s) { s.cycles(60); }, 0, 0},
      {"cycles up to 12 ms late", [](simulated_server &s) { s.cycles(60, 1, 12); }, 0, 0},
      {"device clock 0.5 % slow", [](simulated_server &s) { s.cycles(60, 0.995); }, 0, 0},
      {"device clock 0.5 % fast", [](simulated_server &s) { s.cycles(60, 1.005); }, 0, 0},
      {"20 ms hiccup, caught up",
       [](simulated_server &s) { s.cycles(5); s.stall(0.02); s.catch_up(0.02); s.cycles(5); },
       0, 0},
      // Beyond the first 30 ms of a catch-up everything is late.
      {"2 s stall, caught up",
       [](simulated_server &s) { s.cycles(5); s.stall(2); s.catch_up(2); s.cycles(5); },
       two_s - limit, 0},
      {"2 s stall, went on where it stopped",
       [](simulated_server &s) { s.cycles(5); s.stall(2); s.cycles(5); }, 0, two_s},
      {"2 s stall, a quarter caught up",
       [](simulated_server &s) { s.cycles(5); s.stall(2); s.catch_up(0.5); s.cycles(5); },
       two_s / 4 - limit, two_s * 3 / 4},
      {"two stalls, both caught up",
       [](simulated_server &s) {
         s.cycles(5); s.stall(1); s.catch_up(1); s.cycles(5); s.stall(1); s.catch_up(1);
         s.cycles(5);
       },
       two_s - 2 * limit, 0},
  };
  for (const auto &c : cases) {
    simulated_server server;
    c.run(server);
    EXPECT_NEAR(server.late(), c.late, cycle) << c.name;
    EXPECT_NEAR(server.missed(), c.missed, cycle) << c.name;
  }
}

}  // namespace
