// stall_detector.cpp - a device's reading of a stream against the wall clock.
#include "backends/stall_detector.h"

#include "core/sample.h"

#include <algorithm>

namespace fsound {

using namespace stall_thresholds;

namespace {

// Whole frames of a count kept in a double, in 64 bits: a stall of hours
// is more frames than an int holds.
int64_t whole_frames(double frames) {
  return static_cast<int64_t>(std::clamp(frames, 0.0, 1e18));
}

}  // namespace

bool c_stall_detector::soon_after_underrun(std::chrono::steady_clock::time_point now) const {
  return underran_at_ != std::chrono::steady_clock::time_point{} &&
         now - underran_at_ < catch_up_time;
}

c_stall_detector::c_without_us c_stall_detector::check(int64_t taken, int stall_lag,
                                                       std::chrono::steady_clock::time_point now,
                                                       bool underran) {
  c_without_us due;
  if (underran) underran_at_ = now;
  if (taken_ < 0) {
    taken_ = taken;
    at_ = now;
    return due;
  }
  const double passed = std::chrono::duration<double>(now - at_).count() * mix_rate;
  const double just_taken = static_cast<double>(taken - taken_);
  lead_ += just_taken - passed;
  taken_ = taken;
  at_ = now;
  switch (state_) {
    case state::stalled: {
      // A catch-up takes frames faster than the wall clock: what it takes
      // beyond the bound of it is late. A device that only goes on (after
      // an underrun, or a sink that went on where it stopped) never gets
      // there.
      low_ = std::min(low_, lead_);
      const double fast = std::min(lead_, 0.0) - low_ - stall_lag;
      if (fast > late_) {
        due.taken_late = whole_frames(fast - late_);
        late_ += static_cast<double>(due.taken_late);
      }
      if (lead_ >= 0) {
        state_ = state::following;
      } else if (now - stalled_since_ > catch_up_time) {
        due.never_taken = whole_frames(-lead_);
        lead_ = 0;
        state_ = state::following;
      }
      return due;
    }
    case state::following: {
      const double bound = soon_after_underrun(now) ? stall_lag * after_underrun_share : stall_lag;
      if (lead_ < -bound) {
        state_ = state::stalled;
        stalled_since_ = now;
        // These frames may be the first of a catch-up already.
        low_ = lead_ - just_taken;
        late_ = 0;
        return due;
      }
      // A device ahead (filling its buffer) is behind nothing.
      const double drift = passed * clock_drift;
      lead_ = lead_ > 0 ? std::min(std::max(lead_ - drift, 0.0), static_cast<double>(stall_lag))
                        : std::min(lead_ + drift, 0.0);
      return due;
    }
  }
  return due;
}

}  // namespace fsound
