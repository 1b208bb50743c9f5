// streams.cpp - playback and recording streams on libpulse.
#include "backends/pulse/streams.h"

#include "backends/device_messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace fsound {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds stream_timeout{3000};
const pa_sample_spec stream_spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(mix_rate), 2};

void drop(pa_stream *&s) {
  if (!s) return;
  pa_stream_set_write_callback(s, nullptr, nullptr);
  pa_stream_set_read_callback(s, nullptr, nullptr);
  pa_stream_set_underflow_callback(s, nullptr, nullptr);
  pa_stream_set_state_callback(s, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) pa_stream_disconnect(s);
  pa_stream_unref(s);
  s = nullptr;
}

// Streams stay on the device the user chose: when it goes away they fail
// (and say so) instead of being moved, which could put the playback into
// the sink whose monitor is recorded, or the recording onto the played
// sink's monitor, and so feed the program its own output.
constexpr pa_stream_flags_t stay = PA_STREAM_DONT_MOVE;

// Lock held: until the stream plays or records, fails, or time is up.
bool wait_ready(c_pulse_connection &connection, pa_stream *s) {
  return connection.wait(
             [s] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(s)) ||
                          pa_stream_get_state(s) == PA_STREAM_READY; },
             stream_timeout) &&
         pa_stream_get_state(s) == PA_STREAM_READY;
}

// On PipeWire, PA_STREAM_DONT_MOVE alone no longer keeps a stream there
// (1.4 with WirePlumber 0.5): a new stream whose device is missing goes to
// the fallback device, and one whose device goes away is left on none
// without failing. With node.dont-fallback the session manager fails both,
// as PulseAudio does; PulseAudio ignores the property.
pa_stream *new_stream(pa_context *c, const char *name) {
  pa_proplist *props = pa_proplist_new();
  if (!props) return nullptr;
  pa_proplist_sets(props, "node.dont-fallback", "true");
  pa_stream *s = pa_stream_new_with_proplist(c, name, &stream_spec, nullptr, props);
  pa_proplist_free(props);
  return s;
}

// Lock held, s ready: why it is not on the device asked for, or nothing
// (a session manager that knows no node.dont-fallback puts a stream on the
// fallback device).
std::string off_device(pa_stream *s, const std::string &id) {
  const char *on = pa_stream_get_device_name(s);
  if (on && id == on) return "";
  return std::string("the server put it on ") +
         (on ? "\"" + std::string(on) + "\"" : std::string("no device")) + " instead";
}

}  // namespace

// --- the device watch -------------------------------------------------------

void c_device_watch::start(pa_context *c, pa_stream *s, bool playback,
                           std::function<void(const std::string &)> lost) {
  stop();
  context_ = c;
  stream_ = s;
  playback_ = playback;
  device_ = pa_stream_get_device_index(s);
  lost_ = std::move(lost);
  pa_context_set_subscribe_callback(c, on_event, this);
  if (pa_operation *o = pa_context_subscribe(
          c, playback ? PA_SUBSCRIPTION_MASK_SINK_INPUT : PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT,
          nullptr, nullptr))
    pa_operation_unref(o);
  // Answered after the subscription holds: a change before it is seen here.
  ask();
}

void c_device_watch::stop() {
  if (!context_) return;
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  if (asking_) {
    pa_operation_cancel(asking_);
    pa_operation_unref(asking_);
    asking_ = nullptr;
  }
  context_ = nullptr;
  stream_ = nullptr;
  lost_ = nullptr;
}

void c_device_watch::ask() {
  if (asking_) {
    again_ = true;
    return;
  }
  again_ = false;
  seen_ = device_;
  const uint32_t index = pa_stream_get_index(stream_);
  asking_ = playback_ ? pa_context_get_sink_input_info(context_, index, on_sink_input, this)
                      : pa_context_get_source_output_info(context_, index, on_source_output, this);
}

