// The sound layer on a real, private PulseAudio server: device lists,
// play-through with the capture channel's rate correction, and the server
// going away or stopping under a running sound system.
#include "c_driver.h"
#include "console_redirect.h"
#include "play_through.h"
#include "private_pulse.h"
#include "test_signal.h"

#include "fsound.h"
#include "fsound_testing.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A test that stops early leaves no sound system running into the next.
class sound_server : public private_pulse_test {
 protected:
  void TearDown() override {
    FSOUND_Close();
    private_pulse_test::TearDown();
  }
};

// Whether every thread of the process is in the stopped state ("T" in its
// /proc stat line, after the parenthesised command name).
bool all_threads_stopped(int pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR *dir = opendir(tasks.c_str());
  if (!dir) return false;
  bool stopped = true, any = false;
  while (dirent *e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t paren = line.rfind(')');
    // A thread that ended meanwhile has no stat line left.
    if (paren == std::string::npos || paren + 2 >= line.size()) continue;
    any = true;
    stopped = stopped && line[paren + 2] == 'T';
  }
  closedir(dir);
  return any && stopped;
}

std::vector<std::string> names(int count, const char *(*name)(int)) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(name(i) ? name(i) : "(null)");
  return out;
}

// The devices the layer's streams are on, by the server's device names:
// its playback stream's sink, or its recordings' sources.
std::vector<std::string> devices_of_streams(const private_pulse &server, bool playback) {
  const std::string kind = playback ? "sink" : "source";
  std::map<std::string, std::string> name_of;
  std::istringstream devices(server.output("pactl list short " + kind + "s"));
  for (std::string line; std::getline(devices, line);) {
    std::istringstream fields(line);
    std::string index, name;
    if (fields >> index >> name) name_of[index] = name;
  }
  const std::string head = playback ? "Sink Input #" : "Source Output #";
  const std::string device_field = playback ? "\tSink: " : "\tSource: ";
  const std::string media = playback ? "media.name = \"vortaz playback\""
                                     : "media.name = \"vortaz recording\"";
  std::vector<std::string> out;
  std::string device;
  bool ours = false;
  auto end_stream = [&] {
    if (ours) out.push_back(name_of.count(device) ? name_of[device] : "#" + device);
    ours = false;
  };
  std::istringstream streams(server.output("pactl list " + kind + (playback ? "-inputs" : "-outputs")));
  for (std::string line; std::getline(streams, line);) {
    if (line.compare(0, head.size(), head) == 0) end_stream();
    else if (line.compare(0, device_field.size(), device_field) == 0)
      device = line.substr(device_field.size());
    else if (line.find(media) != std::string::npos) ours = true;
  }
  end_stream();
  return out;
}

// The module index of a null sink, for pactl unload-module.
std::string module_of_sink(const private_pulse &server, const std::string &sink) {
  std::istringstream modules(server.output("pactl list short modules"));
  for (std::string line; std::getline(modules, line);) {
    if (line.find("module-null-sink") == std::string::npos) continue;
    if (line.find("sink_name=" + sink + " ") == std::string::npos &&
        line.find("sink_name=" + sink + "\t") == std::string::npos)
      continue;
    return line.substr(0, line.find('\t'));
  }
  return "";
}

// How many lines of `text` start with `head` and go on after it.
int lines_starting(const std::string &text, const std::string &head) {
  std::istringstream lines(text);
  int n = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.size() > head.size() && line.compare(0, head.size(), head) == 0) ++n;
  return n;
}

// Waits for cond, checked every 5 ms, at most `seconds`.
template <typename F>
bool eventually(F cond, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(sound_server, ListsSinksAndSourcesDefaultFirst) {
  for (int output : {FSOUND_OUTPUT_DSOUND, FSOUND_OUTPUT_WINMM}) {
    ASSERT_TRUE(FSOUND_SetOutput(output));
    EXPECT_EQ(names(FSOUND_GetNumDrivers(), FSOUND_GetDriverName),
              (std::vector<std::string>{"Tune", "Playback"}));
    EXPECT_EQ(names(FSOUND_Record_GetNumDrivers(), FSOUND_Record_GetDriverName),
              (std::vector<std::string>{"Monitor of Tune", "Monitor of Playback"}));
  }
  ASSERT_TRUE(FSOUND_SetDriver(1));
  ASSERT_TRUE(FSOUND_SetMixer(FSOUND_MIXER_QUALITY_AUTODETECT));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  EXPECT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_WINMM);
  EXPECT_EQ(FSOUND_GetDriver(), 1);
  EXPECT_STREQ(FSOUND_GetDriverName(FSOUND_GetDriver()), "Playback");
  EXPECT_EQ(FSOUND_GetMixer(), FSOUND_MIXER_QUALITY_FPU);
  EXPECT_STREQ(FSOUND_Record_GetDriverName(FSOUND_Record_GetDriver()), "Monitor of Tune");
  FSOUND_Close();
}

