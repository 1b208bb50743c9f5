// A capture channel through its whole life on the real sound layer: on a
// private sound server (PulseAudio, or PipeWire whose 48000 Hz sinks the
// server converts from and to), where the dialogs choose the desktop server,
// the "Playback" sink and the monitor of the "tune" sink, into which a 1 kHz
// tone is played; and on the layer's NoSound output, in silence. The channel
// starts, runs its per-frame operations for a while and stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "c_driver.h"
#include "console.h"
#include "console_redirect.h"
#include "private_pulse.h"
#include "test_signal.h"

namespace {

// A 1 kHz sine at half scale, 44100 Hz 16-bit stereo, as raw PCM.
std::string write_tone(double seconds) {
  const std::string path = temporary_file();
  std::ofstream out(path, std::ios::binary);
  const std::vector<int16_t> pcm = stereo_sine(1000, 16384, static_cast<int>(seconds * 44100));
  out.write(reinterpret_cast<const char *>(pcm.data()),
            static_cast<std::streamsize>(pcm.size() * sizeof pcm[0]));
  return path;
}

// Plays the file into the given sink until stopped, by pid.
class tone_player {
 public:
  tone_player(const std::string &file, const std::string &sink) : pid_(fork()) {
    if (pid_ == 0) {
      execlp("pacat", "pacat", "--playback", ("--device=" + sink).c_str(), "--raw",
             "--format=s16le", "--rate=44100", "--channels=2", file.c_str(),
             static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~tone_player() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_;
};

int index_of(int count, const char *(*name)(int), const std::string &part) {
  for (int i = 0; i < count; ++i)
    if (name(i) && std::string(name(i)).find(part) != std::string::npos) return i;
  return -1;
}

std::string key_for(int index) { return std::string(1, static_cast<char>('1' + index)); }

// "<level>  VU:<at least one '='><padding>\r"
bool is_loud_meter_line(const std::string &line) {
  const size_t vu = line.find("  VU:");
  if (vu == std::string::npos || vu == 0) return false;
  if (line.find_first_not_of("0123456789.") != vu) return false;
  const size_t bar = vu + 5;
  const size_t pad = line.find_first_not_of('=', bar);
  if (pad == bar || pad == std::string::npos) return false;
  const size_t cr = line.find_first_not_of(' ', pad);
  return cr == line.size() - 1 && line[cr] == '\r' && cr - bar >= 15;
}

class capture_on_pulse : public private_pulse_test {};

TEST_F(capture_on_pulse, channel_whole_life) {
  const std::string tone = write_tone(70.0);  // outlasts the longest frame loop
  tone_player player(tone, "tune");
  ASSERT_TRUE(player.started());

  // Which entries the menus will list: the sinks as output drivers, the
  // sources (monitors included) as recording drivers.
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND));
  const int playback_sink = index_of(FSOUND_GetNumDrivers(), FSOUND_GetDriverName, "Playback");
  ASSERT_GE(playback_sink, 0);

  c_driver d;
  std::string text;
  {
    keys_on_stdin keys("1" + key_for(playback_sink));
    captured_stdout out;
    exit_fails must_return;
    d.init_sound();
    text = out.text();
  }
  {
    EXPECT_NE(text.find("Direct Sound Driver list\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error!"), std::string::npos) << text;
  }
  ASSERT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_DSOUND);
  ASSERT_STREQ(FSOUND_GetDriverName(FSOUND_GetDriver()), FSOUND_GetDriverName(playback_sink));