// An answer with no entry (the stream is gone, or the connection) leaves
// the telling to the stream's state.
void c_device_watch::answered() {
  if (asking_) pa_operation_unref(asking_);
  asking_ = nullptr;
  if (again_) {
    ask();
    return;
  }
  if (seen_ == device_) return;
  auto lost = std::move(lost_);
  const uint32_t now = seen_;
  stop();
  lost(now == PA_INVALID_INDEX
           ? std::string("its device went away (the server has the stream on none)")
           : "the server moved it to device #" + std::to_string(now));
}

void c_device_watch::on_event(pa_context *, pa_subscription_event_type_t t, uint32_t index,
                              void *self_) {
  auto *self = static_cast<c_device_watch *>(self_);
  const auto facility = self->playback_ ? PA_SUBSCRIPTION_EVENT_SINK_INPUT
                                        : PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT;
  if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != facility ||
      (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE ||
      index != pa_stream_get_index(self->stream_))
    return;
  self->ask();
}

void c_device_watch::on_sink_input(pa_context *, const pa_sink_input_info *info, int eol,
                                   void *self_) {
  auto *self = static_cast<c_device_watch *>(self_);
  if (!eol && info) self->seen_ = info->sink;
  if (eol) self->answered();
}

void c_device_watch::on_source_output(pa_context *, const pa_source_output_info *info, int eol,
                                      void *self_) {
  auto *self = static_cast<c_device_watch *>(self_);
  if (!eol && info) self->seen_ = info->source;
  if (eol) self->answered();
}

// --- playback ---------------------------------------------------------------

bool c_pulse_playback::open(const c_listed_device &sink, c_pulse_capture *capture) {
  capture_ = capture;
  label_ = device_label("playback on", sink);
  step_.restart(0);
  stream_ = new_stream(connection_.context(), "vortaz playback");
  if (!stream_) {
    connection_.report(label_, connection_.context(), nullptr);
    return false;
  }
  pa_stream_set_write_callback(stream_, on_write, this);
  pa_stream_set_underflow_callback(stream_, on_underflow, this);
  pa_stream_set_state_callback(stream_, on_state, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = connection_.on_pipewire() ? pipewire_play_target_bytes : play_target_bytes;
  // No prebuffering: after an underrun the server plays on through
  // silence and drops what comes late, instead of stopping until the
  // buffer is full again, so an underrun never adds to the delay.
  attr.prebuf = 0;
  attr.minreq = play_request_bytes;
  attr.fragsize = static_cast<uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | stay);
  if (pa_stream_connect_playback(stream_, sink.id.c_str(), &attr, flags, nullptr, nullptr) == 0 &&
      wait_ready(connection_, stream_)) {
    const std::string off = off_device(stream_, sink.id);
    if (off.empty()) {
      watch_.start(connection_.context(), stream_, true, [this](const std::string &why) { lose(why); });
      return true;
    }
    connection_.report(label_, off);
  } else {
    connection_.report(label_, connection_.context(), stream_);
  }
  close();
  return false;
}

void c_pulse_playback::close() {
  watch_.stop();
  drop(stream_);
}

// As a failed stream, and off the server, where it would hold no device.
void c_pulse_playback::lose(const std::string &why) {
  connection_.report(label_, why);
  ready_ = false;
  failed_.store(true);
  drop(stream_);
  connection_.signal();
}

// One device step per request of the server (backends/device_step.h): the
// server's reading of our stream is its counter, checked against the wall
// clock on either server from its first read on.
void c_pulse_playback::fill() {
  if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  const size_t writable = pa_stream_writable_size(stream_);
  const pa_buffer_attr *attr = pa_stream_get_buffer_attr(stream_);
  if (writable == static_cast<size_t>(-1) || !attr || attr->tlength == 0) return;
  c_device_reading r;
  r.target = static_cast<int64_t>(attr->tlength / pulse_frame_bytes);
  r.space = static_cast<int64_t>(writable / pulse_frame_bytes);
  // The server asks for what it took: more than the whole buffer once its
  // reading passed our writing.
  r.played = step_.written() + r.space - r.target;
  // The mix reaches the ear after what our stream holds and the sink's
  // own latency; on PipeWire, after one more graph cycle that the latency
  // it reports leaves out.
  const pa_timing_info *timing = pa_stream_get_timing_info(stream_);
  r.device_latency = timing ? static_cast<int64_t>(timing->sink_usec) * mix_rate / 1000000 : 0;
  if (connection_.on_pipewire()) {
    cycle_.read_at(r.played);
    tell_cycle();
    r.device_latency += cycle_.frames() + pipewire_unreported_frames;
  }
  r.stall_lag = pipewire_stall_lag_frames;
  r.at = std::chrono::steady_clock::now();
  step_.run(*this, r);
}

