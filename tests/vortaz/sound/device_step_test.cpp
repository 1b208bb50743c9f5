// The device step (c_device_step) on a simulated device: whatever the
// device's counter does (wraps, laps of a ring, a stall of ours, a stall of
// the device with or without its catch-up, a clock that drifts), a playing
// channel ends on the device's time: it has moved over every frame the
// device played, mixed or not, and the queue the step keeps.
#include "core/device_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

using fsound::c_device_reading;
using fsound::c_device_step;
using fsound::c_wrapping_count;
using std::chrono::steady_clock;

constexpr int rate = 44100;
constexpr int target = 1323;  // 30 ms queued
constexpr int limit = 1323;   // 30 ms behind the wall clock allowed
constexpr double cycle = 0.005;

class counting_device : public fsound::c_device {
 public:
  int write(const void *, int frames) override {
    written += frames;
    return frames;
  }
  bool pass(int frames) override {
    written += frames;
    return true;
  }
  int64_t written = 0;
};

// How the device shows its counter.
enum class counter { wide, dword_bytes, ring };

class simulated_device {
 public:
  explicit simulated_device(counter kind, int64_t start = 0, int committed = 0)
      : kind_(kind), count_(start), committed_(committed) {
    sample_ = std::make_shared<fsound::c_sample>(rate, fsound::sample_format{});
    sample_->set_loop(fsound::loop_mode::forward);
    core_.play(0, sample_);
  }

  // `seconds` of steps every 5 ms, the device's clock at `speed` times the
  // wall clock's.
  void steady(double seconds, double speed = 1) {
    for (double t = 0; t < seconds; t += cycle) {
      advance(cycle, cycle * rate * speed);
      device_time_ += cycle * rate * speed;
      step();
    }
  }
  // We stop for `seconds` while the device plays on: what we queued, then
  // an underrun, which its counter shows `counted` frames of at most (a
  // server that counts part of it) and which it reports.
  void our_stall(double seconds, double counted = 1e18) {
    const double queued = static_cast<double>(device_.written - count_);
    const double underrun = std::max(seconds * rate - queued, 0.0);
    advance(seconds, std::min(seconds * rate, queued + std::min(underrun, counted)));
    device_time_ += seconds * rate;
    underran_ = underrun > 0;
  }
  // The device stops for `seconds` (its time goes on), then takes
  // `caught_up` seconds of it in quick cycles of its own.
  void device_stall(double seconds, double caught_up) {
    advance(seconds, 0);
    device_time_ += seconds * rate;
    for (double left = caught_up * rate; left > 0; left -= 470) {
      advance(0.00017, std::min(470.0, left));
      step();
    }
  }
  // Frames the channel moved over beyond the device's time and the queue.
  double off() const {
    return static_cast<double>(core_.frames_mixed() + core_.frames_skipped()) -
           (device_time_ + target);
  }

 private:
  void advance(double seconds, double frames) {
    now_ += std::chrono::duration_cast<steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    exact_ += frames;
    count_ = static_cast<int64_t>(exact_);
  }
  void step() {
    c_device_reading r;
    r.at = now_;
    switch (kind_) {
      case counter::wide:
        r.played = count_;
        break;
      case counter::dword_bytes:  // WinMM's TIME_BYTES: 4 bytes a frame
        r.played = static_cast<int64_t>(dword_.add(static_cast<uint64_t>(count_) * 4, r.at) / 4);
        break;
      case counter::ring:  // a DirectSound ring of 200 ms
        r.played = static_cast<int64_t>(ring_.add(static_cast<uint64_t>(count_) % 8820, r.at));
        break;
    }
    r.committed = committed_;
    r.target = target;
    r.behind_limit = limit;
    r.underran = underran_;
    underran_ = false;
    step_.run(device_, r);
  }

  fsound::c_core core_{1};
  std::shared_ptr<fsound::c_sample> sample_;
  c_device_step step_{core_, c_device_step::format::float32, 4096};
  counting_device device_;
  counter kind_;
  double exact_ = 0;
  int64_t count_;
  int committed_;
  bool underran_ = false;
  double device_time_ = 0;
  c_wrapping_count dword_{uint64_t{1} << 32, 4.0 * rate};
  c_wrapping_count ring_{8820, rate};
  steady_clock::time_point now_ = steady_clock::time_point{} + std::chrono::hours(1);
};

