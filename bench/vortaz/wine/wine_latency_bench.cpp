// Play-through latency of the Windows build under Wine, on a private
// PulseAudio daemon that Wine's sound goes to: clicks are played into
// "tune", fsound_wine_probe (the layer's play-through, cross-built) records
// its monitor and plays it into "playback" through DirectSound or WinMM.
// "tune" and "playback" are the halves of one stereo null sink, so one
// recording of its monitor holds each click and its play-through on the
// server's clock: that delay is what a listener hears, Wine's capture and
// playback paths included. Beside it the probe's own report (its click
// delay is heard through Wine's capture on both ends, so capture cancels
// out of it), the latencies the server gives for Wine's streams, and what
// Wine's capture holds: the benchmark records the monitor of "tune" with
// the Linux sound layer too (5 ms pieces), and each click's arrival there
// is compared with its arrival in the probe, on the same raw monotonic
// clock.
//
//   fsound_wine_latency_bench [--sink-playing] PROBE.exe [dsound|winmm|both] [seconds]
//
// Defaults: both, 30 s each. --sink-playing keeps "playback" playing
// silence from before Wine starts, as a desktop sink that plays already. PULSE_LATENCY_MSEC in the benchmark's
// environment is handed to Wine only (libpulse reads it in every client).
#include "child_process.h"
#include "play_through.h"
#include "private_pulse.h"
#include "studio_sinks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using play_through::rate;

std::string quoted(const std::string &s) { return "'" + s + "'"; }

std::string wine_command(const std::string &args) {
  return "bash " + quoted(VORTAZ_WINE_SCRIPT) + " " + quoted(VORTAZ_WINE_PREFIX) + " " + args;
}

