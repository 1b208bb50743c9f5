// connection.h - one connection to the desktop sound server
// (PulseAudio, or PipeWire's PulseAudio service): libpulse's threaded main
// loop, the context, bounded waits and the server's device lists.
//
// The program's thread holds the main loop's lock (c_lock) around every
// call into libpulse; callbacks run on the main loop's thread with it
// held. Waits use libpulse's own idiom: pa_threaded_mainloop_wait, woken
// by the callbacks' pa_threaded_mainloop_signal, bounded by a time event,
// so a server that has gone away or stopped answering makes calls fail
// instead of blocking the program.
#ifndef VORTAZ_FSOUND_BACKENDS_PULSE_CONNECTION_H
#define VORTAZ_FSOUND_BACKENDS_PULSE_CONNECTION_H

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fsound {

struct c_pulse_device {
  std::string name, description;
  std::string monitor_of = {};  // a monitor source's sink
};

class c_pulse_connection {
 public:
  c_pulse_connection() = default;
  ~c_pulse_connection() { disconnect(); }
  c_pulse_connection(const c_pulse_connection &) = delete;
  c_pulse_connection &operator=(const c_pulse_connection &) = delete;

  // Connects within a bounded time; never starts a server of its own.
  bool connect();
  void disconnect();
  bool connected() const { return ctx_ != nullptr; }
  // False once the server has gone away.
  bool alive() const { return ctx_ && !dead_.load(); }
  // Called on the main loop's thread, lock held, when the server goes.
  void on_lost(std::function<void()> f) { on_lost_ = std::move(f); }

  // Holds the main loop's lock while it lives (program's thread only).
  class c_lock {
   public:
    explicit c_lock(c_pulse_connection &c) : ml_(c.ml_) { pa_threaded_mainloop_lock(ml_); }
    ~c_lock() { pa_threaded_mainloop_unlock(ml_); }
    c_lock(const c_lock &) = delete;
    c_lock &operator=(const c_lock &) = delete;

   private:
    pa_threaded_mainloop *ml_;
  };

  // Lock held: waits until done() holds, the server goes, or the timeout
  // passes; returns done(). Whatever done() reads must be signalled.
  bool wait(const std::function<bool()> &done, std::chrono::milliseconds timeout);
  // Lock held: waits for an operation to end, then lets it go.
  void wait(pa_operation *op, std::chrono::milliseconds timeout);
  // Wakes the waits; for callbacks of the parts built on this connection.
  void signal() { pa_threaded_mainloop_signal(ml_, 0); }

  pa_context *context() const { return ctx_; }
  // Lock held: a context of its own on this main loop, ready within a
  // bounded time, or null: each recording has one, for PipeWire's sake
  // (docs/sound-layer.md, "Buffering and the heard cursor").
  pa_context *open_context();
  // Lock held.
  void close_context(pa_context *&c);

  // One line on standard error: what failed (`what` names the device) and
  // why, in the server's words: libpulse's error text, then the state of
  // the stream or, when the connection is what went, of the connection.
  // The stream's context `c` is named apart: a stream that failed has let
  // go of it.
  static void report(const std::string &what, pa_context *c, pa_stream *s);
  // The same line with a reason of our own.
  static void report(const std::string &what, const std::string &why);

  // Refreshes the lists: sinks and sources (monitors included), each with
  // the server's default first.
  void query();
  const std::vector<c_pulse_device> &sinks() const { return sinks_; }
  const std::vector<c_pulse_device> &sources() const { return sources_; }
  // PipeWire's PulseAudio service, from the server's name (after query()).
  bool on_pipewire() const { return on_pipewire_; }
  // The server's own sample rate (PipeWire's graph runs at it).
  uint32_t server_rate() const { return server_rate_; }

 private:
  void report_unreachable() const;
  static void on_context_state(pa_context *c, void *self);
  static void on_server(pa_context *, const pa_server_info *info, void *self);
  static void on_sink(pa_context *, const pa_sink_info *info, int eol, void *self);
  static void on_source(pa_context *, const pa_source_info *info, int eol, void *self);
  static void on_operation(pa_operation *, void *self);
  static void on_other_state(pa_context *, void *self);
  static void on_timeout(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);

  pa_threaded_mainloop *ml_ = nullptr;
  pa_context *ctx_ = nullptr;
  std::atomic<bool> dead_{false};
  bool timed_out_ = false; // under the lock
  std::function<void()> on_lost_;
  std::vector<c_pulse_device> sinks_, sources_;
  std::vector<c_pulse_device> found_sinks_, found_sources_;
  std::string default_sink_, default_source_;
  bool on_pipewire_ = false;
  uint32_t server_rate_ = 48000;
};

}  // namespace fsound

#endif
