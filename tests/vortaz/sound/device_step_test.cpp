// The device step (c_device_step) on a simulated device: whatever the
// device's counter does (wraps, laps of a ring, a stall of ours, a stall of
// the device with or without its catch-up, a clock that drifts), a playing
// channel ends on the device's time: it has moved over every frame the
// device played, mixed or not, and the queue the step keeps.
#include "backends/device_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using fsound::c_device_reading;
using fsound::c_device_step;
using fsound::c_wrapping_count;
using std::chrono::steady_clock;

constexpr int rate = 44100;
constexpr int target = 1323;  // 30 ms queued
constexpr int limit = 1323;   // 30 ms behind the wall clock allowed
constexpr double cycle = 0.005;

// Takes what it is given, or at most `take` frames a write (as WinMM takes
// one header's piece), whatever the space it reports.
class counting_device : public fsound::c_device {
 public:
  int write(const void *, int frames) override {
    const int taken = std::min(frames, take);
    written += taken;
    return taken;
  }
  int room() const override { return take; }
  bool played_without_us(int frames) override {
    written += frames;
    return true;
  }
  int64_t written = 0;
  int take = std::numeric_limits<int>::max();
};

// How the device shows its counter.
enum class counter { wide, dword_bytes, ring };

class simulated_device {
 public:
  explicit simulated_device(counter kind, int64_t start = 0, int committed = 0, int take = 0)
      : kind_(kind), count_(start), committed_(committed) {
    if (take > 0) device_.take = take;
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
  // `seconds` after the last reading the device's counter shows `frames`
  // less than it did then, and goes on from there, as a cursor that
  // jitters back or a driver that resets its count to 0 would.
  void counter_back(int64_t frames, double seconds) {
    advance(seconds, seconds * rate);
    device_time_ += seconds * rate;
    shown_ = last_shown_ - frames - count_;
    step();
  }
  int64_t last_shown() const { return last_shown_; }
  // The device's count leaps `frames` ahead in one cycle: it says it played
  // them, so they are its time.
  void leap(double frames) {
    advance(cycle, cycle * rate + frames);
    device_time_ += cycle * rate + frames;
    step();
  }
  // Frames the channel moved over beyond the device's time and the queue.
  double off() const {
    return static_cast<double>(core_.frames_mixed() + core_.frames_skipped()) -
           (device_time_ + target);
  }
  // The most one step mixed, and the least it found played without us.
  int64_t most_mixed() const { return most_mixed_; }
  int64_t least_passed() const { return least_passed_; }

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
    last_shown_ = count_ + shown_;
    const uint64_t shown = static_cast<uint64_t>(last_shown_);
    switch (kind_) {
      case counter::wide:
        r.played = count_;
        break;
      case counter::dword_bytes:  // WinMM's TIME_BYTES: 4 bytes a frame
        r.played = static_cast<int64_t>(dword_.add((shown * 4) % (uint64_t{1} << 32), r.at) / 4);
        break;
      case counter::ring:  // a DirectSound ring of 200 ms
        r.played = static_cast<int64_t>(ring_.add(shown % 8820, r.at));
        r.ring = 8820;
        break;
    }
    r.committed = committed_;
    r.target = target;
    r.stall_lag = limit;
    r.underran = underran_;
    underran_ = false;
    const auto out = step_.run(device_, r);
    most_mixed_ = std::max<int64_t>(most_mixed_, out.mixed);
    least_passed_ = std::min<int64_t>(least_passed_, out.played_without_us);
  }

