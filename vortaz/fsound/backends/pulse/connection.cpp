// connection.cpp - main loop, context, bounded waits, device lists.
#include "backends/pulse/connection.h"

#include "backends/device_messages.h"

#include <pulse/rtclock.h>

#include <cstdlib>
#include <cstring>

namespace fsound {

namespace {

using std::chrono::milliseconds;

// Runs a libpulse context on a threaded main loop and turns its asynchronous calls into waits with
// a time limit. A caller holds the loop's lock and sleeps in wait(); the callbacks store their
// results in the object and signal, and the caller then tests its condition again. A lost
// connection sets dead_, which ends every wait early. connect() has to succeed before query() or
// open_context() is used, and disconnect() takes down the context before the loop it runs on.
constexpr milliseconds connect_timeout{3000};
constexpr milliseconds query_timeout{2000};

// Two passes keep the server's order among the others. When no device bears the default's name,
// the list comes out as it was.
std::vector<c_pulse_device> default_first(const std::vector<c_pulse_device> &all,
                                          const std::string &def) {
  std::vector<c_pulse_device> out;
  for (auto &d : all)
    if (d.name == def) out.push_back(d);
  for (auto &d : all)
    if (d.name != def) out.push_back(d);
  return out;
}

const char *state_name(pa_context_state_t s) {
  switch (s) {
    case PA_CONTEXT_UNCONNECTED: return "unconnected";
    case PA_CONTEXT_CONNECTING: return "connecting";
    case PA_CONTEXT_AUTHORIZING: return "authorizing";
    case PA_CONTEXT_SETTING_NAME: return "setting name";
    case PA_CONTEXT_READY: return "ready";
    case PA_CONTEXT_FAILED: return "failed";
    case PA_CONTEXT_TERMINATED: return "terminated";
  }
  return "unknown";
}

const char *state_name(pa_stream_state_t s) {
  switch (s) {
    case PA_STREAM_UNCONNECTED: return "unconnected";
    case PA_STREAM_CREATING: return "creating";
    case PA_STREAM_READY: return "ready";
    case PA_STREAM_FAILED: return "failed";
    case PA_STREAM_TERMINATED: return "terminated";
  }
  return "unknown";
}

// libpulse's text for the connection's last error; a wait that ran out
// leaves no error behind.
std::string error_text(pa_context *c) {
  // Both kinds of failure arrive here alike, so PA_OK is read as a time limit that passed.
  const int e = pa_context_errno(c);
  return e == PA_OK ? "no answer in time" : pa_strerror(e);
}

}  // namespace

void c_pulse_connection::report(const std::string &what, pa_context *c, pa_stream *s) {
  // The stream's state is named only while the connection is good, since a broken connection
  // explains the stream's failure too. A stream still being made gives "no answer in time (stream
  // creating)".
  const pa_context_state_t cs = pa_context_get_state(c);
  const std::string state = !PA_CONTEXT_IS_GOOD(cs) || !s
                                ? std::string("connection ") + state_name(cs)
                                : std::string("stream ") + state_name(pa_stream_get_state(s));
  // A wait that ran out leaves the stream half made and no error of its own.
  const bool unanswered = s && PA_CONTEXT_IS_GOOD(cs) && pa_stream_get_state(s) == PA_STREAM_CREATING;
  report(what, (unanswered ? std::string("no answer in time") : error_text(c)) + " (" + state + ")");
}

void c_pulse_connection::report(const std::string &what, const std::string &why) {
  tell_failure(what, why);
}

// The user learns why the lists are empty and the start fails.
void c_pulse_connection::report_unreachable() const {
  const char *server = pa_context_get_server(ctx_);
  const char *env = std::getenv("PULSE_SERVER");
  // The context's own server name comes first, then a PULSE_SERVER that is set and not empty, then
  // "(default)".
  report(std::string("sound server ") + (server ? server : env && *env ? env : "(default)"),
         ctx_, nullptr);
}

bool c_pulse_connection::connect() {
  dead_.store(false);
  ml_ = pa_threaded_mainloop_new();
  if (!ml_) return false;
  ctx_ = pa_context_new(pa_threaded_mainloop_get_api(ml_), "vortaz");
  if (!ctx_) {
    disconnect();
    return false;
  }
  // Set before connecting, so that no change of state is missed. Until the loop starts below, no
  // other thread runs callbacks, and no lock is needed.
  pa_context_set_state_callback(ctx_, on_context_state, this);
  // Never start a server of our own: no server means no device.
  if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    report_unreachable();
    disconnect();
    return false;
  }
  if (pa_threaded_mainloop_start(ml_) < 0) {
    disconnect();
    return false;
  }
  bool ready;
  {
    c_lock lock(*this);
    ready = wait([this] { return pa_context_get_state(ctx_) == PA_CONTEXT_READY; },
                 connect_timeout);
    if (!ready) report_unreachable();
  }
  // Done outside the block above, because stopping the loop joins its thread and must not happen
  // with the lock held.
  if (!ready) disconnect();
  return ready;
}

void c_pulse_connection::disconnect() {
  if (!ml_) return;
  {
    c_lock lock(*this);
    if (ctx_) {
      // The callback goes first: disconnecting moves the context to a terminated state, which
      // on_context_state would take for a lost connection.
      pa_context_set_state_callback(ctx_, nullptr, nullptr);
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
      ctx_ = nullptr;
    }
  }
  pa_threaded_mainloop_stop(ml_);
  pa_threaded_mainloop_free(ml_);
  ml_ = nullptr;
}