// The capture channel's own correction (c_driver::correct_latency) on the
// real layer's cursors: it brings the playback into the 20..40 ms band, and
// when the playback has fallen far behind it speeds up until it is back,
// the playback never ahead of the recording. Each wait is bounded at ten
// times or more what it takes on a loaded machine, only to catch a
// correction that never gets there; how far behind the playback settles is
// a figure of fsound_latency_bench.
TEST_F(sound_server, CaptureChannelWinsBackALagAndHoldsThePlaybackBehind) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND));
  const int playback = play_through::find_driver(FSOUND_GetNumDrivers(),
                                                 FSOUND_GetDriverName, "Playback");
  ASSERT_GE(playback, 0);
  ASSERT_TRUE(FSOUND_SetDriver(playback));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  ASSERT_TRUE(FSOUND_Record_SetDriver(play_through::find_driver(
      FSOUND_Record_GetNumDrivers(), FSOUND_Record_GetDriverName, "Monitor of Tune")));
  c_driver d;
  // 90 s: no cursor wraps while the test runs.
  const int length = 90 * 44100;
  d.sample = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, length, 80, 44100, 255, 128, 255);
  ASSERT_NE(d.sample, nullptr);
  d.start_capture();
  const int ch = d.get_channel();
  ASSERT_GE(ch, 0);
  ASSERT_EQ(d.frequency, 44100);

  auto distance = [&] {
    return static_cast<int>(FSOUND_GetCurrentPosition(ch)) - FSOUND_Record_GetPosition();
  };
  int most_ahead = -length;
  std::set<int> rates;
  // Runs the channel's per-frame correction until `done`, for at most
  // `seconds`.
  auto correct_until = [&](auto done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      d.correct_latency();
      const int hz = FSOUND_GetFrequency(ch);
      rates.insert(hz);
      most_ahead = std::max(most_ahead, distance());
      if (done(hz)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  auto at_base = [](int hz) { return hz == 44100; };
  ASSERT_TRUE(correct_until(at_base, 30)) << "never settled in the band";

  // Played at half the rate for a while, the playback falls behind by four
  // times the band's far edge.
  ASSERT_TRUE(FSOUND_SetFrequency(ch, 22050));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (distance() > -4 * 1764 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_LE(distance(), -4 * 1764) << "the playback did not fall behind";
  rates.clear();
  const auto lagging = std::chrono::steady_clock::now();
  ASSERT_TRUE(correct_until(at_base, 60)) << "never won the lag back";
  std::printf("won back %.0f ms in %.1f s\n", 4 * 1764 / 44.1 - 40,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - lagging).count());
  // Only faster while behind (22050 until the first call that sees both
  // cursors move on): the slower rate would be the wrong way.
  EXPECT_TRUE(rates.count(45100));
  rates.erase(22050);
  EXPECT_EQ(rates, (std::set<int>{45100, 44100}));
  EXPECT_LE(most_ahead, 0) << "playback ahead of the recording";
  {
    keys_on_stdin keys("");
    d.stop_capture();
  }
}

TEST_F(sound_server, LevelsAndSpectrumFollowWhatPlays) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  ASSERT_TRUE(FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1));
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 44100, 80, 44100, 255, 128, 255);
  const std::vector<int16_t> sine = stereo_sine(1000, 32767, 44100);
  ASSERT_TRUE(fsound::sample_write(s, 0, sine.data(), 44100));
  ASSERT_TRUE(FSOUND_Sample_SetMode(s, FSOUND_LOOP_NORMAL));
  int ch = FSOUND_PlaySound(FSOUND_FREE, s);
  ASSERT_GE(ch, 0);
  // The server pulls the mix at its own pace, within a second even on a
  // loaded machine; the bound of 30 s only catches a mix that never comes.
  float l = 0, r = 0;
  int peak = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    FSOUND_GetCurrentLevels(ch, &l, &r);
    float *sp = FSOUND_DSP_GetSpectrum();
    ASSERT_NE(sp, nullptr);
    peak = static_cast<int>(std::max_element(sp, sp + FSOUND_SPECTRUM_SIZE) - sp);
    if (l > 0.9f && r > 0.9f && peak == 23) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(l, 0.9f);
  EXPECT_GT(r, 0.9f);
  EXPECT_EQ(peak, 23);
  EXPECT_GT(FSOUND_GetCurrentPosition(ch), 0u);
  FSOUND_Close();
}

