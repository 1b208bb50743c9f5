// The sound layer on a real, private PulseAudio server: device lists,
// play-through with the capture channel's rate correction, and the server
// going away under a running sound system.
#include "play_through.h"
#include "private_pulse.h"
#include "test_signal.h"

#include "fsound.h"
#include "fsound_testing.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using sound_server = private_pulse_test;

std::vector<std::string> names(int count, const char *(*name)(int)) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(name(i) ? name(i) : "(null)");
  return out;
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

TEST_F(sound_server, PlaysThroughWithTheRateCorrection) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND));
  int playback = play_through::find_driver(FSOUND_GetNumDrivers(),
                                           FSOUND_GetDriverName, "Playback");
  ASSERT_GE(playback, 0);
  ASSERT_TRUE(FSOUND_SetDriver(playback));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  ASSERT_TRUE(FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1));

  auto res = play_through::run(pulse().dir(), 3.0);
  ASSERT_TRUE(res.started) << res.failure;
  ASSERT_GE(res.settle_seconds, 0) << res.failure;
  ASSERT_GE(res.delays_ms.size(), 4u) << "clicks heard back";
  auto d = res.delays_ms;
  std::sort(d.begin(), d.end());
  double median = d[d.size() / 2];
  EXPECT_GE(median, 5.0);
  EXPECT_LE(median, 100.0);
  // Once settled the playback stays behind the recording, within reach of
  // the 20..40 ms band (a recording fragment of 10 ms either side).
  ASSERT_FALSE(res.distances.empty());
  auto dist = res.distances;
  std::sort(dist.begin(), dist.end());
  int mid = dist[dist.size() / 2];
  EXPECT_LT(mid, 0);
  EXPECT_GT(mid, -1764 - 882);
  // The playback cursor is the frame being heard, so the distance that the
  // correction steers is the delay heard, within a few milliseconds (the
  // recording's 5 ms pieces); a cursor at the mixer would leave out the
  // device's buffer, some 25 ms.
  EXPECT_NEAR(median, -mid / 44.1, 15.0);
  // Nothing is heard from a loop ago: it would come half a click period
  // (238 ms) off.
  EXPECT_LT(d.back(), 150.0);
  FSOUND_Close();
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
  // The server pulls the mix at its own pace; give it up to 5 s.
  float l = 0, r = 0;
  int peak = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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

  pulse().stop();
  // The layer notices within a bounded time; until then calls still work.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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

}  // namespace
