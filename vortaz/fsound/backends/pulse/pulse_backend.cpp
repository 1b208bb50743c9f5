// pulse_backend.cpp - the desktop sound server backend (PulseAudio, or PipeWire's
// PulseAudio service): a connection (connection.h) with a playback
// stream and recording streams (streams.h).
//
// Output drivers are the server's sinks, recording drivers its sources
// (monitors included, so whatever the desktop plays can be shown), each
// list with the server's default first and named by its description.
#include "backends/backend.h"
#include "backends/pulse/connection.h"
#include "backends/pulse/streams.h"

#include <memory>

namespace fsound {

namespace {

class c_pulse_backend : public c_backend {
 public:
  ~c_pulse_backend() override { close(); }

  void list_drivers(std::vector<c_listed_device> &outputs, std::vector<c_listed_device> &inputs) override {
    outputs.clear();
    inputs.clear();
    // Before open, a connection of its own for as long as the question.
    c_pulse_connection probe;
    c_pulse_connection &c = connection_ ? *connection_ : probe;
    if (!c.connected() && !c.connect()) return;
    c.query();
    for (auto &d : c.sinks()) outputs.push_back({d.description, d.name});
    for (auto &d : c.sources()) inputs.push_back({d.description, d.name, d.monitor_of});
  }

  result open(const c_listed_device &output, c_core &core) override {
    auto connection = std::make_unique<c_pulse_connection>();
    if (!connection->connect()) return result::device_failed;
    connection->query();
    auto capture = std::make_unique<c_pulse_capture>(*connection, core);
    auto playback = std::make_unique<c_pulse_playback>(*connection, core);
    {
      c_pulse_connection::c_lock lock(*connection);
      c_pulse_capture *streams = capture.get();
      connection->on_lost([streams] { streams->fail_all(); });
      capture->set_playback(playback.get());
      if (!playback->open(output, capture.get())) {
        capture->set_playback(nullptr);
        connection->on_lost(nullptr);
        return result::device_failed;
      }
    }
    connection_ = std::move(connection);
    capture_ = std::move(capture);
    playback_ = std::move(playback);
    return result::ok;
  }

  // Streams go first, then the connection whose thread ran their
  // callbacks; after that nothing touches the core.
  void close() override {
    if (!connection_) return;
    {
      c_pulse_connection::c_lock lock(*connection_);
      connection_->on_lost(nullptr);
      capture_->set_playback(nullptr);
      playback_->close();
      capture_->close();
    }
    connection_->disconnect();
    playback_.reset();
    capture_.reset();
    connection_.reset();
  }

  result start_record(const std::shared_ptr<c_recording> &rec, const c_listed_device &input) override {
    if (!connection_ || !alive()) return result::record_failed;
    c_pulse_connection::c_lock lock(*connection_);
    return capture_->start(rec, input) ? result::ok : result::record_failed;
  }

  void stop_record(const std::shared_ptr<c_recording> &rec) override {
    if (!connection_) return;
    c_pulse_connection::c_lock lock(*connection_);
    capture_->stop(rec);
  }

  bool alive() const override {
    return connection_ && connection_->alive() && !playback_->failed();
  }
  unsigned underruns() const override { return playback_ ? playback_->underruns() : 0; }

 private:
  std::unique_ptr<c_pulse_connection> connection_;
  std::unique_ptr<c_pulse_capture> capture_;
  std::unique_ptr<c_pulse_playback> playback_;
};

}  // namespace

std::unique_ptr<c_backend> make_pulse_backend() {
  return std::unique_ptr<c_backend>(new c_pulse_backend);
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
