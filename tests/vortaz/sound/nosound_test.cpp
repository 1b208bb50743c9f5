// NoSound: no device, but its own thread mixes in real time, so cursors,
// levels and the spectrum move as they would with a sound card.
#include "backends/backend.h"
#include "core/mixer.h"
#include "fsound.h"
#include "fsound_testing.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <memory>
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

// The device's frames (mixed, or passed over by a mixer that fell behind),
// playback and record cursors read together: retried until no block was
// mixed in between (a recording may be one block ahead, as each block is
// recorded before it is mixed).
struct cursors {
  uint64_t mixed = 0;
  unsigned played = 0;
  int recorded = 0;
};
uint64_t device_frames() { return fsound::frames_mixed() + fsound::frames_skipped(); }
cursors read_cursors(int channel) {
  cursors c;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    c.mixed = device_frames();
    c.played = FSOUND_GetCurrentPosition(channel);
    c.recorded = FSOUND_Record_GetPosition();
    if (device_frames() == c.mixed) break;
  }
  return c;
}

TEST(nosound, CursorsMoveWithTheMixerWhileTheMainThreadReads) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND));
  const auto opened = steady_clock::now();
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
  ASSERT_TRUE(FSOUND_SetFrequency(play, 45100));

  // While the main thread reads everything it reads per frame, the mixer
  // mixes on its own thread; half a second of mix is waited for (bounded at
  // 30 s only against a mixer that stopped). The cursors move with the
  // mixed frames, whatever the machine's speed: the recording by as many,
  // the playback at 45100 Hz by up to 45100/44100 as many, and no less than
  // the recording, which it may catch up with and then wait at.
  const cursors from = read_cursors(play);
  float *sp = nullptr;
  int peak = -1;
  float l = 0, r = 0;
  const bool mixed_enough = wait_for(
      [&] {
        sp = FSOUND_DSP_GetSpectrum();
        if (!sp) return true;
        peak = 0;
        for (int i = 1; i < FSOUND_SPECTRUM_SIZE; ++i)
          if (sp[i] > sp[peak]) peak = i;
        FSOUND_GetCurrentLevels(loud, &l, &r);
        return device_frames() - from.mixed >= 22050;
      },
      std::chrono::milliseconds(30000));
  ASSERT_NE(sp, nullptr);
  ASSERT_TRUE(mixed_enough);
  const cursors to = read_cursors(play);
  const double wall = std::chrono::duration<double>(steady_clock::now() - opened).count();
  const double mixed = static_cast<double>(to.mixed - from.mixed);
  const double block = fsound::block_frames;
  EXPECT_NEAR(to.recorded - from.recorded, mixed, 2 * block);
  EXPECT_LE(to.played - from.played, mixed * 45100 / 44100 + 2 * block);
  EXPECT_GE(to.played - from.played + 2 * block,
            std::min<double>(mixed, to.recorded - from.recorded));
  // Against absolute deadlines, never ahead of the clock: a mixer that ran
  // as fast as it could would be far ahead.
  EXPECT_LE(static_cast<double>(to.mixed), wall * 44100 + block);
  EXPECT_EQ(peak, 23) << "1 kHz";
  EXPECT_GT(l, 0.9f);
  EXPECT_GT(r, 0.9f);
  FSOUND_Close();
  EXPECT_EQ(FSOUND_DSP_GetSpectrum(), nullptr);
}

// A mixer slower than real time (4096 channels, in a sanitizer build or
// on loaded cores) drops what it could not mix, as a device playing at its
// own rate would, and lets the program's calls in after each block: the
// device's frames keep up with the wall clock, and 4096 calls get through
// within a bound that only a starved program's thread misses.
TEST(nosound, ASlowMixerDropsAndNeverHoldsTheProgramsCallsOff) {
  constexpr int channels = 4096;
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND));
  ASSERT_TRUE(FSOUND_Init(44100, channels, 0));
  FSOUND_SAMPLE *tone = FSOUND_Sample_Alloc(-2, 44100, 80, 44100, 255, 128, 255);
  const std::vector<int16_t> sine = stereo_sine(1000, 32767, 44100);
  ASSERT_TRUE(fsound::sample_write(tone, 0, sine.data(), 44100));
  ASSERT_TRUE(FSOUND_Sample_SetMode(tone, FSOUND_LOOP_NORMAL));
  auto start_all = [&](bool on_free) {
    const auto start = steady_clock::now();
    int started = 0;
    while (started < channels && steady_clock::now() - start < std::chrono::seconds(30))
      if (FSOUND_PlaySound(on_free ? FSOUND_FREE : started, tone) >= 0) ++started;
    return started;
  };
  ASSERT_EQ(start_all(true), channels) << "in 30 s";
  // The device plays on at its own rate: over 2 s, at least 1 s of its
  // frames, mixed or dropped, however slow the mixer.
  const uint64_t from = device_frames();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_GE(device_frames() - from, 44100u);
  EXPECT_EQ(start_all(false), channels) << "restarted in 30 s";
  FSOUND_Close();
}

// The backend's contract (backend.h): once stop_record() has returned,
// nothing of the backend refers to the recording: it holds no reference,
// and the recording stays where it stopped while the core still holds it.
TEST(nosound, StopRecordLetsGoOfTheRecording) {
  auto backend = fsound::make_nosound_backend();
  fsound::c_core core(4);
  ASSERT_EQ(backend->open({"NoSound output", ""}, core), fsound::result::ok);
  for (int run = 0; run < 20; ++run) {
    auto rec = std::make_shared<fsound::c_recording>(
        std::make_shared<fsound::c_sample>(44100, fsound::sample_format{}), fsound::loop_mode::forward);
    core.attach(rec);
    ASSERT_EQ(backend->start_record(rec, {"NoSound input (silence)", ""}), fsound::result::ok);
    const int from = rec->cursor();
    ASSERT_TRUE(wait_for([&] { return rec->cursor() != from; }));
    backend->stop_record(rec);
    const int stopped = rec->cursor();
    EXPECT_EQ(rec.use_count(), 2) << "the test's and the core's, run " << run;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(rec->cursor(), stopped) << "recorded into after stop_record, run " << run;
    core.detach(rec);
  }
  backend->close();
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
