// device_step.cpp - one cycle of a device, the same for every backend.
#include "backends/device_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fsound {

namespace {

// Frames in an int, for the core's calls, which take a block's worth.
int narrow(int64_t frames) {
  return static_cast<int>(std::clamp<int64_t>(frames, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

}  // namespace

// How far a reading may run ahead of the wall clock. A step goes as far as
// half a lap, or a second when that is less: a cursor moves in periods
// (Windows' of 10 to 20 ms; Wine's DirectSound starts with one of 60 ms),
// read a poll late. Laps unseen are counted when the wall clock covers
// them to within a quarter of a lap, or 100 ms when that is less, so that
// a cursor that stood still for over half a lap adds none.
c_wrapping_count::c_wrapping_count(uint64_t modulus, double units_per_second)
    : modulus_(modulus), rate_(units_per_second),
      step_ahead_(std::min(static_cast<double>(modulus) / 2, units_per_second)),
      lap_ahead_(std::min(static_cast<double>(modulus) / 4, 0.1 * units_per_second)) {}

uint64_t c_wrapping_count::add(uint64_t reading, std::chrono::steady_clock::time_point at) {
  reading %= modulus_;
  restarted_ = false;
  if (!started_) {
    started_ = true;
    last_ = reading;
    at_ = at;
    return total_;
  }
  const uint64_t step = (reading + modulus_ - last_) % modulus_;
  const double passed = std::max(std::chrono::duration<double>(at - at_).count(), 0.0) * rate_;
  last_ = reading;
  at_ = at;
  if (static_cast<double>(step) > passed + step_ahead_) {
    restarted_ = true;
    ++restarts_;
    return total_;
  }
  // The whole laps the wall clock covers beyond what the reading shows.
  const double laps =
      std::floor((passed + lap_ahead_ - static_cast<double>(step)) / static_cast<double>(modulus_));
  total_ += step + static_cast<uint64_t>(std::clamp(laps, 0.0, 1e15)) * modulus_;
  return total_;
}

uint64_t c_capture_ring::readable(uint64_t &read, uint64_t writing, uint64_t ready,
                                  std::chrono::steady_clock::time_point at) {
  writing %= size_;
  ready %= size_;
  const uint64_t counted = ready_.add(ready, at);
  restarted_ = started_ && ready_.restarted();
  if (!started_) {
    started_ = true;
    pending_ = (ready + size_ - read % size_) % size_;
  } else if (restarted_) {
    // A cursor a little behind where we read jittered back: what it shows
    // again was read already. Anything else starts afresh where it stands.
    const uint64_t behind = (read + size_ - ready) % size_;
    owed_ = behind <= guard_ ? behind : 0;
    if (behind > guard_) read = ready;
    pending_ = 0;
  } else {
    const uint64_t more = counted - counted_;
    const uint64_t paid = std::min(more, owed_);
    owed_ -= paid;
    pending_ += more - paid;
  }
  counted_ = counted;
  // The ring holds the last lap before the capture cursor; the device
  // writes on while we read.
  const uint64_t in_flight = (writing + size_ - ready) % size_;
  const uint64_t keep = size_ > in_flight + guard_ ? size_ - in_flight - guard_ : 0;
  if (pending_ > keep) {
    uint64_t drop = pending_ - keep;
    drop += (frame_ - drop % frame_) % frame_;
    drop = std::min(drop, pending_);
    read = (read + drop) % size_;
    pending_ -= drop;
    dropped_ += drop;
  }
  const uint64_t bytes = pending_ - pending_ % frame_;
  pending_ -= bytes;
  return bytes;
}

c_device_step::c_device_step(c_core &core, format f, int piece)
    : core_(core), format_(f), piece_(piece), mix_(2 * static_cast<size_t>(piece)) {
  if (format_ == format::pcm16) pcm_.resize(2 * static_cast<size_t>(piece));
}

void c_device_step::restart(int64_t written) {
  written_ = written;
  reading_ = false;
  stalls_ = c_stall_detector{};
}

c_device_step::c_outcome c_device_step::run(c_device &device, const c_device_reading &r) {
  c_outcome out;
  device.drain_inputs();
  int64_t queued = written_ - r.played;
  int64_t passed = 0;
  // The channels move over all of it; the device needs no more than its
  // space, or the rest of a lap of its ring.
  auto pass_over = [&](int64_t frames) {
    if (frames <= 0) return;
    core_.skip(frames);
    const int64_t device_frames = r.ring > 0 ? frames % r.ring : std::min(frames, r.space);
    if (device_frames > 0 && !device.played_without_us(narrow(device_frames))) out.ok = false;
    written_ += frames;
    queued += frames;
    passed += frames;
  };
  // The device read (or committed to) past what we wrote: it played that
  // much without us.
  if (queued < r.committed) {
    out.played_without_us = r.committed - queued;
    pass_over(out.played_without_us);
  }
  // Its count against the wall clock, from its first read on: before it,
  // a device may take its time to start.
  if (r.stall_lag >= 0 && (reading_ || r.played > 0)) {
    reading_ = true;
    const auto due = stalls_.check(r.played, r.stall_lag, r.at, r.underran);
    out.never_taken = due.never_taken;
    core_.skip(due.never_taken);
    const int64_t late = std::min<int64_t>(due.taken_late, std::max<int64_t>(r.space - passed, 0));
    out.played_without_us += late;
    pass_over(late);
  }
  int64_t wanted = std::min(r.target - queued, r.space - passed);
  while (out.ok && wanted > 0) {
    const int64_t can = std::min<int64_t>({wanted, piece_, device.room()});
    if (can <= 0) break;
    const int frames = core_.frames_to_mix(static_cast<int>(can), narrow(queued));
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
  core_.set_output_latency(narrow(std::max<int64_t>(queued + r.device_latency, 0)),
                           std::chrono::steady_clock::now());
  return out;
}

}  // namespace fsound