  fsound::c_core core_{1};
  std::shared_ptr<fsound::c_sample> sample_;
  c_device_step step_{core_, c_device_step::format::float32, 4096};
  counting_device device_;
  counter kind_;
  double exact_ = 0;
  int64_t count_;
  int committed_;
  int64_t shown_ = 0;  // what the counter shows beyond the count
  int64_t last_shown_ = 0;
  int64_t most_mixed_ = 0, least_passed_ = 0;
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
  auto dword = [] { return simulated_device(counter::dword_bytes, 5 * 60 * rate); };
  // A device that takes one 5 ms piece a write, whatever its space.
  auto by_pieces = [] { return simulated_device(counter::wide, 0, 0, 220); };
  const double fourteen_hours = 14 * 3600.0;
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
      {"ring, the cursor goes 1 frame back 2 ms later", ring,
       [](simulated_device &d) { d.steady(5); d.counter_back(1, 0.002); d.steady(5); }},
      {"ring, the cursor stands still 110 ms while we are late", ring,
       [](simulated_device &d) { d.steady(5); d.device_stall(0.11, 0); d.steady(5); }},
      {"32-bit byte count resets to 0 after 5 minutes", dword,
       [](simulated_device &d) { d.steady(5); d.counter_back(d.last_shown(), 0.005); d.steady(5); }},
      {"the count leaps 3e9 frames", wide,
       [](simulated_device &d) { d.steady(5); d.leap(3e9); d.steady(5); }},
      {"we stall 14 h, the device counts all of it", wide,
       [=](simulated_device &d) { d.steady(5); d.our_stall(fourteen_hours); d.steady(5); }},
      {"device stalls 14 h, goes on where it stopped", wide,
       [=](simulated_device &d) { d.steady(5); d.device_stall(fourteen_hours, 0); d.steady(5); }},
      {"a device that takes less a write than its space", by_pieces,
       [](simulated_device &d) { d.steady(10); }},
  };
  for (const auto &c : cases) {
    simulated_device device = c.make();
    c.run(device);
    // A full catch-up leaves its first `limit` frames unseen as late.
    EXPECT_NEAR(device.off(), 0, limit + 2 * cycle * rate) << c.name;
    // No step mixes beyond the queue it keeps, nor finds less than nothing
    // played without us.
    EXPECT_LE(device.most_mixed(), target) << c.name;
    EXPECT_GE(device.least_passed(), 0) << c.name;
  }
}

// Against the wall clock since the last reading: whole laps the reading
// cannot show are counted, and a step further than the time allows (a
// counter gone back, reset or leaping) restarts the count from there.
TEST(wrapping_count, KeepsA64BitCountAndTakesLapsFromTheWallClock) {
  struct count_case {
    std::string name;
    uint64_t modulus;
    uint64_t first, second;
    double seconds_between;
    uint64_t expected;
    bool restarted;
  };
  const uint64_t dword = uint64_t{1} << 32;
  const count_case cases[] = {
      {"step", 1000, 100, 300, 0.2, 200, false},
      {"across the wrap", 1000, 900, 100, 0.2, 200, false},
      {"32-bit wrap", dword, 0xffffff00u, 0x100u, 0.512, 0x200, false},
      {"two laps unseen", 1000, 100, 200, 2.1, 2100, false},
      {"five whole laps", 1000, 100, 100, 5.0, 5000, false},
      {"a clock a little slow keeps its laps", 1000, 100, 200, 2.05, 2100, false},
      {"4 units back 2 ms later", 1000, 400, 396, 0.002, 0, true},
      {"32-bit count back to 0", dword, 300000, 0, 0.002, 0, true},
      {"32-bit count leaps 3e9", dword, 100, 3000000100u, 0.002, 0, true},
      {"still for 0.55 of a lap: no lap", 1000, 100, 100, 0.55, 0, false},
      {"still for 0.8 of a lap: no lap", 1000, 100, 100, 0.8, 0, false},
      {"a 200 ms ring read after 14 h", 200, 100, 100, 14 * 3600.0, 14 * 3600 * 1000, false},
  };
  const auto t0 = steady_clock::time_point{} + std::chrono::hours(1);
  for (const auto &c : cases) {
    c_wrapping_count count(c.modulus, 1000);
    count.add(c.first, t0);
    const auto t1 = t0 + std::chrono::duration_cast<steady_clock::duration>(
                             std::chrono::duration<double>(c.seconds_between));
    const uint64_t expected = c.expected;
    EXPECT_EQ(count.add(c.second, t1), expected) << c.name;
    EXPECT_EQ(count.restarted(), c.restarted) << c.name;
    // It counts on from the new reading.
    EXPECT_EQ(count.add(c.second + 10, t1 + std::chrono::milliseconds(10)), expected + 10) << c.name;
  }
}

