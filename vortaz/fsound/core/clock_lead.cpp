// clock_lead.cpp - a server's reading of a stream against the wall clock.
#include "core/clock_lead.h"

#include "core/sample.h"

#include <algorithm>

namespace fsound {

namespace {

// Well beyond the catch-ups measured after stalls (bench/README.md,
// "the Pulse backend's measured constants").
constexpr std::chrono::milliseconds catch_up_time{200};
// The wall clock and the device's may differ by this much.
constexpr double clock_drift = 0.01;

// Whole frames of a count kept in a double, in 64 bits: a stall of hours
// is more frames than an int holds.
int64_t whole_frames(double frames) {
  return static_cast<int64_t>(std::clamp(frames, 0.0, 1e18));
}

}  // namespace

c_clock_lead::c_without_us c_clock_lead::played_without_us(int64_t taken, int limit,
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
  if (behind_) {
    // A catch-up takes frames faster than the wall clock: what it takes
    // beyond `limit` of it is late. A server that only goes on (after an
    // underrun, or a sink that went on where it stopped) never gets there.
    low_ = std::min(low_, lead_);
    const double fast = std::min(lead_, 0.0) - low_ - limit;
    if (fast > late_) {
      due.late = whole_frames(fast - late_);
      late_ += static_cast<double>(due.late);
    }
    if (lead_ >= 0) {
      behind_ = false;
    } else if (now - behind_since_ > catch_up_time) {
      due.missed = whole_frames(-lead_);
      lead_ = 0;
      behind_ = false;
    }
    return due;
  }
  // Shortly after an underrun, behind by more than the grain of the
  // device's count (a cycle or a period: a third of what `limit` allows,
  // the rest being for late cycles) is a stall.
  const bool after_underrun = underran_at_ != std::chrono::steady_clock::time_point{} &&
                              now - underran_at_ < catch_up_time;
  if (lead_ < -limit || (after_underrun && lead_ < -limit / 3.0)) {
    behind_ = true;
    behind_since_ = now;
    // These frames may be the first of a catch-up already.
    low_ = lead_ - just_taken;
    late_ = 0;
    return due;
  }
  // The device's clock and the wall clock may differ a little: the lead
  // drifts back towards level, and a server ahead (filling its buffer) is
  // behind nothing.
  const double drift = passed * clock_drift;
  lead_ = lead_ > 0 ? std::min(std::max(lead_ - drift, 0.0), static_cast<double>(limit))
                    : std::min(lead_ + drift, 0.0);
  return due;
}

}  // namespace fsound