TEST(device_step, AChannelEndsOnTheDevicesTime) {
  struct step_case {
    std::string name;
    std::function<simulated_device()> make;
    std::function<void(simulated_device &)> run;
  };
  auto wide = [] { return simulated_device(counter::wide); };
  // 30 s of frames short of the wrap of WinMM's 32-bit byte count.
  auto near_wrap = [] {
    return simulated_device(counter::dword_bytes, (int64_t{1} << 30) - 30 * rate);
  };
  // A ring whose device committed 10 ms beyond its play cursor.
  auto ring = [] { return simulated_device(counter::ring, 0, 441); };
  const step_case cases[] = {
      {"steady", wide, [](simulated_device &d) { d.steady(10); }},
      {"device clock 0.5 % fast", wide, [](simulated_device &d) { d.steady(60, 1.005); }},
      {"device clock 0.5 % slow", wide, [](simulated_device &d) { d.steady(60, 0.995); }},
      {"we stall 300 ms, the device counts 100 ms of its underrun", wide,
       [](simulated_device &d) { d.steady(5); d.our_stall(0.3, 4410); d.steady(5); }},
      {"we stall 2 s, the device counts 100 ms of its underrun", wide,
       [](simulated_device &d) { d.steady(5); d.our_stall(2, 4410); d.steady(5); }},
      // Each underrun alone (20 ms) is within what the wall clock check
      // allows, and the clocks' drift would forgive it in the 2 s between.
      {"we stall 50 ms 20 times, the device stands still while starved", wide,
       [](simulated_device &d) {
         d.steady(5);
         for (int i = 0; i < 20; ++i) { d.our_stall(0.05, 0); d.steady(2); }
       }},
      {"we stall 2 s, the device counts all of it", wide,
       [](simulated_device &d) { d.steady(5); d.our_stall(2); d.steady(5); }},
      {"device stalls 2 s, catches up in full", wide,
       [](simulated_device &d) { d.steady(5); d.device_stall(2, 2); d.steady(5); }},
      {"device stalls 2 s, catches up a quarter", wide,
       [](simulated_device &d) { d.steady(5); d.device_stall(2, 0.5); d.steady(5); }},
      {"device stalls 2 s, goes on where it stopped", wide,
       [](simulated_device &d) { d.steady(5); d.device_stall(2, 0); d.steady(5); }},
      {"32-bit byte count wraps", near_wrap, [](simulated_device &d) { d.steady(60); }},
      {"32-bit byte count wraps across a stall of ours", near_wrap,
       [](simulated_device &d) { d.steady(29); d.our_stall(2); d.steady(5); }},
      {"ring, steady", ring, [](simulated_device &d) { d.steady(10); }},
      {"ring, we stall 450 ms: two laps unseen", ring,
       [](simulated_device &d) { d.steady(5); d.our_stall(0.45); d.steady(5); }},
      {"ring, we stall 1000 ms: five whole laps", ring,
       [](simulated_device &d) { d.steady(5); d.our_stall(1.0); d.steady(5); }},
  };
  for (const auto &c : cases) {
    simulated_device device = c.make();
    c.run(device);
    // A full catch-up leaves its first `limit` frames unseen as late.
    EXPECT_NEAR(device.off(), 0, limit + 2 * cycle * rate) << c.name;
  }
}

TEST(wrapping_count, KeepsA64BitCountAndTakesLapsFromTheWallClock) {
  struct count_case {
    std::string name;
    uint64_t modulus;
    uint64_t first, second;
    double seconds_between;
    uint64_t expected;
  };
  const count_case cases[] = {
      {"step", 1000, 100, 300, 0.2, 200},
      {"across the wrap", 1000, 900, 100, 0.2, 200},
      {"32-bit wrap", uint64_t{1} << 32, 0xffffff00u, 0x100u, 0.0, 0x200},
      {"two laps unseen", 1000, 100, 200, 2.1, 2100},
      {"five whole laps", 1000, 100, 100, 5.0, 5000},
      {"a clock a little slow keeps its laps", 1000, 100, 200, 2.05, 2100},
  };
  const auto t0 = steady_clock::time_point{} + std::chrono::hours(1);
  for (const auto &c : cases) {
    c_wrapping_count count(c.modulus, 1000);
    count.add(c.first, t0);
    const auto t1 = t0 + std::chrono::duration_cast<steady_clock::duration>(
                             std::chrono::duration<double>(c.seconds_between));
    EXPECT_EQ(count.add(c.second, t1), c.expected) << c.name;
  }
}

}  // namespace
