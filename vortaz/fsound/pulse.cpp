// pulse.cpp - the desktop sound server backend (PulseAudio, or PipeWire's
// PulseAudio service), on libpulse's threaded main loop.
//
// Output drivers are the server's sinks, recording drivers its sources
// (monitors included, so whatever the desktop plays can be shown), each
// list with the server's default first and named by its description.
//
// Every callback runs on the main loop's thread with its lock held, and
// calls into the core, which takes the core's lock: so the program's
// thread never holds the core's lock while it takes the main loop's.
// Waiting for the server is always bounded: a server that has gone away
// makes calls fail instead of blocking the program.
#include "backend.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fsound {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds connect_timeout{3000};
constexpr milliseconds query_timeout{2000};
constexpr milliseconds stream_timeout{3000};
constexpr size_t frame_bytes = 2 * sizeof(float);
constexpr uint32_t ms_bytes(int ms) { return ms * (mix_rate / 1000) * frame_bytes; }
// Play-through hears the recording again after both buffers and the
// distance the program keeps between the cursors, so both are small, and
// both move in 5 ms steps. Playback asks for 30 ms in all: the server keeps
// about 5 of it in the device and 20 in our stream, which held without
// underruns on a loaded machine where 15 ms underran about once a second.
// A recording hands over 5 ms pieces, on either server. PipeWire loses
// frames (0.3 to 3 %) when its threads outside the realtime one and ours
// are starved of the CPU, with 10 and 20 ms pieces as with 5; PulseAudio
// lost none in the same runs.
constexpr uint32_t play_target_bytes = ms_bytes(30);
// PipeWire's PulseAudio service turns a part of the target into the
// graph's latency and hears the stream a graph cycle and a conversion to
// its 48000 Hz sinks later than it reports: 20 ms in all keep the heard
// delay inside the band, where 30 ms put it at the band's top.
constexpr uint32_t pipewire_play_target_bytes = ms_bytes(20);
// What it leaves out of the stream's latency: clicks are heard about 5 ms
// (3 to 7 ms over 9 runs) after the frame the reported latency names.
constexpr int pipewire_unreported_frames = 5 * mix_rate / 1000;
constexpr uint32_t play_request_bytes = ms_bytes(5);
constexpr uint32_t record_fragment_bytes = ms_bytes(5);

struct c_device {
  std::string name, description;
};

class c_pulse : public c_backend {
 public:
  ~c_pulse() override {
    close();
    disconnect();
  }

  void list_drivers(std::vector<std::string> &outputs,
                    std::vector<std::string> &inputs) override {
    outputs.clear();
    inputs.clear();
    const bool transient = !ctx_;
    if (transient && !connect()) return;
    query();
    if (transient) disconnect();
    for (auto &d : sinks_) outputs.push_back(d.description);
    for (auto &d : sources_) inputs.push_back(d.description);
  }