TEST_F(sound_server, ServerGoingAwayMakesCallsFailWithoutBlocking) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 220500, 80, 44100, 255, 128, 255);
  ASSERT_TRUE(FSOUND_Record_StartSample(s, 1));
  int ch = FSOUND_PlaySound(FSOUND_FREE, s);
  ASSERT_GE(ch, 0);

  captured_stderr err;
  pulse().stop();
  // The layer notices within a bounded time; until then calls still work.
  // It takes milliseconds; the bound of 30 s only catches a layer that never
  // notices.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (FSOUND_Record_GetPosition() >= 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(FSOUND_Record_GetPosition(), -1);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_RECORD);
  float l = 1, r = 1;
  EXPECT_FALSE(FSOUND_GetCurrentLevels(ch, &l, &r));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INIT);
  EXPECT_EQ(FSOUND_GetCurrentPosition(ch), 0u);
  EXPECT_FALSE(FSOUND_SetFrequency(ch, 45100));
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, s), -1);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_PLAY);
  EXPECT_FALSE(FSOUND_Record_StartSample(s, 1));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_RECORD);
  EXPECT_EQ(FSOUND_DSP_GetSpectrum(), nullptr);
  // Releasing still works, and closing does not wait for the server.
  EXPECT_TRUE(FSOUND_StopSound(ch));
  EXPECT_TRUE(FSOUND_Record_Stop());
  FSOUND_Sample_Free(s);
  FSOUND_Close();
  EXPECT_FALSE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INIT);
  // Each device says once why it failed, in the server's words, and so
  // does the server that is no longer there.
  const std::string text = err.text();
  EXPECT_EQ(lines_starting(text, "fsound: playback on \"Tune\" (tune) failed: "), 1) << text;
  EXPECT_EQ(lines_starting(text, "fsound: recording from \"Monitor of Tune\" (tune.monitor) failed: "), 1)
      << text;
  EXPECT_EQ(lines_starting(text, "fsound: sound server unix:" + pulse().dir()), 1) << text;
  EXPECT_NE(text.find(" failed: Connection refused (connection failed)\n"), std::string::npos) << text;
}

// A server that takes connections but never answers (stopped, not gone):
// every wait for it is bounded, so the calls fail instead of hanging.
TEST_F(sound_server, UnresponsiveServerFailsInsteadOfHanging) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 220500, 80, 44100, 255, 128, 255);
  ASSERT_FALSE(pulse().server_pids().empty());
  pulse().signal_server(SIGSTOP);
  // Woken again whichever check fails, so the fixture stops it at once
  // rather than after its wait for a stopped daemon runs out.
  struct resume {
    private_pulse &server;
    ~resume() { server.signal_server(SIGCONT); }
  } resume_daemon{pulse()};
  // kill() returns before the server has stopped: each of its threads stops
  // only when it next runs, and on a busy machine the one that took the
  // signal may wait for a core while another goes on answering. Bounded
  // generously, only against a server that never stops.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto all_stopped = [&] {
    for (int pid : pulse().server_pids())
      if (!all_threads_stopped(pid)) return false;
    return true;
  };
  while (!all_stopped() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(all_stopped()) << "the server did not stop";
  EXPECT_FALSE(FSOUND_Record_StartSample(s, 1));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_RECORD);
  EXPECT_EQ(FSOUND_Record_GetPosition(), -1);
  FSOUND_Sample_Free(s);
  FSOUND_Close();

  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_WINMM)); // a fresh look at the lists
  EXPECT_EQ(FSOUND_GetNumDrivers(), 0);
  EXPECT_FALSE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INIT);
}

