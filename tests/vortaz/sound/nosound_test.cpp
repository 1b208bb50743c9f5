// NoSound: no device, but its own thread mixes in real time, so cursors,
// levels and the spectrum move as they would with a sound card.
#include "fsound.h"
#include "fsound_testing.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using std::chrono::steady_clock;

template <typename P>
bool wait_for(P done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto deadline = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(nosound, ListsOneDriverEachWay) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND));
  ASSERT_EQ(FSOUND_GetNumDrivers(), 1);
  EXPECT_STREQ(FSOUND_GetDriverName(0), "NoSound output");
  ASSERT_EQ(FSOUND_Record_GetNumDrivers(), 1);
  EXPECT_STREQ(FSOUND_Record_GetDriverName(0), "NoSound input (silence)");
}

TEST(nosound, CursorsMoveWithTheClockWhileTheMainThreadReads) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  ASSERT_TRUE(FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1));
  FSOUND_SAMPLE *capture = FSOUND_Sample_Alloc(-2, 220500, 80, 44100, 255, 128, 255);
  FSOUND_SAMPLE *tone = FSOUND_Sample_Alloc(-2, 44100, 80, 44100, 255, 128, 255);
  const std::vector<int16_t> sine = stereo_sine(1000, 32767, 44100);
  ASSERT_TRUE(fsound::sample_write(tone, 0, sine.data(), 44100));
  ASSERT_TRUE(FSOUND_Sample_SetMode(capture, FSOUND_LOOP_NORMAL));
  ASSERT_TRUE(FSOUND_Sample_SetMode(tone, FSOUND_LOOP_NORMAL));

  ASSERT_TRUE(FSOUND_Record_StartSample(capture, 1));
  ASSERT_TRUE(wait_for([] { return FSOUND_Record_GetPosition() > 0; }));
  int play = FSOUND_PlaySound(FSOUND_FREE, capture);
  int loud = FSOUND_PlaySound(FSOUND_FREE, tone);
  ASSERT_GE(play, 0);
  ASSERT_GE(loud, 0);

  // Over a stretch of wall time the mixer keeps pace with the clock: its
  // frame count and the cursors grow like it, as a ratio to the time.
  auto t0 = steady_clock::now();
  uint64_t mixed0 = fsound::frames_mixed();
  unsigned play0 = FSOUND_GetCurrentPosition(play);
  int rec0 = FSOUND_Record_GetPosition();
  float *sp = nullptr;
  int peak = -1;
  float l = 0, r = 0;
  // Read everything the main thread reads per frame, for a while.
  while (steady_clock::now() - t0 < std::chrono::milliseconds(500)) {
    sp = FSOUND_DSP_GetSpectrum();
    ASSERT_NE(sp, nullptr);
    peak = 0;
    for (int i = 1; i < FSOUND_SPECTRUM_SIZE; ++i)
      if (sp[i] > sp[peak]) peak = i;
    FSOUND_GetCurrentLevels(loud, &l, &r);
    FSOUND_SetFrequency(play, 45100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double wall = std::chrono::duration<double>(steady_clock::now() - t0).count();
  double mixed = static_cast<double>(fsound::frames_mixed() - mixed0) / 44100;
  double recorded = (FSOUND_Record_GetPosition() - rec0) / 44100.0;
  double played = (FSOUND_GetCurrentPosition(play) - play0) / 45100.0;
  EXPECT_NEAR(mixed / wall, 1.0, 0.2);
  EXPECT_NEAR(recorded / wall, 1.0, 0.2);
  EXPECT_NEAR(played / wall, 1.0, 0.2);
  EXPECT_EQ(peak, 23) << "1 kHz";
  EXPECT_GT(l, 0.9f);
  EXPECT_GT(r, 0.9f);
  FSOUND_Close();
  EXPECT_EQ(FSOUND_DSP_GetSpectrum(), nullptr);
}

TEST(nosound, CloseStopsTheMixerThreadEveryTime) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND));
  for (int run = 0; run < 5; ++run) {
    ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
    FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(-2, 4410, 80, 44100, 255, 128, 255);
    ASSERT_TRUE(FSOUND_Record_StartSample(s, 1));
    ASSERT_GE(FSOUND_PlaySound(FSOUND_FREE, s), 0);
    ASSERT_TRUE(wait_for([] { return fsound::frames_mixed() > 441; }));
    FSOUND_Close();
    EXPECT_EQ(fsound::frames_mixed(), 0u);
  }
}

}  // namespace
