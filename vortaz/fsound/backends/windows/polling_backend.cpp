// polling_backend.cpp - the device thread of the Windows backends, and the
// factory that picks DirectSound or WinMM.
#include "backends/windows/polling_backend.h"

#include "api/fsound.h"

#include <algorithm>
#include <cstdio>

namespace fsound {

WAVEFORMATEX pcm16_format() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = device_channels;
  f.nSamplesPerSec = mix_rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = frame_bytes16;
  f.nAvgBytesPerSec = mix_rate * frame_bytes16;
  return f;
}

std::string hresult_text(const char *call, HRESULT hr) {
  char text[64];
  std::snprintf(text, sizeof text, ": HRESULT 0x%08lX", static_cast<unsigned long>(hr));
  return call + std::string(text);
}

std::string mmresult_text(const char *call, MMRESULT r, bool input) {
  char text[MAXERRORLENGTH] = "";
  const MMRESULT found = input ? waveInGetErrorTextA(r, text, sizeof text)
                               : waveOutGetErrorTextA(r, text, sizeof text);
  std::string out = std::string(call) + ": MMRESULT " + std::to_string(r);
  if (found == MMSYSERR_NOERROR && text[0]) out += std::string(" (") + text + ")";
  return out;
}

const char *const count_restarted_text =
    "its position went back or leapt further than the time since the last reading allows; "
    "counting on from where it stands";

namespace {

// A device gone quiet leaves no reason of its own.
void tell_failure_of(const std::string &device, const std::string &why) {
  tell_failure(device, why.empty() ? "the device stopped answering" : why);
}

}  // namespace

result c_polling_backend::open(const c_listed_device &output, c_core &core) {
  close();
  // A thread given up on still uses this object: it cannot run a second.
  if (abandoned_) return result::device_failed;
  output_label_ = device_label("playback on", output);
  step_.reset(new c_device_step(core, c_device_step::format::pcm16, piece_frames));
  std::string why;
  told_restart_ = false;
  if (!open_output(output, why)) {
    tell_failure_of(output_label_, why);
    return result::device_failed;
  }
  // The default timer tick (about 15 ms) is coarser than a play-through
  // piece: ask for 1 ms while the device runs.
  fine_timer_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  dead_.store(false);
  quit_.store(false);
  core_ = &core;
  std::promise<void> finished;
  finished_ = finished.get_future();
  thread_ = std::thread([this](std::promise<void> done) {
    run();
    done.set_value();
  }, std::move(finished));
  return result::ok;
}

void c_polling_backend::close() {
  if (abandoned_) return;
  if (thread_.joinable()) {
    quit_.store(true);
    if (finished_.wait_for(hang_bound) != std::future_status::ready) {
      // Stuck in a device call: the thread keeps the devices, the
      // recordings and the core, and this object with them.
      thread_.detach();
      abandoned_ = true;
      dead_.store(true);
      if (fine_timer_) timeEndPeriod(1);
      fine_timer_ = false;
      return;
    }
    thread_.join();
  }
  std::vector<c_feed> feeds;
  {
    std::lock_guard<std::timed_mutex> lock(mutex_);
    feeds.swap(feeds_);
    core_ = nullptr;
  }
  feeds.clear();
  close_output();
  step_.reset();
  if (fine_timer_) timeEndPeriod(1);
  fine_timer_ = false;
}

result c_polling_backend::start_record(const std::shared_ptr<c_recording> &rec,
                                       const c_listed_device &device) {
  if (!thread_.joinable() || dead_.load()) return result::record_failed;
  std::string why;
  const std::string label = device_label("recording from", device);
  std::unique_ptr<c_input> input = open_input(device, why);
  if (!input) {
    tell_failure_of(label, why);
    return result::record_failed;
  }
  std::unique_lock<std::timed_mutex> lock(mutex_, hang_bound);
  if (!lock.owns_lock()) {
    dead_.store(true);
    return result::record_failed;
  }
  feeds_.push_back({rec, std::move(input), label});
  return result::ok;
}

void c_polling_backend::stop_record(const std::shared_ptr<c_recording> &rec) {
  std::unique_ptr<c_input> gone;
  {
    std::unique_lock<std::timed_mutex> lock(mutex_, hang_bound);
    if (!lock.owns_lock()) {
      // The thread hangs in a device and keeps the recording.
      dead_.store(true);
      return;
    }
    auto it = std::find_if(feeds_.begin(), feeds_.end(),
                           [&](const c_feed &f) { return f.rec == rec; });
    if (it == feeds_.end()) return;
    gone = std::move(it->input);
    feeds_.erase(it);
  }
  // Closed outside the lock: a device may take a while to let go.
}

void c_polling_backend::drain_inputs() {
  for (auto &f : feeds_) {
    if (!f.rec->failed() && !f.input->pump(*core_, *f.rec)) {
      f.rec->fail();
      tell_failure_of(f.label, f.input->why);
    }
    if (f.input->restarted && !f.told_restart) {
      f.told_restart = true;
      tell(f.label, count_restarted_text);
    }
  }
}

// Inputs first (the step drains them), so that play-through mixes what has
// just come in.
void c_polling_backend::run() {
  auto next = std::chrono::steady_clock::now();
  while (!quit_.load()) {
    {
      std::lock_guard<std::timed_mutex> lock(mutex_);
      if (dead_.load()) {
        drain_inputs();
      } else {
        c_device_reading r;
        r.stall_lag = polling_stall_lag_frames;
        r.at = std::chrono::steady_clock::now();
        bool ok = read_output(r);
        if (ok && r.restarted && !told_restart_) {
          told_restart_ = true;
          tell(output_label_, count_restarted_text);
        }
        if (ok) {
          const auto outcome = step_->run(*this, r);
          ok = outcome.ok && after_step(outcome);
        }
        if (!ok) {
          dead_.store(true);
          tell_failure_of(output_label_, output_why_);
        }
      }
    }
    next += poll_interval;
    const auto now = std::chrono::steady_clock::now();
    // After a stall, go on from now rather than catching up in a burst.
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
}

std::unique_ptr<c_backend> make_windows_backend(int output) {
  if (output == FSOUND_OUTPUT_WINMM) return make_winmm_backend();
  return make_dsound_backend();
}

}  // namespace fsound