  const int tune_monitor =
      index_of(FSOUND_Record_GetNumDrivers(), FSOUND_Record_GetDriverName, "Tune");
  ASSERT_GE(tune_monitor, 0);
  {
    keys_on_stdin keys(key_for(tune_monitor));
    captured_stdout out;
    exit_fails must_return;
    d.choose_record_driver();
    text = out.text();
  }
  {
    EXPECT_NE(text.find("Direct Sound Recording device driver list\n"), std::string::npos);
    EXPECT_NE(text.find(key_for(tune_monitor) + " - " +
                        FSOUND_Record_GetDriverName(tune_monitor) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("FSOUND Output Method : FSOUND_OUTPUT_DSOUND\n"), std::string::npos);
    EXPECT_NE(text.find("FSOUND Driver        : " +
                        std::string(FSOUND_GetDriverName(playback_sink)) + "\n"),
              std::string::npos)
        << text;
  }
  EXPECT_EQ(d.record_driver, tune_monitor);
  ASSERT_NE(d.sample, nullptr);

  // Test failures are reported on standard output too, so every check
  // waits until the capture has ended.
  std::string started;
  std::chrono::steady_clock::duration first_data{};
  {
    captured_stdout out;
    d.set_record_driver();
    const auto before = std::chrono::steady_clock::now();
    d.start_capture();
    first_data = std::chrono::steady_clock::now() - before;
    started = out.text();
  }
  ASSERT_EQ(started, "") << "the channel did not start";
  EXPECT_EQ(d.frequency, 44100);

  // The frame loop, at about 200 steps a second, for 5 s and until the
  // base rate was set once. Under heavy load a lag over 100 ms takes more
  // than 4 s to win back; the bound of 60 s only catches a correction that
  // never settles.
  std::set<int> rates;
  float loudest = 0.0f;
  int steps = 0;
  std::string meter;
  std::chrono::steady_clock::duration settled{};
  struct step_seen {
    std::chrono::steady_clock::time_point at;
    int rate, distance;
  };
  std::vector<step_seen> seen;
  {
    captured_stdout out;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (now - start > std::chrono::seconds(60) ||
          (now - start > std::chrono::seconds(5) && rates.count(44100)))
        break;
      d.correct_latency();
      d.update_level(d.get_channel());
      d.print_vu();
      const int rate = FSOUND_GetFrequency(d.get_channel());
      if (rate == 44100 && settled == std::chrono::steady_clock::duration::zero())
        settled = std::chrono::steady_clock::now() - start;
      rates.insert(rate);
      seen.push_back({std::chrono::steady_clock::now(), rate,
                      static_cast<int>(FSOUND_GetCurrentPosition(d.get_channel())) -
                          FSOUND_Record_GetPosition()});
      loudest = std::max(loudest, d.get_level());
      console_sleep_ms(5);
      ++steps;
    }
    meter = out.text();
  }
  std::map<int, int> late_steps;  // rate -> steps, in the last 3 s
  std::vector<int> late_distances;
  for (const step_seen &step : seen) {
    if (step.at < seen.back().at - std::chrono::seconds(3)) continue;
    late_steps[step.rate]++;
    if (step.distance < 0) late_distances.push_back(-step.distance);
  }
  using ms = std::chrono::milliseconds;
  std::printf("first recorded data after %lld ms; base rate first set %lld ms into playback\n",
              static_cast<long long>(std::chrono::duration_cast<ms>(first_data).count()),
              static_cast<long long>(std::chrono::duration_cast<ms>(settled).count()));
  std::sort(late_distances.begin(), late_distances.end());
  if (!late_distances.empty())
    std::printf("last 3 s: playback behind by %.1f ms (median), steps at 43100/44100/45100 Hz: "
                "%d/%d/%d\n",
                late_distances[late_distances.size() / 2] / 44.1, late_steps[43100],
                late_steps[44100], late_steps[45100]);
  // Playback trails the recording. On a quiet machine the correction holds
  // it 20 to 40 ms behind; when the test shares the
  // CPU with heavy work the lag can grow past 100 ms, which a 1000 Hz nudge
  // takes back at only 23 ms a second. So the lag is checked for the right
  // reaction, not for a figure.
  int late_total = 0;
  for (const auto &rate_steps : late_steps) late_total += rate_steps.second;
  ASSERT_GT(static_cast<int>(late_distances.size()), late_total / 2)
      << "playback does not trail the recording";
  const double median_ms = late_distances[late_distances.size() / 2] / 44.1;
  EXPECT_LT(median_ms, 1000.0);
  auto most_common_rate = [&] {
    int best = 0;
    for (const auto &rate_steps : late_steps)
      if (best == 0 || rate_steps.second > late_steps[best]) best = rate_steps.first;
    return best;
  };
  if (median_ms > 50.0) {
    EXPECT_EQ(most_common_rate(), 45100) << "far behind, yet not speeding up";
  }
  if (median_ms < 10.0) {
    EXPECT_EQ(most_common_rate(), 43100) << "too close, yet not slowing down";
  }
  // Only the three rates, and playback did come into the 20-40 ms window.
  for (int rate : rates) EXPECT_TRUE(rate == 43100 || rate == 44100 || rate == 45100) << rate;
  EXPECT_TRUE(rates.count(44100)) << "playback never settled 20 to 40 ms behind";
  EXPECT_GT(loudest, 3.0f);  // a half-scale tone, not silence
  int peak = 1;
  for (int bin = 1; bin < 64; ++bin)
    if (d.get_spectrum(bin) > d.get_spectrum(peak)) peak = bin;
  EXPECT_NEAR(peak, 23, 1);  // 1000 Hz at 43.07 Hz per band
  EXPECT_EQ(std::count(meter.begin(), meter.end(), '\r'), steps);
  EXPECT_EQ(meter.find('\n'), std::string::npos);
  ASSERT_GT(meter.size(), 40u);
  EXPECT_TRUE(is_loud_meter_line(meter.substr(meter.rfind('\r', meter.size() - 2) + 1)))
      << meter.substr(meter.size() - 40);