// Play-through from "Monitor of Tune" to "Playback", then one of the two
// devices goes away. A stream that the server moved elsewhere would put
// the playback into the recorded sink, or the recording onto the played
// one: the program would hear itself. It stays where the user put it, so
// it fails, through the calls' usual errors, and the server's reason goes
// to standard error in one line that names the device.
struct removal_case {
  const char *sink;        // the null sink unloaded
  bool playback_fails;     // else the recording fails
  const char *line;        // how the line on standard error starts; a reason follows
};

void PrintTo(const removal_case &c, std::ostream *os) { *os << "sink " << c.sink; }

class device_removal : public sound_server,
                       public ::testing::WithParamInterface<removal_case> {};

TEST_P(device_removal, StreamFailsAndStaysOffTheOtherDevice) {
  const removal_case &c = GetParam();
  ASSERT_TRUE(play_through::init_on_playback(FSOUND_INIT_ACCURATEVULEVELS));
  ASSERT_TRUE(FSOUND_Record_SetDriver(play_through::find_driver(
      FSOUND_Record_GetNumDrivers(), FSOUND_Record_GetDriverName, "Monitor of Tune")));
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 220500, 80, 44100, 255, 128, 255);
  ASSERT_TRUE(FSOUND_Record_StartSample(s, 1));
  const int ch = FSOUND_PlaySound(FSOUND_FREE, s);
  ASSERT_GE(ch, 0);
  // Up to 2 s on an idle null sink; the bound only catches no data at all.
  ASSERT_TRUE(eventually([] { return FSOUND_Record_GetPosition() > 0; }, 30));
  ASSERT_EQ(devices_of_streams(pulse(), true), (std::vector<std::string>{"playback"}));
  ASSERT_EQ(devices_of_streams(pulse(), false), (std::vector<std::string>{"tune.monitor"}));
  const std::string module = module_of_sink(pulse(), c.sink);
  ASSERT_FALSE(module.empty()) << c.sink;

  captured_stderr err;
  pulse().output("pactl unload-module " + module);
  float l = 0, r = 0;
  // The server tells within milliseconds; the bound only catches a layer
  // that never fails.
  if (c.playback_fails) {
    EXPECT_TRUE(eventually([&] { return !FSOUND_GetCurrentLevels(ch, &l, &r); }, 30));
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INIT);
    EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, s), -1);
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_PLAY);
  } else {
    EXPECT_TRUE(eventually([] { return FSOUND_Record_GetPosition() == -1; }, 30));
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_RECORD);
    EXPECT_TRUE(FSOUND_GetCurrentLevels(ch, &l, &r));
  }
  // A server that moves streams does so at once; give it the time anyway.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(devices_of_streams(pulse(), true),
            c.playback_fails ? std::vector<std::string>{} : std::vector<std::string>{"playback"});
  EXPECT_EQ(devices_of_streams(pulse(), false),
            c.playback_fails ? std::vector<std::string>{"tune.monitor"} : std::vector<std::string>{});
  // One line, the device and then the server's reason.
  const std::string text = err.text();
  const std::string head = std::string(c.line) + ": ";
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
  EXPECT_GT(text.size(), head.size() + 1) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  FSOUND_StopSound(ch);
  FSOUND_Record_Stop();
  FSOUND_Sample_Free(s);
  FSOUND_Close();
}

INSTANTIATE_TEST_SUITE_P(
    sound_server, device_removal,
    ::testing::Values(
        removal_case{"playback", true, "fsound: playback on \"Playback\" (playback) failed"},
        removal_case{"tune", false,
                     "fsound: recording from \"Monitor of Tune\" (tune.monitor) failed"}),
    [](const ::testing::TestParamInfo<removal_case> &info) {
      return std::string(info.param.playback_fails ? "Playback" : "Recording") + "Removed";
    });

// The server's two sinks and their monitors, listed default first.
void list_tune_and_playback() {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND));
  ASSERT_EQ(names(FSOUND_GetNumDrivers(), FSOUND_GetDriverName),
            (std::vector<std::string>{"Tune", "Playback"}));
  ASSERT_EQ(names(FSOUND_Record_GetNumDrivers(), FSOUND_Record_GetDriverName),
            (std::vector<std::string>{"Monitor of Tune", "Monitor of Playback"}));
}

