// device_step.cpp - one cycle of a device, the same for every backend.
#include "core/device_step.h"

#include <algorithm>
#include <cmath>

namespace fsound {

uint64_t c_wrapping_count::add(uint64_t reading, std::chrono::steady_clock::time_point at) {
  reading %= modulus_;
  if (!started_) {
    started_ = true;
    last_ = reading;
    at_ = at;
    return total_;
  }
  const uint64_t step = (reading + modulus_ - last_) % modulus_;
  // The laps the wall clock says went by beyond what the reading shows.
  const double passed = std::chrono::duration<double>(at - at_).count() * rate_;
  const double laps = std::floor((passed - static_cast<double>(step)) / static_cast<double>(modulus_) + 0.5);
  total_ += step + (laps > 0 ? static_cast<uint64_t>(laps) * modulus_ : 0);
  last_ = reading;
  at_ = at;
  return total_;
}

c_device_step::c_device_step(c_core &core, format f, int piece)
    : core_(core), format_(f), piece_(piece), mix_(2 * static_cast<size_t>(piece)) {
  if (format_ == format::pcm16) pcm_.resize(2 * static_cast<size_t>(piece));
}

void c_device_step::restart(int64_t written) {
  written_ = written;
  reading_ = false;
  lead_ = c_clock_lead{};
}

c_device_step::c_outcome c_device_step::run(c_device &device, const c_device_reading &r) {
  c_outcome out;
  device.drain_inputs();
  int64_t queued = written_ - r.played;
  int64_t passed = 0;
  auto pass = [&](int64_t frames) {
    if (frames <= 0) return;
    core_.skip(static_cast<int>(frames));
    if (!device.pass(static_cast<int>(frames))) out.ok = false;
    written_ += frames;
    queued += frames;
    passed += frames;
  };
  // The device read (or committed to) past what we wrote: it played that
  // much without us.
  if (queued < r.committed) {
    out.late = static_cast<int>(r.committed - queued);
    pass(out.late);
  }
  // Its count against the wall clock, from its first read on: before it,
  // a device may take its time to start.
  if (r.behind_limit >= 0 && (reading_ || r.played > 0)) {
    reading_ = true;
    const auto due = lead_.played_without_us(r.played, r.behind_limit, r.at, r.underran);
    out.missed = due.missed;
    core_.skip(due.missed);
    const int64_t late = std::min<int64_t>(due.late, std::max<int64_t>(r.space - passed, 0));
    out.late += static_cast<int>(late);
    pass(late);
  }
  int64_t wanted = std::min(r.target - queued, r.space - passed);
  while (out.ok && wanted > 0) {
    const int frames = core_.frames_to_mix(static_cast<int>(std::min<int64_t>(wanted, piece_)),
                                           static_cast<int>(queued));
    if (frames <= 0) break;
    core_.mix(mix_.data(), frames);
    const void *data = mix_.data();
    if (format_ == format::pcm16) {
      to_pcm16(mix_.data(), pcm_.data(), 2 * static_cast<size_t>(frames));
      data = pcm_.data();
    }
    const int taken = device.write(data, frames);
    if (taken < 0) {
      out.ok = false;
      break;
    }
    written_ += taken;
    queued += taken;
    wanted -= frames;
    out.mixed += frames;
    if (taken < frames) break;
  }
  // What is queued plays before the mix just written, then the device's
  // own latency.
  core_.set_output_latency(static_cast<int>(std::max<int64_t>(queued + r.beyond, 0)),
                           std::chrono::steady_clock::now());
  return out;
}

}  // namespace fsound