void c_pulse_playback::drain_inputs() {
  if (capture_) capture_->drain();
}

// Once: a cycle too long for the band is the server's setting, which the
// user can change and we cannot.
void c_pulse_playback::tell_cycle() {
  if (cycle_told_ || !cycle_.settled()) return;
  cycle_told_ = true;
  const int frames = cycle_.frames();
  if (frames <= band_cycle_frames) return;
  // The largest power of two of the server's frames within the band's cycle.
  const uint64_t fits = static_cast<uint64_t>(band_cycle_frames) * connection_.server_rate() / mix_rate;
  uint64_t quantum = 1;
  while (quantum * 2 <= fits) quantum *= 2;
  char text[256];
  std::snprintf(text, sizeof text,
                "the server's graph cycle is %.1f ms, so play-through is heard at least %.0f ms "
                "late, past the 20-40 ms band; a quantum of %llu or less at the server's %u Hz "
                "brings it back",
                1000.0 * frames / mix_rate, 2000.0 * frames / mix_rate,
                static_cast<unsigned long long>(quantum), connection_.server_rate());
  tell(label_, text);
}

// Frames the server played without us are written as silence, which it
// drops as late.
bool c_pulse_playback::played_without_us(int frames) {
  return write(nullptr, frames) >= 0;
}

int c_pulse_playback::room() const {
  const size_t writable = pa_stream_writable_size(stream_);
  if (writable == static_cast<size_t>(-1)) return 0;
  return static_cast<int>(std::min<size_t>(writable / pulse_frame_bytes, 1 << 30));
}

int c_pulse_playback::write(const void *mix, int frames) {
  const auto *from = static_cast<const float *>(mix);
  int done = 0;
  while (done < frames) {
    void *data = nullptr;
    size_t n = static_cast<size_t>(frames - done) * pulse_frame_bytes;
    if (pa_stream_begin_write(stream_, &data, &n) < 0 || !data) break;
    const size_t part = std::min(n / pulse_frame_bytes, static_cast<size_t>(frames - done));
    if (part == 0) {
      pa_stream_cancel_write(stream_);
      break;
    }
    if (from)
      std::copy_n(from + 2 * done, 2 * part, static_cast<float *>(data));
    else
      std::fill_n(static_cast<float *>(data), 2 * part, 0.f);
    if (pa_stream_write(stream_, data, part * pulse_frame_bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
      break;
    done += static_cast<int>(part);
  }
  return done;
}

void c_pulse_playback::on_write(pa_stream *, size_t, void *self) {
  static_cast<c_pulse_playback *>(self)->fill();
}

void c_pulse_playback::on_underflow(pa_stream *, void *self) {
  static_cast<c_pulse_playback *>(self)->underruns_.fetch_add(1);
}

void c_pulse_playback::on_state(pa_stream *s, void *self_) {
  auto *self = static_cast<c_pulse_playback *>(self_);
  const pa_stream_state_t st = pa_stream_get_state(s);
  if (st == PA_STREAM_READY) self->ready_ = true;
  if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) {
    // Once it has played: a failed start is told by open().
    if (self->ready_) self->connection_.report(self->label_, self->connection_.context(), s);
    self->ready_ = false;
    self->watch_.stop();
    self->failed_.store(true);
  }
  self->connection_.signal();
}

// --- capture ----------------------------------------------------------------

bool c_pulse_capture::start(const std::shared_ptr<c_recording> &rec, const c_listed_device &source) {
  c_stream &entry = streams_[rec.get()];
  entry.owner = this;
  entry.rec = rec;
  entry.label = device_label("recording from", source);
  entry.context = connection_.open_context();
  if (entry.context) {
    entry.stream = new_stream(entry.context, "vortaz recording");
    if (!entry.stream) connection_.report(entry.label, entry.context, nullptr);
  } else {
    connection_.report(entry.label, "the server gave it no connection in time");
  }
  bool ok = entry.stream != nullptr;
  if (ok) {
    pa_stream_set_read_callback(entry.stream, on_read, &entry);
    pa_stream_set_state_callback(entry.stream, on_state, &entry);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = record_fragment_bytes;
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | stay);
    ok = pa_stream_connect_record(entry.stream, source.id.c_str(), &attr, flags) == 0 &&
         wait_ready(connection_, entry.stream);
    if (!ok) {
      connection_.report(entry.label, entry.context, entry.stream);
    } else if (const std::string off = off_device(entry.stream, source.id); !off.empty()) {
      connection_.report(entry.label, off);
      ok = false;
    } else {
      entry.watch.start(entry.context, entry.stream, false,
                        [this, &entry](const std::string &why) { lose(entry, why); });
    }
  }
  if (!ok) {
    drop(entry);
    streams_.erase(rec.get());
  }
  return ok;
}