// The device the user chose from a list is the one opened, even when the
// server's default (which the lists put first) changes in between.
TEST_F(sound_server, ChosenDevicesAreOpenedWhenTheDefaultChangesAfterTheListing) {
  ASSERT_NO_FATAL_FAILURE(list_tune_and_playback());
  ASSERT_TRUE(FSOUND_SetDriver(1));
  ASSERT_TRUE(FSOUND_Record_SetDriver(1));
  pulse().output("pactl set-default-sink playback && pactl set-default-source playback.monitor");
  ASSERT_TRUE(eventually(
      [&] { return pulse().output("pactl get-default-source") == "playback.monitor\n"; }, 10));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  EXPECT_EQ(devices_of_streams(pulse(), true), (std::vector<std::string>{"playback"}));
  EXPECT_STREQ(FSOUND_GetDriverName(FSOUND_GetDriver()), "Playback");
  EXPECT_STREQ(FSOUND_Record_GetDriverName(FSOUND_Record_GetDriver()), "Monitor of Playback");
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 44100, 80, 44100, 255, 128, 255);
  ASSERT_TRUE(FSOUND_Record_StartSample(s, 1));
  EXPECT_EQ(devices_of_streams(pulse(), false),
            (std::vector<std::string>{"playback.monitor"}));
  FSOUND_Record_Stop();
  FSOUND_Sample_Free(s);
  FSOUND_Close();
}

// Devices that go away between the listing and their opening: nothing is
// opened in their place, and the server's reason names each on standard
// error.
TEST_F(sound_server, DevicesGoneBeforeTheyOpenFailAndSayWhy) {
  ASSERT_NO_FATAL_FAILURE(list_tune_and_playback());
  ASSERT_TRUE(FSOUND_SetDriver(1));
  ASSERT_TRUE(FSOUND_Record_SetDriver(0));
  auto unload = [&](const std::string &sink) {
    const std::string module = module_of_sink(pulse(), sink);
    ASSERT_FALSE(module.empty()) << sink;
    pulse().output("pactl unload-module " + module);
  };
  unload("tune");
  {
    captured_stderr err;
    ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
    FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 44100, 80, 44100, 255, 128, 255);
    EXPECT_FALSE(FSOUND_Record_StartSample(s, 1));
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_RECORD);
    EXPECT_EQ(devices_of_streams(pulse(), false), std::vector<std::string>{});
    FSOUND_Sample_Free(s);
    FSOUND_Close();
    const std::string text = err.text();
    EXPECT_EQ(lines_starting(text, "fsound: recording from \"Monitor of Tune\" (tune.monitor) failed: "), 1)
        << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  }
  unload("playback");
  captured_stderr err;
  EXPECT_FALSE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INIT);
  EXPECT_EQ(devices_of_streams(pulse(), true), std::vector<std::string>{});
  const std::string text = err.text();
  EXPECT_EQ(lines_starting(text, "fsound: playback on \"Playback\" (playback) failed: "), 1) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

// PipeWire at a forced graph quantum: a cycle too long for the 20..40 ms
// band is the server's setting, which only the user can change, so the
// layer says so once, on standard error; at a short cycle it says nothing.
struct quantum_case {
  int quantum;     // frames at the graph's 48000 Hz
  int told_lines;  // lines about the cycle
};

void PrintTo(const quantum_case &c, std::ostream *os) { *os << "quantum " << c.quantum; }

class forced_quantum : public sound_server,
                       public ::testing::WithParamInterface<quantum_case> {
 protected:
  // A PipeWire setting: on PulseAudio no server is started for nothing.
  void SetUp() override {
    if (private_pulse::chosen_server() != "pipewire") GTEST_SKIP() << "a PipeWire setting";
    sound_server::SetUp();
  }
};