// A capture ring of 500 ms (DirectSound's), 16-bit stereo, which the
// device fills a 10 ms period at a time, polled every 2 ms: whatever the
// poll misses, it reads each frame once, in order, none the device wrote
// over, and loses only what a ring cannot hold.
class simulated_capture {
 public:
  static constexpr uint64_t frame = 4, size = 88200, per_second = 176400, period = 1764;

  void polls(double seconds) {
    for (double t = 0; t < seconds; t += 0.002) {
      advance(0.002);
      poll();
    }
  }
  // The poll thread is held up.
  void held_up(double seconds) { advance(seconds); }
  // The device's read cursor shows `bytes` less at the next poll.
  void cursor_back(uint64_t bytes) {
    advance(0.002);
    back_ = bytes;
    poll();
    back_ = 0;
  }
  // Frames lost beyond what the ring could not hold, and frames read out
  // of order (twice, or before the device wrote them).
  uint64_t lost() const { return lost_; }
  uint64_t disordered() const { return disordered_; }

 private:
  void advance(double seconds) {
    now_ += std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(seconds));
    exact_ += seconds * per_second;
    const uint64_t to = static_cast<uint64_t>(exact_ / period) * period;
    // Only the last lap stays in the ring.
    if (to - captured_ > size) captured_ = to - size;
    for (; captured_ < to; captured_ += frame) ring_[(captured_ % size) / frame] = captured_ / frame;
  }
  void poll() {
    const uint64_t ready = (captured_ - back_) % size;
    uint64_t read = read_;
    const uint64_t bytes = ring_laps_.readable(read, captured_ + period, ready, now_);
    for (uint64_t b = 0; b < bytes; b += frame) {
      const uint64_t value = ring_[((read + b) % size) / frame];
      if (value == unwritten || value < next_) {
        ++disordered_;
        continue;
      }
      // What the ring could not hold: all but its last lap before the
      // capture cursor, less the in-flight period and the guard.
      const uint64_t oldest_held = captured_ / frame > keep_frames ? captured_ / frame - keep_frames : 0;
      if (value > next_) lost_ += std::min(value, oldest_held) > next_ ? value - std::max(next_, oldest_held) : 0;
      next_ = value + 1;
    }
    read_ = (read + bytes) % size;
  }

  static constexpr uint64_t unwritten = ~uint64_t{0};
  static constexpr uint64_t guard = 20 * per_second / 1000;
  static constexpr uint64_t keep_frames = (size - period - guard) / frame;
  std::vector<uint64_t> ring_ = std::vector<uint64_t>(size / frame, unwritten);
  fsound::c_capture_ring ring_laps_{size, frame, static_cast<double>(per_second), guard};
  steady_clock::time_point now_ = steady_clock::time_point{} + std::chrono::hours(1);
  double exact_ = 0;
  uint64_t captured_ = 0, read_ = 0, back_ = 0, next_ = 0;
  uint64_t lost_ = 0, disordered_ = 0;
};

TEST(capture_ring, ReadsEachFrameOnceAndDropsWhatWasWrittenOver) {
  struct ring_case {
    std::string name;
    std::function<void(simulated_capture &)> run;
  };
  const ring_case cases[] = {
      {"steady", [](simulated_capture &c) { c.polls(10); }},
      {"held up 300 ms, inside the ring", [](simulated_capture &c) { c.polls(2); c.held_up(0.3); c.polls(2); }},
      {"held up 700 ms: a lap unseen", [](simulated_capture &c) { c.polls(2); c.held_up(0.7); c.polls(2); }},
      {"held up 1010 ms: two laps unseen", [](simulated_capture &c) { c.polls(2); c.held_up(1.01); c.polls(2); }},
      {"held up 14 h", [](simulated_capture &c) { c.polls(2); c.held_up(14 * 3600.0); c.polls(2); }},
      {"the cursor goes 4 bytes back", [](simulated_capture &c) { c.polls(2); c.cursor_back(4); c.polls(2); }},
  };
  for (const auto &c : cases) {
    simulated_capture capture;
    c.run(capture);
    EXPECT_EQ(capture.disordered(), 0u) << c.name;
    // A period of the device's: where the lap's end falls within it.
    EXPECT_LE(capture.lost(), simulated_capture::period / simulated_capture::frame) << c.name;
  }
}

}  // namespace