void c_pulse_capture::drop(c_stream &entry) {
  entry.watch.stop();
  fsound::drop(entry.stream);
  connection_.close_context(entry.context);
}

// As a failed stream, and off the server, where it would hold no device.
void c_pulse_capture::lose(c_stream &entry, const std::string &why) {
  connection_.report(entry.label, why);
  entry.ready = false;
  fsound::drop(entry.stream);
  entry.rec->fail();
  connection_.signal();
}

void c_pulse_capture::stop(const std::shared_ptr<c_recording> &rec) {
  auto it = streams_.find(rec.get());
  if (it == streams_.end()) return;
  drop(it->second);
  streams_.erase(it);
}

void c_pulse_capture::close() {
  for (auto &s : streams_) drop(s.second);
  streams_.clear();
}

void c_pulse_capture::drain() {
  for (auto &s : streams_) drain(s.second);
}

void c_pulse_capture::fail_all() {
  for (auto &s : streams_) s.second.rec->fail();
}

// Takes everything the stream holds, as soon as it is there.
void c_pulse_capture::drain(c_stream &entry) {
  pa_stream *s = entry.stream;
  if (!s || pa_stream_get_state(s) != PA_STREAM_READY) return;
  while (pa_stream_readable_size(s) > 0) {
    const void *data = nullptr;
    size_t n = 0;
    if (pa_stream_peek(s, &data, &n) < 0 || n == 0) break;
    // A hole (no data) is skipped: the cursor moves only with real data.
    if (data)
      core_.record(*entry.rec, static_cast<const float *>(data),
                   static_cast<int>(n / pulse_frame_bytes));
    pa_stream_drop(s);
  }
}

void c_pulse_capture::on_read(pa_stream *, size_t, void *entry_) {
  auto *entry = static_cast<c_stream *>(entry_);
  entry->owner->drain(*entry);
  if (entry->owner->playback_) entry->owner->playback_->fill();
}

void c_pulse_capture::on_state(pa_stream *s, void *entry_) {
  auto *entry = static_cast<c_stream *>(entry_);
  const pa_stream_state_t st = pa_stream_get_state(s);
  if (st == PA_STREAM_READY) entry->ready = true;
  if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) {
    // Once it has recorded: a failed start is told by start().
    if (entry->ready) entry->owner->connection_.report(entry->label, entry->context, s);
    entry->ready = false;
    entry->watch.stop();
    entry->rec->fail();
  }
  entry->owner->connection_.signal();
}

}  // namespace fsound
