// device_step.h - the one step every backend with a device runs per cycle
// of that device: take what the inputs hold, read the device's clock, work
// out how much to mix, mix, convert, hand it over, and tell the core the
// latency. A backend keeps only the calls that differ from device to
// device (c_device).
//
// The device's clock is its own 64-bit count of the frames it has taken
// from us (a 32-bit or ring counter goes through c_wrapping_count first).
// The step checks it against two things:
// - what we wrote: a device that read past our data (an underrun, or a
//   stall of ours while it played on) played those frames without us;
// - the wall clock (c_stall_detector): a device that fell behind it (a
//   stall of the server, or one that stood still while starved) and then
//   catches up in full, in part or not at all.
// Either way the channels move on as if those frames had been heard
// (c_core::skip), so they stay on the device's time. Counts stay in 64
// bits until they are clamped to what one call takes: the device's space,
// the rest of a lap of its ring, a block to mix.
#ifndef VORTAZ_FSOUND_BACKENDS_DEVICE_STEP_H
#define VORTAZ_FSOUND_BACKENDS_DEVICE_STEP_H

#include "backends/stall_detector.h"
#include "core/mixer.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

namespace fsound {

// A device counter that wraps (a 32-bit position, a ring's cursor) kept as
// a 64-bit count: the last reading is kept and the difference added, each
// step checked against the wall clock since the last reading.
// - Whole laps a reading cannot show (the reader was held up for longer
//   than the counter's span) are taken from the wall clock, but only laps
//   it covers in full: a cursor that stood still while the reader was late
//   adds none.
// - A step further than the wall clock allows is no step of the device: a
//   cursor that jittered back (which looks like nearly a lap), a counter
//   that reset to 0 or leapt. The count restarts from that reading, adding
//   nothing for it.
class c_wrapping_count {
 public:
  // The counter runs 0 .. modulus - 1 and `units_per_second` as the
  // device plays.
  c_wrapping_count(uint64_t modulus, double units_per_second);
  // The count after `reading`, taken at `at`; the first reading counts 0.
  uint64_t add(uint64_t reading, std::chrono::steady_clock::time_point at);
  uint64_t total() const { return total_; }
  // The last add() restarted the count; restarts() in all.
  bool restarted() const { return restarted_; }
  unsigned restarts() const { return restarts_; }

 private:
  uint64_t modulus_;
  double rate_;
  double step_ahead_, lap_ahead_;  // how far a reading may run ahead of the wall clock
  bool started_ = false;
  bool restarted_ = false;
  unsigned restarts_ = 0;
  uint64_t last_ = 0, total_ = 0;
  std::chrono::steady_clock::time_point at_{};
};

// A ring a device records into and we read from (DirectSound's capture
// buffer): the device's read cursor (everything before it is safe to read)
// goes through a c_wrapping_count, so laps a poll held up too long cannot
// see are counted, and what the device wrote over is dropped instead of
// being read as the next data. Offsets and sizes in bytes.
class c_capture_ring {
 public:
  // `guard` bytes behind the device's capture cursor are left alone: it
  // goes on writing while we read.
  c_capture_ring(uint64_t bytes, uint64_t frame_bytes, double bytes_per_second, uint64_t guard)
      : size_(bytes), frame_(frame_bytes), guard_(guard), ready_(bytes, bytes_per_second) {}
  // The device captures at `writing` and all before `ready` is safe; we
  // read next at `read`. Returns how many bytes to read there now (whole
  // frames), having moved `read` over what was written over; the caller
  // reads them and moves `read` on by as many.
  uint64_t readable(uint64_t &read, uint64_t writing, uint64_t ready,
                    std::chrono::steady_clock::time_point at);
  // The last readable() found the device's cursor gone back or leaping:
  // reading goes on from where it stands.
  bool restarted() const { return restarted_; }
  uint64_t dropped() const { return dropped_; }

 private:
  uint64_t size_, frame_, guard_;
  c_wrapping_count ready_;
  bool started_ = false, restarted_ = false;
  uint64_t counted_ = 0;  // ready_'s total at the last call
  uint64_t pending_ = 0;  // bytes captured and not read yet
  uint64_t owed_ = 0;     // bytes a cursor gone back shows again
  uint64_t dropped_ = 0;
};

// What the backend read of its device at the start of a step.
struct c_device_reading {
  // Frames the device has taken from us since it opened, by its own
  // counter.
  int64_t played = 0;
  // Frames beyond `played` the device has committed to already (a ring's
  // write cursor): our next frame must come after them.
  int64_t committed = 0;
  // Frames to have queued ahead of `played` after the step, and how many
  // the device takes now at most.
  int64_t target = 0;
  int64_t space = std::numeric_limits<int>::max();
  // A ring's frames (0: no ring): passing over more than a lap of it ends
  // where passing over the rest of a lap would.
  int64_t ring = 0;
  // Frames between the device's count and the ear (a sink's own latency).
  int64_t device_latency = 0;
  // How far behind the wall clock the device may read before it counts as
  // stalled (c_stall_detector); negative: the device's count alone is its
  // time.
  int stall_lag = -1;
  // The device ran out of our data since the last step and shows it only
  // by a count that stood still (WinMM's position while starved).
  bool underran = false;
  // The device's counter went back or leapt, and its count restarted
  // there (c_wrapping_count::restarted): the backend says so once.
  bool restarted = false;
  std::chrono::steady_clock::time_point at{};
};

// The device-specific calls of a step.
class c_device {
 public:
  virtual ~c_device() = default;
  // Hands what every input holds to the core (first, so that play-through
  // mixes what just came in).
  virtual void drain_inputs() {}
  // Takes up to `frames` frames (interleaved stereo, in the step's
  // format); returns how many it took, or -1 once the device failed.
  virtual int write(const void *data, int frames) = 0;
  // How many frames the next write() takes in full: the step mixes no
  // more, since what is mixed moves the channels on.
  virtual int room() const { return std::numeric_limits<int>::max(); }
  // Frames the device counts as played without us, which it still expects
  // in our stream: written as silence, or the write position moved over
  // them. False once the device failed.
  virtual bool played_without_us(int frames) = 0;
};

class c_device_step {
 public:
  enum class format { float32, pcm16 };
  // `piece` frames at most per write.
  c_device_step(c_core &core, format f, int piece);

  // What one step came to.
  struct c_outcome {
    bool ok = true;
    // Frames the device played without us: read past what we wrote, or
    // taken late after a stall of the device.
    int64_t played_without_us = 0;
    // Frames the device will never take for time gone by.
    int64_t never_taken = 0;
    int64_t mixed = 0;
  };
  c_outcome run(c_device &device, const c_device_reading &r);

  // Frames handed over since the start, mixed or passed; a device that
  // opens with frames committed counts them written.
  int64_t written() const { return written_; }
  void restart(int64_t written);

 private:
  c_core &core_;
  const format format_;
  const int piece_;
  int64_t written_ = 0;
  bool reading_ = false;  // the device has taken its first frames
  c_stall_detector stalls_;
  std::vector<float> mix_;
  std::vector<int16_t> pcm_;
};

}  // namespace fsound

#endif