// Makes a further context on the same loop; the caller holds the lock, as wait() needs it. Its
// state callback only signals, so a failure here does not mark the main connection dead. On
// failure close_context() clears `c`, and nullptr is returned.
pa_context *c_pulse_connection::open_context() {
  pa_context *c = pa_context_new(pa_threaded_mainloop_get_api(ml_), "vortaz");
  if (!c) return nullptr;
  pa_context_set_state_callback(c, on_other_state, this);
  const auto settled = [c] {
    const pa_context_state_t st = pa_context_get_state(c);
    // A refused connection also counts as settled, so it ends the wait at once instead of using up
    // the three seconds.
    return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
  };
  if (pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      !wait(settled, connect_timeout) || pa_context_get_state(c) != PA_CONTEXT_READY)
    close_context(c);
  return c;
}

void c_pulse_connection::close_context(pa_context *&c) {
  if (!c) return;
  pa_context_set_state_callback(c, nullptr, nullptr);
  pa_context_disconnect(c);
  pa_context_unref(c);
  c = nullptr;
}

bool c_pulse_connection::wait(const std::function<bool()> &done, milliseconds timeout) {
  if (done()) return true;
  timed_out_ = false;
  // The wait below has no time limit of its own, so this timer's callback is what wakes it when no
  // answer comes.
  pa_time_event *timer = pa_context_rttime_new(
      ctx_, pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC,
      on_timeout, this);
  if (!timer) return false;
  while (!done() && !timed_out_ && !dead_.load()) pa_threaded_mainloop_wait(ml_);
  // Left in place, the timer could fire during a later wait and end it early.
  pa_threaded_mainloop_get_api(ml_)->time_free(timer);
  // Asked once more, so that a result that came together with the timeout or the loss still
  // counts.
  return done();
}

void c_pulse_connection::wait(pa_operation *op, milliseconds timeout) {
  // libpulse gives no operation when the request could not be made, for instance on a context that
  // is not ready.
  if (!op) return;
  pa_operation_set_state_callback(op, on_operation, this);
  wait([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeout);
  pa_operation_set_state_callback(op, nullptr, nullptr);
  // After a timeout this keeps a late reply from calling back; on a finished operation it does
  // nothing.
  pa_operation_cancel(op);
  pa_operation_unref(op);
}

void c_pulse_connection::query() {
  c_lock lock(*this);
  // The callbacks append one device at a time, so old entries have to go first. Each of the three
  // requests waits two seconds at most, six in all, and one that fails leaves its part empty or
  // incomplete.
  found_sinks_.clear();
  found_sources_.clear();
  default_sink_.clear();
  default_source_.clear();
  wait(pa_context_get_server_info(ctx_, on_server, this), query_timeout);
  wait(pa_context_get_sink_info_list(ctx_, on_sink, this), query_timeout);
  wait(pa_context_get_source_info_list(ctx_, on_source, this), query_timeout);
  sinks_ = default_first(found_sinks_, default_sink_);
  sources_ = default_first(found_sources_, default_source_);
}

// --- callbacks, on the main loop's thread -----------------------------------

void c_pulse_connection::on_context_state(pa_context *c, void *self_) {
  auto *self = static_cast<c_pulse_connection *>(self_);
  // The exchange lets on_lost_ run once per connect(), though a context can report more than one
  // bad state.
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && !self->dead_.exchange(true) &&
      self->on_lost_)
    self->on_lost_();
  self->signal();
}

void c_pulse_connection::on_server(pa_context *, const pa_server_info *info, void *self_) {
  auto *self = static_cast<c_pulse_connection *>(self_);
  if (!info) return;
  if (info->default_sink_name) self->default_sink_ = info->default_sink_name;
  if (info->default_source_name) self->default_source_ = info->default_source_name;
  // A rate of zero leaves the earlier value standing.
  if (info->sample_spec.rate > 0) self->server_rate_ = info->sample_spec.rate;
  // "PulseAudio (on PipeWire 0.3.65)"
  self->on_pipewire_ =
      info->server_name && std::strstr(info->server_name, "PipeWire") != nullptr;
}

void c_pulse_connection::on_sink(pa_context *, const pa_sink_info *info, int eol, void *self_) {
  // The end of the list and an error both come with a nonzero `eol` and carry no device.
  if (eol || !info) return;
  static_cast<c_pulse_connection *>(self_)->found_sinks_.push_back(
      {info->name, info->description ? info->description : info->name});
}

void c_pulse_connection::on_source(pa_context *, const pa_source_info *info, int eol,
                                   void *self_) {
  if (eol || !info) return;
  // Both the index and the name are needed, since the name is copied into a string and must not be
  // null.
  const bool monitor = info->monitor_of_sink != PA_INVALID_INDEX && info->monitor_of_sink_name;
  static_cast<c_pulse_connection *>(self_)->found_sources_.push_back(
      {info->name, info->description ? info->description : info->name,
       monitor ? info->monitor_of_sink_name : ""});
}

void c_pulse_connection::on_other_state(pa_context *, void *self) {
  static_cast<c_pulse_connection *>(self)->signal();
}

void c_pulse_connection::on_operation(pa_operation *, void *self_) {
  static_cast<c_pulse_connection *>(self_)->signal();
}

void c_pulse_connection::on_timeout(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                                    void *self_) {
  auto *self = static_cast<c_pulse_connection *>(self_);
  self->timed_out_ = true;
  self->signal();
}

}  // namespace fsound
