// clock_lead.h - how far a sound server's reading of a stream lies behind
// the wall clock, and what of it counts as played without us.
#ifndef VORTAZ_FSOUND_CORE_CLOCK_LEAD_H
#define VORTAZ_FSOUND_CORE_CLOCK_LEAD_H

#include <chrono>
#include <cstdint>

namespace fsound {

// Where a server's reading of a stream stands against the wall clock.
// After a stall PipeWire's null sinks either run the missed graph cycles
// back to back, taking the stall's frames from us within milliseconds in
// requests no larger than usual, or go on where they stopped, or do some
// of each (one sink's graph may catch up in full, another's in part). Once
// the server is further behind the wall clock than a few graph cycles,
// what it then takes faster than the clock is late, and what it has not
// taken when a catch-up would be over passed without us.
class c_clock_lead {
 public:
  struct c_without_us {
    int64_t late = 0;    // of the frames just taken, late ones
    int64_t missed = 0;  // frames never to be taken
  };
  // The server has taken `taken` frames in all by `now`, `limit` frames
  // behind the wall clock allowed: what of them it played without us.
  // Nothing at the first call. Shortly after an underrun the device
  // reported (`underran`), being behind counts as a stall well inside
  // `limit`: an underrun is a step, not one clock drifting from the other.
  c_without_us played_without_us(int64_t taken, int limit,
                                 std::chrono::steady_clock::time_point now,
                                 bool underran = false);

 private:
  int64_t taken_ = -1;
  std::chrono::steady_clock::time_point at_;
  std::chrono::steady_clock::time_point behind_since_;
  double lead_ = 0;  // frames, negative behind the wall clock
  bool behind_ = false;
  double low_ = 0;   // the furthest behind since then
  double late_ = 0;  // frames of this catch-up found late so far
  std::chrono::steady_clock::time_point underran_at_{};
};

}  // namespace fsound

#endif