  {
    keys_on_stdin keys("q");
    d.stop_capture();
  }
  // Stopped and closed: the library no longer runs a recording or channel.
  EXPECT_EQ(FSOUND_Record_GetPosition(), -1);
  EXPECT_FALSE(FSOUND_SetFrequency(d.get_channel(), 44100));
  std::remove(tone.c_str());
}

// Output type 3 in the menu: the layer's NoSound output mixes on its own
// clock and records silence from its one input; no server is involved.
TEST(capture_on_nosound, channel_whole_life_in_silence) {
  c_driver d;
  std::string text;
  {
    keys_on_stdin keys("31");
    captured_stdout out;
    exit_fails must_return;
    d.init_sound();
    text = out.text();
  }
  EXPECT_NE(text.find("NoSound Driver list\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Error!"), std::string::npos) << text;
  {
    keys_on_stdin keys("1");
    captured_stdout out;
    exit_fails must_return;
    d.choose_record_driver();
    text = out.text();
  }
  EXPECT_NE(text.find("NoSound Recording device driver list\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FSOUND Output Method : FSOUND_OUTPUT_NOSOUND\n"), std::string::npos);
  ASSERT_NE(d.sample, nullptr);

  std::string meter;
  std::set<int> rates;
  {
    captured_stdout out;
    d.set_record_driver();
    d.start_capture();
    for (int step = 0; step < 100; ++step) {
      d.correct_latency();
      d.update_level(d.get_channel());
      d.print_vu();
      rates.insert(FSOUND_GetFrequency(d.get_channel()));
      console_sleep_ms(5);
    }
    meter = out.text();
  }
  std::string silent;
  for (int step = 0; step < 100; ++step) silent += "0  VU:               \r";
  EXPECT_EQ(meter, silent);  // no error report, and silence meters as 0
  for (int rate : rates) EXPECT_TRUE(rate == 43100 || rate == 44100 || rate == 45100) << rate;
  for (int bin = 0; bin < 64; ++bin) EXPECT_EQ(d.get_spectrum(bin), 0.0f) << bin;

  {
    keys_on_stdin keys("");  // end of input lets the channel stop
    d.stop_capture();
  }
  EXPECT_EQ(FSOUND_Record_GetPosition(), -1);
}

}  // namespace