TEST_P(forced_quantum, TooLongACycleIsToldOnce) {
  const quantum_case &c = GetParam();
  ASSERT_TRUE(pulse().force_quantum(c.quantum));
  captured_stderr err;
  ASSERT_TRUE(play_through::init_on_playback(FSOUND_INIT_ACCURATEVULEVELS));
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 44100, 80, 44100, 255, 128, 255);
  const std::vector<int16_t> sine = stereo_sine(1000, 16000, 44100);
  ASSERT_TRUE(fsound::sample_write(s, 0, sine.data(), 44100));
  ASSERT_TRUE(FSOUND_Sample_SetMode(s, FSOUND_LOOP_NORMAL));
  const int ch = FSOUND_PlaySound(FSOUND_FREE, s);
  ASSERT_GE(ch, 0);
  // The cycle shows after some 32 of them (under 1.5 s at the longest
  // quantum); the run goes on well past that, to catch a second line.
  const uint64_t enough = 4 * 44100;
  ASSERT_TRUE(eventually([&] { return fsound::frames_mixed() >= enough; }, 60));
  FSOUND_Close();
  const std::string text = err.text();
  EXPECT_EQ(lines_starting(text, "fsound: playback on \"Playback\" (playback): the server's graph cycle is "),
            c.told_lines)
      << text;
  EXPECT_EQ(text.find("past the 20-40 ms band") != std::string::npos, c.told_lines > 0) << text;
}

INSTANTIATE_TEST_SUITE_P(sound_server, forced_quantum,
                         ::testing::Values(quantum_case{256, 0}, quantum_case{1024, 1},
                                           quantum_case{2048, 1}),
                         [](const ::testing::TestParamInfo<quantum_case> &info) {
                           return "Quantum" + std::to_string(info.param.quantum);
                         });

// The client column of `pactl list short sink-inputs` or `source-outputs`
// ("index, device, client, driver, format"), one entry per stream.
std::vector<std::string> stream_clients(const std::string &command) {
  std::vector<std::string> clients;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return clients;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream fields(line);
    std::string index, device, client;
    if (fields >> index >> device >> client) clients.push_back(client);
  }
  pclose(p);
  return clients;
}

// Two recordings of one source started one after the other while the
// playback runs, as two capture channels do: each delivers, and the first
// goes on after the second started. On the server each recording is a
// client of its own: PipeWire's PulseAudio service sends a recording's
// data only while nothing else waits to go to its client, and on a busy
// machine a recording that shared it with the first and the playback
// waited there for seconds. The bounds of 30 s only catch a recording
// that never delivers.
TEST_F(sound_server, RecordingsOfOneSourceEachDeliverOnAClientOfTheirOwn) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND));
  ASSERT_TRUE(FSOUND_SetDriver(
      play_through::find_driver(FSOUND_GetNumDrivers(), FSOUND_GetDriverName, "Playback")));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  ASSERT_TRUE(FSOUND_Record_SetDriver(play_through::find_driver(
      FSOUND_Record_GetNumDrivers(), FSOUND_Record_GetDriverName, "Monitor of Tune")));
  FSOUND_SAMPLE *samples[2];
  for (FSOUND_SAMPLE *&s : samples) {
    s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 220500, 80, 44100, 255, 128, 255);
    ASSERT_NE(s, nullptr);
  }
  // Until the sample's recording cursor leaves `from`.
  auto moves_on = [](FSOUND_SAMPLE *s, int from) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fsound::record_position(s) == from && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fsound::record_position(s) > 0 && fsound::record_position(s) != from;
  };
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(FSOUND_Record_StartSample(samples[k], 1));
    ASSERT_TRUE(moves_on(samples[k], 0)) << "no data";
    EXPECT_GE(FSOUND_PlaySound(FSOUND_FREE, samples[k]), 0);
  }
  EXPECT_TRUE(moves_on(samples[0], fsound::record_position(samples[0])))
      << "the first recording stopped";

  const std::vector<std::string> recording =
      stream_clients(pulse().shell_prefix() + "pactl list short source-outputs");
  const std::vector<std::string> playing =
      stream_clients(pulse().shell_prefix() + "pactl list short sink-inputs");
  ASSERT_EQ(recording.size(), 2u);
  ASSERT_EQ(playing.size(), 1u);
  EXPECT_NE(recording[0], recording[1]);
  EXPECT_NE(recording[0], playing[0]);
  EXPECT_NE(recording[1], playing[0]);
  FSOUND_Close();
}

}  // namespace
