// polling_backend.h - what the two Windows backends (DirectSound and WinMM)
// share: one device thread that polls every input and the output, the
// list of recordings it feeds, and 16-bit PCM, the format both APIs take
// on every Windows version.
//
// The device thread holds the backend's lock while it pumps, and the
// program's thread takes it to add or drop a recording or to close, so a
// recording or the output is never released under the thread's hands.
// Lock order: the backend's lock, then the core's; never the other way.
//
// A device call that never comes back (a hung driver) must not hang the
// program's calls with it: they wait for the thread at most hang_bound,
// then give the device up as failed. Closing then leaves the thread, the
// devices and the core to it (left_running()), since it may still wake up
// and touch them.
#ifndef VORTAZ_FSOUND_BACKENDS_WINDOWS_POLLING_BACKEND_H
#define VORTAZ_FSOUND_BACKENDS_WINDOWS_POLLING_BACKEND_H

#include "backends/backend.h"
#include "backends/device_step.h"
#include "backends/device_messages.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fsound {

constexpr int device_channels = 2;
constexpr int frame_bytes16 = device_channels * 2;
// Play-through hears the recording after both buffers and the distance the
// program keeps between the cursors: as with the server backend, the
// output holds about 30 ms and inputs hand over 5 ms pieces.
constexpr int output_target_frames = 30 * mix_rate / 1000;
constexpr int piece_frames = 5 * mix_rate / 1000;
// How often the device thread looks at the devices.
constexpr std::chrono::milliseconds poll_interval{2};
// How far behind the wall clock an output's counter may fall before it
// counts as stalled: Windows' audio moves its cursors in periods of 10 to
// 20 ms, and a poll may come a timer tick late.
constexpr int polling_stall_lag_frames = 60 * mix_rate / 1000;
// How long the program's calls wait for the device thread: a pump takes
// well under a millisecond and a driver answers within tens of them, so
// this is only reached by a device that hangs.
constexpr std::chrono::milliseconds hang_bound{2000};

// The one format both sides of both APIs use: 16-bit stereo at mix_rate.
WAVEFORMATEX pcm16_format();

// A failed call in the API's own terms, for the line that tells the user:
// "DirectSoundCreate8: HRESULT 0x88780078", "waveOutOpen: MMRESULT 2 (...)".
std::string hresult_text(const char *call, HRESULT hr);
std::string mmresult_text(const char *call, MMRESULT r, bool input);
// What a count that restarted (c_wrapping_count::restarted) tells, once
// per device.
extern const char *const count_restarted_text;

// One open input device feeding one recording.
class c_input {
 public:
  virtual ~c_input() = default;
  // Hands what arrived to core.record(); false once the device failed,
  // with why (the call and its result) when known.
  virtual bool pump(c_core &core, c_recording &rec) = 0;
  std::string why;
  // Set by pump(): the device's cursor went back or leapt, and its count
  // restarted there.
  bool restarted = false;
};

// Each backend's destructor calls close(): it needs the backend's own
// close_output, which is gone by the time this class is destroyed.
//
// The device thread runs the device step (backends/device_step.h) every
// poll_interval: the inputs are drained, then the output is read, mixed
// for and written through the backend's calls.
class c_polling_backend : public c_backend, private c_device {
 public:
  result open(const c_listed_device &output, c_core &core) final;
  void close() final;
  result start_record(const std::shared_ptr<c_recording> &rec, const c_listed_device &input) final;
  void stop_record(const std::shared_ptr<c_recording> &rec) final;
  bool alive() const final { return !dead_.load(); }
  unsigned underruns() const final { return underruns_.load(); }
  bool left_running() const final { return abandoned_; }

 protected:
  // Program's thread, without the lock: open or close the output device
  // (by the id its list gave it); `why` says what failed. An output that
  // starts with frames committed tells restart_output().
  virtual bool open_output(const c_listed_device &output, std::string &why) = 0;
  virtual void close_output() = 0;
  // Device thread, lock held: where the output stands now (its counter,
  // what it committed, the target and the space); false once it failed.
  // Then the step calls write() and played_without_us() (backends/device_step.h), and
  // after_step() whatever else the device needs.
  virtual bool read_output(c_device_reading &r) = 0;
  int write(const void *pcm16, int frames) override = 0;
  bool played_without_us(int frames) override = 0;
  virtual bool after_step(const c_device_step::c_outcome &) { return true; }
  // Program's thread: opens an input (null when it cannot, and `why`).
  virtual std::unique_ptr<c_input> open_input(const c_listed_device &input, std::string &why) = 0;

  void restart_output(int64_t written) { step_->restart(written); }
  void count_underrun() { underruns_.fetch_add(1); }
  // Device thread: why the output failed (the call and its result).
  std::string output_why_;

 private:
  struct c_feed {
    std::shared_ptr<c_recording> rec;
    std::unique_ptr<c_input> input;
    std::string label;
    bool told_restart = false;
  };
  void run();
  void drain_inputs() override;

  std::timed_mutex mutex_; // guards core_, feeds_ and the output while pumped
  c_core *core_ = nullptr;
  std::unique_ptr<c_device_step> step_;
  std::vector<c_feed> feeds_;
  std::string output_label_;
  bool told_restart_ = false; // the output's, once it is open (device thread)
  std::thread thread_;
  std::future<void> finished_; // ready once run() has returned
  std::atomic<bool> quit_{false};
  std::atomic<bool> dead_{false};
  std::atomic<unsigned> underruns_{0};
  bool fine_timer_ = false;
  bool abandoned_ = false; // close() gave the thread up
};

std::unique_ptr<c_backend> make_winmm_backend();
std::unique_ptr<c_backend> make_dsound_backend();

}  // namespace fsound

#endif
