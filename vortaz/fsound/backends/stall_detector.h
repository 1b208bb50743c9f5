// stall_detector.h - how far a device's reading of our stream lies behind
// the wall clock, and what of it counts as played without us.
#ifndef VORTAZ_FSOUND_BACKENDS_STALL_DETECTOR_H
#define VORTAZ_FSOUND_BACKENDS_STALL_DETECTOR_H

#include <chrono>
#include <cstdint>

namespace fsound {

// The detector's thresholds, each set by a benchmark of bench/vortaz/sound
// (the figures: bench/README.md, "the Pulse backend's measured constants").
namespace stall_thresholds {
// How long a catch-up after a stall may take: PipeWire's took about 15 ms
// after a 2 s stall (stall_bench.cpp).
constexpr std::chrono::milliseconds catch_up_time{200};
// How much the device's clock and the wall clock may differ, as a share
// of the time gone by: twice the 0.5 % the simulated devices drift.
constexpr double clock_drift = 0.01;
// Soon after an underrun the device reported, the share of the usual lag
// bound that counts as a stall: the grain of the device's count (a cycle
// or a period), the rest of the bound being for late cycles. 20 underruns
// of 20 ms one after another then do not add up (stall_bench.cpp, 20
// stalls of the program of 50 ms).
constexpr double after_underrun_share = 1.0 / 3;
}  // namespace stall_thresholds

// Where a device's reading of a stream stands against the wall clock.
// After a stall PipeWire's null sinks either run the missed graph cycles
// back to back, taking the stall's frames from us within milliseconds in
// requests no larger than usual, or go on where they stopped, or do some
// of each (one sink's graph may catch up in full, another's in part). Once
// the device is further behind the wall clock than a few graph cycles,
// what it then takes faster than the clock is late, and what it has not
// taken when a catch-up would be over passed without us.
class c_stall_detector {
 public:
  // The states:
  // - following: within the lag bound of the wall clock; the lead drifts
  //   back towards level, as the two clocks may differ a little. Soon
  //   after an underrun the device reported, a lag of a share of the bound
  //   is a stall already: an underrun is a step, not one clock drifting
  //   from the other.
  // - stalled: further behind than that; frames taken faster than the
  //   clock beyond the bound are late, until the device is level again
  //   (a full catch-up) or the catch-up time is over (what is still
  //   missing is never taken).
  enum class state { following, stalled };

  struct c_without_us {
    int64_t taken_late = 0;   // of the frames just taken, late ones
    int64_t never_taken = 0;  // frames the device will never take
  };
  // The device has taken `taken` frames in all by `now`, `stall_lag`
  // frames behind the wall clock allowed: what of them it played without
  // us. Nothing at the first call. `underran`: the device reported an
  // underrun since the last call.
  c_without_us check(int64_t taken, int stall_lag, std::chrono::steady_clock::time_point now,
                     bool underran = false);
  state current() const { return state_; }

 private:
  bool soon_after_underrun(std::chrono::steady_clock::time_point now) const;

  state state_ = state::following;
  int64_t taken_ = -1;
  std::chrono::steady_clock::time_point at_;
  std::chrono::steady_clock::time_point stalled_since_;
  double lead_ = 0;  // frames, negative behind the wall clock
  double low_ = 0;   // the furthest behind since the stall began
  double late_ = 0;  // frames of this catch-up found late so far
  std::chrono::steady_clock::time_point underran_at_{};
};

}  // namespace fsound

#endif
