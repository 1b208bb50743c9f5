// nosound.cpp - the backend without a device: NoSound mixes on a thread
// of its own against absolute deadlines, so that cursors, levels and the
// spectrum move as they would with a sound card, and records silence from
// its one input.
#include "backend.h"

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

  void list_drivers(std::vector<std::string> &outputs,
                    std::vector<std::string> &inputs) override {
    outputs = {"NoSound output"};
    inputs = {"NoSound input (silence)"};
  }

  result open(int, c_core &core) override {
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

  result start_record(const std::shared_ptr<c_recording> &rec) override {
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
      if (wake_.wait_until(lock, next, [this] { return quit_; })) break;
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

}  // namespace

std::unique_ptr<c_backend> make_nosound_backend() {
  return std::unique_ptr<c_backend>(new c_nosound);
}

}  // namespace fsound
