// nosound.cpp - the backend without a device: NoSound mixes on a thread
// of its own against absolute deadlines, so that cursors, levels and the
// spectrum move as they would with a sound card, and records silence from
// its one input.
#include "backends/backend.h"
#include "backends/device_step.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fsound {

namespace {

class c_nosound : public c_backend {
 public:
  ~c_nosound() override { close(); }

  void list_drivers(std::vector<c_listed_device> &outputs, std::vector<c_listed_device> &inputs) override {
    outputs = {{"NoSound output", ""}};
    inputs = {{"NoSound input (silence)", ""}};
  }

  result open(const c_listed_device &, c_core &core) override {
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
    thread_.join();
    recordings_.clear();
    core_ = nullptr;
  }

  result start_record(const std::shared_ptr<c_recording> &rec, const c_listed_device &) override {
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
  // The device NoSound stands in for plays at its own rate, the wall
  // clock's, and holds a few blocks, so that a late wake-up drops nothing:
  // a mixer slower than that drops what it could not mix instead of
  // running block after block to catch up.
  class c_clock_device : public c_device {
   public:
    explicit c_clock_device(c_nosound &owner) : owner_(owner) {}
    // Records the silence its input took since the last step, under the
    // lock stop_record() takes: once it returns, no recording it stopped
    // is touched.
    void drain_inputs() override {
      auto frames = static_cast<int>(std::min<int64_t>(played - recorded, 10 * mix_rate));
      recorded = played;
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      for (auto &r : owner_.recordings_)
        for (int left = frames; left > 0; left -= block_frames)
          owner_.core_->record(*r, silence.data(), std::min(left, block_frames));
    }
    int write(const void *, int frames) override { return frames; }
    bool played_without_us(int) override { return true; }

    c_nosound &owner_;
    int64_t played = 0, recorded = 0;
    std::vector<float> silence = std::vector<float>(2 * block_frames, 0.f);
  };

  void run() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000LL * block_frames / mix_rate);
    c_device_step step(*core_, c_device_step::format::float32, block_frames);
    c_clock_device device(*this);
    const auto start = clock::now();
    auto next = start;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      lock.unlock();
      c_device_reading r;
      r.at = clock::now();
      const auto wall = static_cast<int64_t>(
          std::chrono::duration<double>(r.at - start).count() * mix_rate);
      // Mixed up to the wall clock, never ahead of it; two blocks at most
      // a step, then a wait.
      r.target = held_blocks * block_frames;
      r.played = wall - r.target;
      r.space = 2 * block_frames;
      device.played = std::max<int64_t>(r.played, 0);
      // Nothing holds the mix: it is heard as it is mixed.
      r.device_latency = -r.target;
      step.run(device, r);
      lock.lock();
      // Absolute deadlines: a late wake-up does not shift later blocks.
      // Behind them, a whole period from now, which leaves the program's
      // calls a period of their own.
      next += period;
      if (next < clock::now()) next = clock::now() + period;
      if (wake_.wait_until(lock, next, [this] { return quit_; })) break;
    }
  }

  static constexpr int held_blocks = 5;

  c_core *core_ = nullptr;
  std::thread thread_;
  std::mutex mutex_; // guards quit_ and recordings_
  std::condition_variable wake_;
  bool quit_ = false;
  std::vector<std::shared_ptr<c_recording>> recordings_;
};

}  // namespace

std::unique_ptr<c_backend> make_nosound_backend() {
  return std::unique_ptr<c_backend>(new c_nosound);
}

}  // namespace fsound
