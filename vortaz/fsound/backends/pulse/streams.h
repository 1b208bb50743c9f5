// streams.h - the playback stream and the recording streams of the
// desktop sound server backend, each on a c_pulse_connection.
//
// Every callback runs on the main loop's thread with its lock held and
// calls into the core, which takes the core's lock: so the program's
// thread never holds the core's lock while it takes the main loop's.
#ifndef VORTAZ_FSOUND_BACKENDS_PULSE_STREAMS_H
#define VORTAZ_FSOUND_BACKENDS_PULSE_STREAMS_H

#include "backends/backend.h"
#include "backends/device_step.h"
#include "core/mixer.h"
#include "backends/pulse/connection.h"
#include "backends/pulse/measured.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace fsound {

class c_pulse_capture;

// The server's graph cycle as the playback stream sees it: the smallest
// step of its reading over the last wake-ups (docs/sound-layer.md,
// "Buffering and the heard cursor").
class c_server_cycle {
 public:
  // The server's reading, in frames, at a wake-up.
  void read_at(int64_t read) {
    if (last_ >= 0 && read > last_) {
      steps_[next_] = static_cast<int>(std::min<int64_t>(read - last_, 1 << 20));
      next_ = (next_ + 1) % window;
      seen_ = std::min(seen_ + 1, window);
    }
    last_ = read;
  }
  // Frames per cycle; 0 until a few steps were seen (the first one is
  // the whole buffer).
  int frames() const {
    if (seen_ < 3) return 0;
    return *std::min_element(steps_.begin(), steps_.begin() + seen_);
  }
  bool settled() const { return seen_ == window; }

 private:
  static constexpr int window = 32;
  int64_t last_ = -1;
  std::array<int, window> steps_{};
  int next_ = 0, seen_ = 0;
};

// Whether a ready stream stays on its device: fails a stream the server
// left on another device or none, as PipeWire 1.4 with WirePlumber 0.5
// does (docs/sound-layer.md, "Shutdown and faults").
class c_device_watch {
 public:
  c_device_watch() = default;
  c_device_watch(const c_device_watch &) = delete;
  c_device_watch &operator=(const c_device_watch &) = delete;

  // Lock held, s ready on context c: from now on `lost` runs once, on the
  // main loop's thread with the lock held, with the reason, when the
  // server has the stream on another device or none.
  void start(pa_context *c, pa_stream *s, bool playback, std::function<void(const std::string &)> lost);
  // Lock held; before the stream or its context goes.
  void stop();

 private:
  static void on_event(pa_context *, pa_subscription_event_type_t t, uint32_t index, void *self);
  static void on_sink_input(pa_context *, const pa_sink_input_info *info, int eol, void *self);
  static void on_source_output(pa_context *, const pa_source_output_info *info, int eol, void *self);
  void ask();
  void answered();

  pa_context *context_ = nullptr;
  pa_stream *stream_ = nullptr;
  bool playback_ = true;
  uint32_t device_ = PA_INVALID_INDEX; // where it became ready
  uint32_t seen_ = PA_INVALID_INDEX;   // where the last answer has it
  pa_operation *asking_ = nullptr;
  bool again_ = false; // it changed while we asked
  std::function<void(const std::string &)> lost_;
};

// Mixes the core into one sink.
class c_pulse_playback : private c_device {
 public:
  c_pulse_playback(c_pulse_connection &connection, c_core &core)
      : connection_(connection), core_(core),
        step_(core, c_device_step::format::float32, play_piece_frames) {}
  ~c_pulse_playback() { close(); }
  c_pulse_playback(const c_pulse_playback &) = delete;
  c_pulse_playback &operator=(const c_pulse_playback &) = delete;

  // Lock held. Connects to the sink (by its name, the device's id) and
  // waits until it plays. Recordings are drained before each write, when
  // the server wakes us for both.
  bool open(const c_listed_device &sink, c_pulse_capture *capture);
  // Lock held.
  void close();
  // Lock held, main loop's thread: writes what the server asks for.
  void fill();

  bool failed() const { return failed_.load(); }
  unsigned underruns() const { return underruns_.load(); }

 private:
  // The device step's calls (backends/device_step.h).
  void drain_inputs() override;
  int write(const void *data, int frames) override;
  int room() const override;
  bool played_without_us(int frames) override;
  void tell_cycle();
  // Lock held: the server has the stream off its sink; it fails here.
  void lose(const std::string &why);
  static void on_write(pa_stream *, size_t, void *self);
  static void on_underflow(pa_stream *, void *self);
  static void on_state(pa_stream *s, void *self);

  c_pulse_connection &connection_;
  c_core &core_;
  c_pulse_capture *capture_ = nullptr;
  pa_stream *stream_ = nullptr;
  std::string label_; // names the sink in what goes to standard error
  bool ready_ = false; // it has played: a failure now is told here (lock held)
  c_device_step step_;
  c_server_cycle cycle_;
  bool cycle_told_ = false;
  c_device_watch watch_;
  std::atomic<bool> failed_{false};
  std::atomic<unsigned> underruns_{0};
};

// Feeds recordings from sources, one stream each, each on a context of
// its own (c_pulse_connection::open_context).
class c_pulse_capture {
 public:
  c_pulse_capture(c_pulse_connection &connection, c_core &core)
      : connection_(connection), core_(core) {}
  ~c_pulse_capture() { close(); }
  c_pulse_capture(const c_pulse_capture &) = delete;
  c_pulse_capture &operator=(const c_pulse_capture &) = delete;

  // Lock held. Starts feeding rec from the source (by its name, the
  // device's id); waits until it runs.
  bool start(const std::shared_ptr<c_recording> &rec, const c_listed_device &source);
  // Lock held.
  void stop(const std::shared_ptr<c_recording> &rec);
  void close();
  // Lock held, main loop's thread: takes what every stream holds.
  void drain();
  // Lock held, main loop's thread: the server went away.
  void fail_all();
  // After each delivery the playback tops up with what came.
  void set_playback(c_pulse_playback *playback) { playback_ = playback; }

 private:
  struct c_stream {
    c_pulse_capture *owner = nullptr;
    std::shared_ptr<c_recording> rec;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    std::string label; // names the source in what goes to standard error
    bool ready = false; // it has recorded: a failure now is told here
    c_device_watch watch;
  };
  void drop(c_stream &entry);
  // Lock held: the server has the stream off its source; it fails here.
  void lose(c_stream &entry, const std::string &why);
  void drain(c_stream &entry);
  static void on_read(pa_stream *, size_t, void *entry);
  static void on_state(pa_stream *s, void *entry);

  c_pulse_connection &connection_;
  c_core &core_;
  c_pulse_playback *playback_ = nullptr;
  std::map<c_recording *, c_stream> streams_;
};

}  // namespace fsound

#endif