  result open(int driver, c_core &core) override {
    if (!ctx_ && !connect()) return result::device_failed;
    query();
    if (driver < 0 || driver >= static_cast<int>(sinks_.size()))
      return result::device_failed;
    core_ = &core;
    pa_threaded_mainloop_lock(ml_);
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(mix_rate), 2};
    play_ = pa_stream_new(ctx_, "vortaz playback", &spec, nullptr);
    bool ok = play_ != nullptr;
    if (ok) {
      pa_stream_set_write_callback(play_, on_write, this);
      pa_stream_set_underflow_callback(play_, on_underflow, this);
      pa_stream_set_state_callback(play_, on_play_state, this);
      pa_buffer_attr attr;
      attr.maxlength = static_cast<uint32_t>(-1);
      attr.tlength = on_pipewire_ ? pipewire_play_target_bytes : play_target_bytes;
      // No prebuffering: after an underrun the server plays on through
      // silence and drops what comes late, instead of stopping until the
      // buffer is full again, so an underrun never adds to the delay.
      attr.prebuf = 0;
      attr.minreq = play_request_bytes;
      attr.fragsize = static_cast<uint32_t>(-1);
      auto flags = static_cast<pa_stream_flags_t>(
          PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
          PA_STREAM_INTERPOLATE_TIMING);
      ok = pa_stream_connect_playback(play_, sinks_[driver].name.c_str(), &attr,
                                      flags, nullptr, nullptr) == 0 &&
           wait_stream(play_);
    }
    if (!ok) drop_stream(play_);
    pa_threaded_mainloop_unlock(ml_);
    if (!ok) {
      core_ = nullptr;
      return result::device_failed;
    }
    return result::ok;
  }

  void close() override {
    if (!ml_) return;
    pa_threaded_mainloop_lock(ml_);
    for (auto &r : records_) drop_stream(r.second.stream);
    records_.clear();
    drop_stream(play_);
    core_ = nullptr;
    pa_threaded_mainloop_unlock(ml_);
    disconnect();
  }

  result start_record(const std::shared_ptr<c_recording> &rec) override {
    if (!ml_ || dead_.load()) return result::record_failed;
    if (rec->driver() < 0 || rec->driver() >= static_cast<int>(sources_.size()))
      return result::record_failed;
    pa_threaded_mainloop_lock(ml_);
    c_record_stream &entry = records_[rec.get()];
    entry.owner = this;
    entry.rec = rec;
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(mix_rate), 2};
    entry.stream = pa_stream_new(ctx_, "vortaz recording", &spec, nullptr);
    bool ok = entry.stream != nullptr;
    if (ok) {
      pa_stream_set_read_callback(entry.stream, on_read, &entry);
      pa_stream_set_state_callback(entry.stream, on_record_state, &entry);
      pa_buffer_attr attr;
      attr.maxlength = static_cast<uint32_t>(-1);
      attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
      attr.fragsize = record_fragment_bytes;
      ok = pa_stream_connect_record(entry.stream, sources_[rec->driver()].name.c_str(),
                                    &attr, PA_STREAM_ADJUST_LATENCY) == 0 &&
           wait_stream(entry.stream);
    }
    if (!ok) {
      drop_stream(entry.stream);
      records_.erase(rec.get());
    }
    pa_threaded_mainloop_unlock(ml_);
    return ok ? result::ok : result::record_failed;
  }

  void stop_record(const std::shared_ptr<c_recording> &rec) override {
    if (!ml_) return;
    pa_threaded_mainloop_lock(ml_);
    auto it = records_.find(rec.get());
    if (it != records_.end()) {
      drop_stream(it->second.stream);
      records_.erase(it);
    }
    pa_threaded_mainloop_unlock(ml_);
  }

  bool alive() const override { return !dead_.load(); }
  unsigned underruns() const override { return underruns_.load(); }

 private:
  struct c_record_stream {
    c_pulse *owner = nullptr;
    std::shared_ptr<c_recording> rec;
    pa_stream *stream = nullptr;
  };

  // Polls with the lock held between looks; the callbacks need the lock,
  // so it is let go while sleeping.
  template <typename P>
  bool wait_locked(P done, milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pa_threaded_mainloop_unlock(ml_);
      std::this_thread::sleep_for(milliseconds(2));
      pa_threaded_mainloop_lock(ml_);
    }
    return true;
  }

  bool wait_stream(pa_stream *s) {
    bool ready = false;
    wait_locked(
        [&] {
          pa_stream_state_t st = pa_stream_get_state(s);
          ready = st == PA_STREAM_READY;
          return ready || !PA_STREAM_IS_GOOD(st) || dead_.load();
        },
        stream_timeout);
    return ready;
  }

  void wait_operation(pa_operation *op) {
    if (!op) return;
    wait_locked([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
                query_timeout);
    pa_operation_cancel(op);
    pa_operation_unref(op);
  }

  bool connect() {
    dead_.store(false);
    ml_ = pa_threaded_mainloop_new();
    if (!ml_) return false;
    ctx_ = pa_context_new(pa_threaded_mainloop_get_api(ml_), "vortaz");
    if (!ctx_) {
      disconnect();
      return false;
    }
    pa_context_set_state_callback(ctx_, on_context_state, this);
    // Never start a server of our own: no server means no device.
    if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(ml_) < 0) {
      disconnect();
      return false;
    }
    pa_threaded_mainloop_lock(ml_);
    bool ready = false;
    wait_locked(
        [&] {
          pa_context_state_t st = pa_context_get_state(ctx_);
          ready = st == PA_CONTEXT_READY;
          return ready || !PA_CONTEXT_IS_GOOD(st);
        },
        connect_timeout);
    pa_threaded_mainloop_unlock(ml_);
    if (!ready) disconnect();
    return ready;
  }

  void disconnect() {
    if (!ml_) return;
    pa_threaded_mainloop_lock(ml_);
    if (ctx_) {
      pa_context_set_state_callback(ctx_, nullptr, nullptr);
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
      ctx_ = nullptr;
    }
    pa_threaded_mainloop_unlock(ml_);
    pa_threaded_mainloop_stop(ml_);
    pa_threaded_mainloop_free(ml_);
    ml_ = nullptr;
  }

  // Fills sinks_ and sources_, the server's defaults first.
  void query() {
    pa_threaded_mainloop_lock(ml_);
    found_sinks_.clear();
    found_sources_.clear();
    default_sink_.clear();
    default_source_.clear();
    wait_operation(pa_context_get_server_info(ctx_, on_server, this));
    wait_operation(pa_context_get_sink_info_list(ctx_, on_sink, this));
    wait_operation(pa_context_get_source_info_list(ctx_, on_source, this));
    sinks_ = default_first(found_sinks_, default_sink_);
    sources_ = default_first(found_sources_, default_source_);
    pa_threaded_mainloop_unlock(ml_);
  }

  static std::vector<c_device> default_first(const std::vector<c_device> &all,
                                             const std::string &def) {
    std::vector<c_device> out;
    for (auto &d : all)
      if (d.name == def) out.push_back(d);
    for (auto &d : all)
      if (d.name != def) out.push_back(d);
    return out;
  }

  void drop_stream(pa_stream *&s) {
    if (!s) return;
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_stream_set_read_callback(s, nullptr, nullptr);
    pa_stream_set_underflow_callback(s, nullptr, nullptr);
    pa_stream_set_state_callback(s, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) pa_stream_disconnect(s);
    pa_stream_unref(s);
    s = nullptr;
  }

  // --- callbacks, on the main loop's thread ---------------------------------

  static void on_context_state(pa_context *c, void *self_) {
    auto *self = static_cast<c_pulse *>(self_);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) {
      self->dead_.store(true);
      for (auto &r : self->records_) r.second.rec->fail();
    }
  }

  static void on_server(pa_context *, const pa_server_info *info, void *self_) {
    auto *self = static_cast<c_pulse *>(self_);
    if (!info) return;
    if (info->default_sink_name) self->default_sink_ = info->default_sink_name;
    if (info->default_source_name) self->default_source_ = info->default_source_name;
    // "PulseAudio (on PipeWire 0.3.65)"
    self->on_pipewire_ =
        info->server_name && std::strstr(info->server_name, "PipeWire") != nullptr;
  }

  static void on_sink(pa_context *, const pa_sink_info *info, int eol, void *self_) {
    if (eol || !info) return;
    static_cast<c_pulse *>(self_)->found_sinks_.push_back(
        {info->name, info->description ? info->description : info->name});
  }

  static void on_source(pa_context *, const pa_source_info *info, int eol,
                        void *self_) {
    if (eol || !info) return;
    static_cast<c_pulse *>(self_)->found_sources_.push_back(
        {info->name, info->description ? info->description : info->name});
  }

  static void on_write(pa_stream *, size_t, void *self_) {
    static_cast<c_pulse *>(self_)->fill();
  }

  // Writes what the server asks for. Play-through mixes what was just
  // recorded, so while our stream still holds play_floor_bytes it is
  // written only as far as the recordings reach, and topped up as they
  // deliver; below that, all of it, a caught-up channel waiting in silence.
  void fill() {
    if (!core_ || !play_ || pa_stream_get_state(play_) != PA_STREAM_READY) return;
    // The server may have woken us for both at once: recordings first.
    for (auto &r : records_) drain(r.second);
    const size_t writable = pa_stream_writable_size(play_);
    if (writable == static_cast<size_t>(-1)) return;
    const pa_buffer_attr *attr = pa_stream_get_buffer_attr(play_);
    const size_t held = attr && attr->tlength > writable ? attr->tlength - writable : 0;
    size_t frames = static_cast<size_t>(core_->frames_to_mix(
        static_cast<int>(writable / frame_bytes), static_cast<int>(held / frame_bytes)));
    while (frames > 0) {
      void *data = nullptr;
      size_t n = frames * frame_bytes;
      if (pa_stream_begin_write(play_, &data, &n) < 0 || !data) break;
      size_t part = std::min(n / frame_bytes, frames);
      if (part == 0) {
        pa_stream_cancel_write(play_);
        break;
      }
      core_->mix(static_cast<float *>(data), static_cast<int>(part));
      pa_stream_write(play_, data, part * frame_bytes, nullptr, 0, PA_SEEK_RELATIVE);
      frames -= part;
    }
    // Levels and cursors follow what is heard: the mix reaches the ear
    // this much later.
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(play_, &usec, &negative) == 0) {
      int frames = negative ? 0 : static_cast<int>(usec * mix_rate / 1000000);
      if (on_pipewire_) frames += pipewire_unreported_frames;
      core_->set_output_latency(frames, std::chrono::steady_clock::now());
    }
  }

  static void on_underflow(pa_stream *, void *self_) {
    static_cast<c_pulse *>(self_)->underruns_.fetch_add(1);
  }

  static void on_play_state(pa_stream *s, void *self_) {
    if (pa_stream_get_state(s) == PA_STREAM_FAILED)
      static_cast<c_pulse *>(self_)->dead_.store(true);
  }

  static void on_read(pa_stream *, size_t, void *entry_) {
    auto *entry = static_cast<c_record_stream *>(entry_);
    drain(*entry);
    entry->owner->fill();
  }

  // Takes everything the stream holds, as soon as it is there.
  static void drain(c_record_stream &entry) {
    pa_stream *s = entry.stream;
    c_core *core = entry.owner->core_;
    if (!s || pa_stream_get_state(s) != PA_STREAM_READY) return;
    while (pa_stream_readable_size(s) > 0) {
      const void *data = nullptr;
      size_t n = 0;
      if (pa_stream_peek(s, &data, &n) < 0 || n == 0) break;
      // A hole (no data) is skipped: the cursor moves only with real data.
      if (data && core)
        core->record(*entry.rec, static_cast<const float *>(data),
                     static_cast<int>(n / frame_bytes));
      pa_stream_drop(s);
    }
  }

  static void on_record_state(pa_stream *s, void *entry_) {
    auto *entry = static_cast<c_record_stream *>(entry_);
    pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED)
      entry->rec->fail();
  }

  pa_threaded_mainloop *ml_ = nullptr;
  pa_context *ctx_ = nullptr;
  pa_stream *play_ = nullptr;
  c_core *core_ = nullptr; // read by callbacks, written under the lock
  std::vector<c_device> sinks_, sources_;
  std::vector<c_device> found_sinks_, found_sources_;
  std::string default_sink_, default_source_;
  bool on_pipewire_ = false;  // from the server's name, known before any stream
  std::map<c_recording *, c_record_stream> records_; // under the lock
  std::atomic<bool> dead_{false};
  std::atomic<unsigned> underruns_{0};
};

}  // namespace

std::unique_ptr<c_backend> make_pulse_backend() {
  return std::unique_ptr<c_backend>(new c_pulse);
}

}  // namespace fsound

#if defined(__SANITIZE_THREAD__)
// libpulse is not built for ThreadSanitizer: it publishes its lazily made
// internal mutexes through its own atomics, which the sanitizer cannot see,
// and then reports the first lock of such a mutex as a race with its
// allocation. Only reports with pa_mutex_lock on the stack are dropped; a
// race on our own data never has it there.
extern "C" const char *__tsan_default_suppressions() {
  return "race:pa_mutex_lock\n";
}
#endif
