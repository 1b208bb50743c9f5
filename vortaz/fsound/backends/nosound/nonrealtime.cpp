// nonrealtime.cpp - the backend without a device that mixes only when the
// caller asks (FSOUND_Update), and records what a test fed in through
// fsound_testing.h: every result is exact and repeatable.
#include "backends/backend.h"
#include "testing/fsound_testing.h"

#include <algorithm>
#include <deque>

namespace fsound {

namespace {

// All of it runs on the caller's thread.
class c_nonrealtime : public c_backend {
 public:
  c_nonrealtime();
  ~c_nonrealtime() override;

  void list_drivers(std::vector<c_listed_device> &outputs, std::vector<c_listed_device> &inputs) override {
    outputs = {{"NoSound output (non-realtime)", ""}};
    inputs = {{"Test input", ""}};
  }
  result open(const c_listed_device &, c_core &core) override {
    core_ = &core;
    return result::ok;
  }
  void close() override {
    // The fed input and the kept output go with the recordings, but keep_output_ stays as it was
    // set, so a later open() goes on keeping.
    recordings_.clear();
    feed_.clear();
    output_.clear();
    core_ = nullptr;
  }
  result start_record(const std::shared_ptr<c_recording> &rec, const c_listed_device &) override {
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
      // feed_ holds interleaved stereo samples, so 600 of them are 300 frames. A feed shorter than
      // the block is recorded as far as it goes, with no silence added.
      int fed = static_cast<int>(std::min<size_t>(feed_.size() / 2, n));
      if (fed > 0) {
        std::vector<int16_t> in(feed_.begin(), feed_.begin() + 2 * fed);
        feed_.erase(feed_.begin(), feed_.begin() + 2 * fed);
        // Recording comes before the mix of the same block, so that the mix can already play what
        // came in. The fed frames are used up even when nothing records.
        for (auto &r : recordings_) core_->record(*r, in.data(), fed);
      }
      float out[2 * block_frames];
      core_->mix(out, n);
      // The size is tested before a whole block is added, so the buffer can end up to a block past
      // max_output. Later blocks are still mixed, just not kept.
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

// The free functions below reach the backend through this pointer, since c_backend has no calls
// for feeding or taking data. The backend made last holds it.
c_nonrealtime *active_nonrealtime = nullptr;

c_nonrealtime::c_nonrealtime() { active_nonrealtime = this; }
c_nonrealtime::~c_nonrealtime() {
  // A newer backend may have taken the pointer over already, and it must keep it.
  if (active_nonrealtime == this) active_nonrealtime = nullptr;
}

}  // namespace

std::unique_ptr<c_backend> make_nonrealtime_backend() {
  return std::unique_ptr<c_backend>(new c_nonrealtime);
}

bool nonrealtime_feed(const int16_t *frames, size_t count) {
  // Input is refused before open() and after close(). `count` is in frames, so twice as many
  // samples are copied.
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
  // Turning it on or off drops what was kept, so a capture starts empty.
  active_nonrealtime->output_.clear();
  return true;
}

std::vector<float> nonrealtime_take_output() {
  std::vector<float> out;
  // The swap empties the backend's buffer, which makes room for another max_output samples.
  if (active_nonrealtime) out.swap(active_nonrealtime->output_);
  return out;
}

}  // namespace fsound
