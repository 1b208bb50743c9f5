// wave_position.h - waveOut's playback position as a 64-bit frame count.
//
// waveOutGetPosition answers in 32 bits, in the unit the driver chooses:
// bytes (wrapping after 2^30 frames, 6 h 46 min), samples, or
// milliseconds. Each is kept as a 64-bit count of its own (the last
// reading, plus the difference), then turned into frames.
#ifndef VORTAZ_FSOUND_WINDOWS_WAVE_POSITION_H
#define VORTAZ_FSOUND_WINDOWS_WAVE_POSITION_H

#include "core/device_step.h"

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

 private:
  static constexpr uint64_t dword = uint64_t{1} << 32;
  c_wrapping_count bytes_{dword, 4.0 * mix_rate};
  c_wrapping_count samples_{dword, mix_rate};
  c_wrapping_count ms_{dword, 1000.0};
};

}  // namespace fsound

#endif
