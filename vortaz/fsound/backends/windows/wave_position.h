// wave_position.h - waveOut's playback position as a 64-bit frame count.
//
// waveOutGetPosition answers in 32 bits, in the unit the driver chooses:
// bytes (wrapping after 2^30 frames, 6 h 46 min), samples, or
// milliseconds. The answer is kept as a 64-bit count (c_wrapping_count:
// the last reading, plus the difference), then turned into frames; a
// driver that changes its unit starts a count in the new one, which goes
// on from the frames counted so far.
#ifndef VORTAZ_FSOUND_BACKENDS_WINDOWS_WAVE_POSITION_H
#define VORTAZ_FSOUND_BACKENDS_WINDOWS_WAVE_POSITION_H

#include "backends/device_step.h"

#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cstdint>

namespace fsound {

class c_wave_position {
 public:
  // The frames played by `at`, from the device's answer; false for a
  // unit it cannot count in.
  bool frames(const MMTIME &t, std::chrono::steady_clock::time_point at, int64_t &out);
  // The last answer restarted the count: it changed its unit, or went
  // back or leapt (c_wrapping_count::restarted).
  bool restarted() const { return restarted_; }

 private:
  static constexpr uint64_t dword = uint64_t{1} << 32;
  UINT unit_ = 0;
  c_wrapping_count count_{dword, 1};
  int64_t base_ = 0;  // frames counted before the unit changed
  int64_t last_ = 0;
  bool restarted_ = false;
};

}  // namespace fsound

#endif