// The lines of `command`'s output that hold `pattern` (a grep -E pattern).
std::string lines_of(const std::string &command, const std::string &pattern) {
  std::string out;
  FILE *p = popen((command + " 2>/dev/null | grep -E " + quoted(pattern)).c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// Frames at which a click starts in one channel of a stereo recording.
std::vector<size_t> click_onsets(const std::vector<int16_t> &stereo, int channel) {
  std::vector<size_t> onsets;
  const size_t frames = stereo.size() / 2;
  for (size_t f = 0; f < frames; ++f) {
    if (stereo[2 * f + channel] <= play_through::click_height / 4) continue;
    if (onsets.empty() || f - onsets.back() > size_t(play_through::click_every / 2))
      onsets.push_back(f);
  }
  return onsets;
}

// The click arrivals (steady-clock seconds) the probe printed.
std::vector<double> probe_arrivals(const std::string &report) {
  std::vector<double> at;
  const size_t line = report.find("captured at:");
  if (line == std::string::npos) return at;
  std::istringstream in(report.substr(line + 12, report.find('\n', line) - line - 12));
  for (double t = 0; in >> t;) at.push_back(t);
  return at;
}

// Records the monitor of "tune" with the Linux layer and notes when each
// click arrives, until stopped.
class c_linux_arrivals {
 public:
  bool start() {
    const int tune = play_through::find_driver(FSOUND_Record_GetNumDrivers(),
                                               FSOUND_Record_GetDriverName, "Monitor of Tune");
    sample_ = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, play_through::capture_length, 80, rate, 255,
                                  128, 255);
    if (tune < 0 || !sample_ || !FSOUND_Record_SetDriver(tune) ||
        !FSOUND_Record_StartSample(sample_, 1))
      return false;
    thread_ = std::thread([this] {
      play_through::watch heard(sample_);
      while (!stop_.load()) {
        // Wine's steady clock counts the raw monotonic clock, which runs
        // apart from the slewed one (a quarter second here).
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
        const double now = double(ts.tv_sec) + ts.tv_nsec * 1e-9;
        for (double t : heard.scan(now)) arrivals_.push_back(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    return true;
  }
  std::vector<double> stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    FSOUND_Record_Stop();
    if (sample_) FSOUND_Sample_Free(sample_);
    sample_ = nullptr;
    return arrivals_;
  }
  ~c_linux_arrivals() { stop(); }

 private:
  FSOUND_SAMPLE *sample_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<double> arrivals_;
};

// The median click delay (ms) the probe printed, or -1.
double probe_median(const std::string &report) {
  const size_t line = report.find("click delay capture->playback");
  const size_t at = report.find("median ", line);
  return line == std::string::npos || at == std::string::npos
             ? -1
             : std::atof(report.c_str() + at + 7);
}

bool measure(const std::string &probe, const std::string &type, double seconds,
             const private_pulse &pulse, const char *wine_latency, bool sink_playing) {
  const std::string recording = pulse.dir() + "/studio-" + type + ".raw";
  // Settling, Wine's start and the tail: clicks for all of it.
  const double clicks_for = seconds + 60;
  const std::string clicks = pulse.dir() + "/clicks.raw";
  play_through::write_clicks(clicks, static_cast<int>(clicks_for));
  unsetenv("PULSE_LATENCY_MSEC");
  child_process recorder({"parec", "--device=studio.monitor", "--raw", "--format=s16le",
                          "--rate=44100", "--channels=2", "--latency-msec=20"},
                         recording);
  child_process player({"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100",
                        "--channels=2", "--device=tune", "--latency-msec=20", clicks});
  c_linux_arrivals linux_side;
  if (!linux_side.start()) {
    std::fprintf(stderr, "the Linux layer could not record the monitor of \"tune\"\n");
    return false;
  }
  const auto t0 = std::chrono::steady_clock::now();
  if (wine_latency) setenv("PULSE_LATENCY_MSEC", wine_latency, 1);
  child_process wine({"bash", VORTAZ_WINE_SCRIPT, VORTAZ_WINE_PREFIX, probe, type,
                      std::to_string(seconds)});
  unsetenv("PULSE_LATENCY_MSEC");
  // Wine's streams as the server sees them, once the probe runs.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const std::string streams =
      lines_of("pactl list sink-inputs; pactl list source-outputs",
               "^(Sink Input|Source Output)|application.name|Sample Spec|Buffer Latency|"
               "(Sink|Source) Latency");
  // Bounded only to catch a hang: Wine starts in seconds, settling takes
  // at most 15 s.
  const int status = wine.wait_exit(static_cast<int>((seconds + 120) * 1000));
  const double ended =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const std::vector<double> linux_at = linux_side.stop();
  recorder.terminate();
  player.terminate();
  const std::string report = wine.output();
  std::printf("=== %s%s%s%s\n%s", type.c_str(), wine_latency ? ", PULSE_LATENCY_MSEC=" : "",
              wine_latency ? wine_latency : "", sink_playing ? ", sink playing" : "",
              report.c_str());
  std::printf("Wine's streams on the server:\n%s", streams.c_str());
  if (status != 0) {
    std::fprintf(stderr, "probe failed (status %d)\n", status);
    return false;
  }

  std::ifstream f(recording, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<int16_t> studio(bytes.size() / 2);
  std::memcpy(studio.data(), bytes.data(), studio.size() * 2);
  // The probe measured for its last `seconds`.
  const size_t from = static_cast<size_t>(std::max(0.0, ended - seconds - 0.5) * rate);
  const size_t to = static_cast<size_t>(std::max(0.0, ended - 0.5) * rate);
  const std::vector<size_t> in = click_onsets(studio, 0), out = click_onsets(studio, 1);
  std::vector<double> heard;
  size_t k = 0;
  for (size_t t : in) {
    if (t < from || t >= to) continue;
    while (k < out.size() && out[k] <= t) ++k;
    if (k < out.size() && out[k] - t < size_t(0.6 * rate)) heard.push_back((out[k] - t) * 1000.0 / rate);
  }
  if (heard.empty()) {
    std::fprintf(stderr, "no click came back on the playback sink\n");
    return false;
  }
  std::sort(heard.begin(), heard.end());
  const double median = play_through::at(heard, 0.5);
  std::printf("heard delay on the sink, %zu of %zu clicks: min %.1f  p10 %.1f  median %.1f  p90 %.1f"
              "  max %.1f ms\n",
              heard.size(), size_t(std::count_if(in.begin(), in.end(),
                                                 [&](size_t t) { return t >= from && t < to; })),
              heard.front(), play_through::at(heard, 0.1), median, play_through::at(heard, 0.9),
              heard.back());
  const double layer = probe_median(report);
  if (layer >= 0)
    std::printf("heard delay minus the probe's click delay (capture on both ends, cancels): %.1f ms\n",
                median - layer);
  // Each click the probe captured, against its arrival on Linux.
  std::vector<double> later;
  for (double t : probe_arrivals(report)) {
    double best = 1;
    for (double l : linux_at)
      if (std::abs(t - l) < std::abs(best)) best = t - l;
    if (std::abs(best) < 0.25) later.push_back(best * 1000);
  }
  if (!later.empty()) {
    std::sort(later.begin(), later.end());
    const double capture = play_through::at(later, 0.5);
    std::printf("Wine's capture after the Linux layer's, %zu clicks: p10 %.1f  median %.1f  p90 %.1f ms\n",
                later.size(), play_through::at(later, 0.1), capture, play_through::at(later, 0.9));
    const std::string cursor = "cursor distance play-record";
    const size_t c = report.find("median ", report.find(cursor));
    if (report.find(cursor) != std::string::npos && c != std::string::npos) {
      const double distance = -std::atof(report.c_str() + c + 7);
      std::printf("heard delay = cursor distance %.1f + Wine's capture beyond the Linux layer's %.1f"
                  " + the rest (playback beyond what its API reports, and the Linux layer's"
                  " capture) %.1f ms\n",
                  distance, capture, median - distance - capture);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const char *usage = "usage: %s [--sink-playing] PROBE.exe [dsound|winmm|both] [seconds]\n";
  const bool sink_playing = argc > 1 && std::string(argv[1]) == "--sink-playing";
  const int first = sink_playing ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, usage, argv[0]);
    return 2;
  }
  const std::string probe = argv[first];
  const std::string which = argc > first + 1 ? argv[first + 1] : "both";
  const double seconds = argc > first + 2 ? std::atof(argv[first + 2]) : 30;
  if ((which != "dsound" && which != "winmm" && which != "both") || seconds <= 0) {
    std::fprintf(stderr, usage, argv[0]);
    return 2;
  }
  const char *latency_env = std::getenv("PULSE_LATENCY_MSEC");
  const std::string latency = latency_env ? latency_env : "";
  unsetenv("PULSE_LATENCY_MSEC");
  private_pulse pulse("pulseaudio");
  if (!pulse.started()) {
    std::fprintf(stderr, "private PulseAudio daemon did not start\n");
    return 1;
  }
  pulse.export_env();
  if (std::system(studio_sinks_command) != 0) {
    std::fprintf(stderr, "the studio sinks could not be made\n");
    return 1;
  }
  // With --sink-playing, "playback" plays silence at 5 ms latency from well
  // before Wine's stream comes: an idle sink has rendered far ahead, and a
  // stream that joins it waits, which Wine's driver counts as played.
  std::unique_ptr<child_process> keep_playing;
  if (sink_playing) {
    keep_playing.reset(new child_process({"pacat", "--playback", "--raw", "--format=s16le",
                                          "--rate=44100", "--channels=2", "--device=playback",
                                          "--latency-msec=5", "/dev/zero"}));
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  // The Linux layer, for its recording of the monitor of "tune"; it plays
  // nothing.
  FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND);
  if (!FSOUND_Init(44100, 16, 0)) {
    std::fprintf(stderr, "the Linux sound layer did not start (error %d)\n", FSOUND_GetError());
    return 1;
  }
  // The prefix is made on first use; its server stays up between runs.
  if (std::system(wine_command("--serve").c_str()) != 0) {
    std::fprintf(stderr, "no Wine prefix\n");
    return 1;
  }
  bool ok = true;
  for (const std::string type : {"dsound", "winmm"})
    if (which == "both" || which == type)
      ok = measure(probe, type, seconds, pulse, latency.empty() ? nullptr : latency.c_str(),
                   sink_playing) &&
           ok;
  std::system(wine_command("--stop").c_str());
  FSOUND_Close();
  return ok ? 0 : 1;
}
