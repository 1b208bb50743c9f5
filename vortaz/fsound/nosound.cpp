// nosound.cpp - the two backends without a device.
//
// NoSound mixes on a thread of its own against absolute deadlines, so that
// cursors, levels and the spectrum move as they would with a sound card,
// and records silence from its one input. The non-realtime variant mixes
// only when the caller asks (FSOUND_Update), and records what a test fed
// in through fsound_testing.h: every result is exact and repeatable.
#include "backend.h"
#include "fsound_testing.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace fsound {

namespace {

// Implements two backends that drive a c_core, and free functions through which tests steer the
// second. The first starts its thread in open and joins it in close, and lets go of its mutex
// while the core works. The second has neither thread nor lock: each advance passes queued input
// to the recordings, then mixes. The free functions reach it through a pointer to the instance
// constructed last, and feeding or advancing also needs that instance to be open.
class c_nosound : public c_backend {
 public:
  // Destroying a std::thread that is still joinable ends the program, so the thread is joined here
  // if the caller never closed.
  ~c_nosound() override { close(); }

  void list_drivers(std::vector<c_device> &outputs, std::vector<c_device> &inputs) override {
    outputs = {{"NoSound output", ""}};
    inputs = {{"NoSound input (silence)", ""}};
  }

  result open(const c_device &, c_core &core) override {
    // Both fields are set before the thread starts, so run() sees them without taking the lock.
    core_ = &core;
    quit_ = false;
    thread_ = std::thread([this] { run(); });
    return result::ok;
  }

  void close() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    // The lock is already dropped here, as run() must retake it to see quit_ and leave. Once
    // joined, nothing else uses the fields cleared below.
    thread_.join();
    recordings_.clear();
    core_ = nullptr;
  }

  result start_record(const std::shared_ptr<c_recording> &rec, const c_device &) override {
    std::lock_guard<std::mutex> lock(mutex_);
    recordings_.push_back(rec);
    return result::ok;
  }

  void stop_record(const std::shared_ptr<c_recording> &rec) override {
    std::lock_guard<std::mutex> lock(mutex_);
    recordings_.erase(std::remove(recordings_.begin(), recordings_.end(), rec),
                      recordings_.end());
  }

 private:
  void run() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000LL * block_frames / mix_rate);
    std::vector<float> out(2 * block_frames), silence(2 * block_frames, 0.f);
    auto next = clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      // Absolute deadlines: a late wake-up does not shift later blocks.
      next += period;
      // True means quit_ was set, which cuts the wait short; a timeout gives false and one block
      // is mixed. A deadline already past does not wait, so late blocks follow back to back.
      if (wake_.wait_until(lock, next, [this] { return quit_; })) break;
      // The copied pointers keep the recordings alive while unlocked, so starting or stopping one
      // need not wait for the mix. One stopped at this moment may still get this block.
      auto recs = recordings_;
      lock.unlock();
      for (auto &r : recs) core_->record(*r, silence.data(), block_frames);
      core_->mix(out.data(), block_frames);
      lock.lock();
    }
  }

  c_core *core_ = nullptr;
  std::thread thread_;
  std::mutex mutex_; // guards quit_ and recordings_
  std::condition_variable wake_;
  bool quit_ = false;
  std::vector<std::shared_ptr<c_recording>> recordings_;
};

// All of it runs on the caller's thread.
class c_nonrealtime : public c_backend {
 public:
  c_nonrealtime();
  ~c_nonrealtime() override;

  void list_drivers(std::vector<c_device> &outputs, std::vector<c_device> &inputs) override {
    outputs = {{"NoSound output (non-realtime)", ""}};
    inputs = {{"Test input", ""}};
  }
  result open(const c_device &, c_core &core) override {
    core_ = &core;
    return result::ok;
  }
  void close() override {
    recordings_.clear();
    feed_.clear();
    output_.clear();
    core_ = nullptr;
  }
  result start_record(const std::shared_ptr<c_recording> &rec, const c_device &) override {
    recordings_.push_back(rec);
    return result::ok;
  }
  void stop_record(const std::shared_ptr<c_recording> &rec) override {
    recordings_.erase(std::remove(recordings_.begin(), recordings_.end(), rec),
                      recordings_.end());
  }
  result update() override { return advance(block_frames); }

  // Records up to `frames` fed frames, then mixes `frames` frames.
  result advance(int frames) {
    if (!core_) return result::not_open;
    while (frames > 0) {
      int n = std::min(frames, block_frames);
      // Two values make a frame: 10 queued values with n at 8 give fed = 5, yet all 8 frames are
      // mixed.
      int fed = static_cast<int>(std::min<size_t>(feed_.size() / 2, n));
      if (fed > 0) {
        std::vector<int16_t> in(feed_.begin(), feed_.begin() + 2 * fed);
        // Fed frames leave the queue even when nothing is recording.
        feed_.erase(feed_.begin(), feed_.begin() + 2 * fed);
        for (auto &r : recordings_) core_->record(*r, in.data(), fed);
      }
      float out[2 * block_frames];
      core_->mix(out, n);
      // Tested before the append, so the last block kept may overshoot the limit by less than its
      // own length; later blocks are mixed but not kept.
      if (keep_output_ && output_.size() < max_output)
        output_.insert(output_.end(), out, out + 2 * n);
      frames -= n;
    }
    return result::ok;
  }

  static constexpr size_t max_output = 2 * 10 * mix_rate; // 10 s kept

  c_core *core_ = nullptr;
  std::vector<std::shared_ptr<c_recording>> recordings_;
  std::deque<int16_t> feed_;
  std::vector<float> output_;
  bool keep_output_ = false;
};

c_nonrealtime *active_nonrealtime = nullptr;

c_nonrealtime::c_nonrealtime() { active_nonrealtime = this; }
c_nonrealtime::~c_nonrealtime() {
  // An older instance going away must not unregister a newer one.
  if (active_nonrealtime == this) active_nonrealtime = nullptr;
}

}  // namespace

std::unique_ptr<c_backend> make_nosound_backend() {
  return std::unique_ptr<c_backend>(new c_nosound);
}

std::unique_ptr<c_backend> make_nonrealtime_backend() {
  return std::unique_ptr<c_backend>(new c_nonrealtime);
}

bool nonrealtime_feed(const int16_t *frames, size_t count) {
  if (!active_nonrealtime || !active_nonrealtime->core_) return false;
  active_nonrealtime->feed_.insert(active_nonrealtime->feed_.end(), frames,
                                   frames + 2 * count);
  return true;
}

bool nonrealtime_advance(int frames) {
  if (!active_nonrealtime || frames < 0) return false;
  return active_nonrealtime->advance(frames) == result::ok;
}

bool nonrealtime_keep_output(bool keep) {
  if (!active_nonrealtime) return false;
  active_nonrealtime->keep_output_ = keep;
  // Switching either way discards what was collected.
  active_nonrealtime->output_.clear();
  return true;
}

std::vector<float> nonrealtime_take_output() {
  std::vector<float> out;
  // The swap empties the buffer, so successive calls return successive stretches of output.
  if (active_nonrealtime) out.swap(active_nonrealtime->output_);
  return out;
}

}  // namespace fsound
