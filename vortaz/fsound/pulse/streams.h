// streams.h - the playback stream and the recording streams of the
// desktop sound server backend, each on a c_pulse_connection.
//
// Every callback runs on the main loop's thread with its lock held and
// calls into the core, which takes the core's lock: so the program's
// thread never holds the core's lock while it takes the main loop's.
#ifndef VORTAZ_FSOUND_PULSE_STREAMS_H
#define VORTAZ_FSOUND_PULSE_STREAMS_H

#include "core/device_step.h"
#include "core/mixer.h"
#include "pulse/connection.h"
#include "pulse/measured.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

namespace fsound {

class c_pulse_capture;

// Mixes the core into one sink.
class c_pulse_playback : private c_device {
 public:
  c_pulse_playback(c_pulse_connection &connection, c_core &core)
      : connection_(connection), core_(core),
        step_(core, c_device_step::format::float32, play_piece_frames) {}
  ~c_pulse_playback() { close(); }
  c_pulse_playback(const c_pulse_playback &) = delete;
  c_pulse_playback &operator=(const c_pulse_playback &) = delete;

  // Lock held. Connects to the sink and waits until it plays. Recordings
  // are drained before each write, when the server wakes us for both.
  bool open(const std::string &sink, c_pulse_capture *capture);
  // Lock held.
  void close();
  // Lock held, main loop's thread: writes what the server asks for.
  void fill();

  bool failed() const { return failed_.load(); }
  unsigned underruns() const { return underruns_.load(); }

 private:
  // The device step's calls (core/device_step.h).
  void drain_inputs() override;
  int write(const void *data, int frames) override;
  bool pass(int frames) override;
  static void on_write(pa_stream *, size_t, void *self);
  static void on_underflow(pa_stream *, void *self);
  static void on_state(pa_stream *s, void *self);

  c_pulse_connection &connection_;
  c_core &core_;
  c_pulse_capture *capture_ = nullptr;
  pa_stream *stream_ = nullptr;
  c_device_step step_;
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

  // Lock held. Starts feeding rec from the source; waits until it runs.
  bool start(const std::shared_ptr<c_recording> &rec, const std::string &source);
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
  };
  void drop(c_stream &entry);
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
