// The sound layer's core, exact: non-realtime output, advanced frame by
// frame, recording fed from the test's own data.
#include "core/mixer.h"
#include "fsound.h"
#include "fsound_testing.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr int capture_length = 220500;

class nonrealtime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND_NONREALTIME));
    ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  }
  void TearDown() override { FSOUND_Close(); }

  static FSOUND_SAMPLE *capture_sample(unsigned mode = FSOUND_16BITS | FSOUND_STEREO) {
    return FSOUND_Sample_Alloc(FSOUND_UNMANAGED, capture_length, mode, 44100, 255,
                               128, 255);
  }
  static int16_t at(const std::vector<uint8_t> &bytes, size_t frame, int side) {
    size_t i = 4 * frame + 2 * side;
    return static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
};

// A 16-bit stereo sample for the core's own tests.
std::shared_ptr<fsound::c_sample> stereo16(unsigned frames, int rate) {
  return std::make_shared<fsound::c_sample>(frames, fsound::sample_format{},
                                            fsound::sample_defaults{rate, 255, 128});
}

// Channel 0's cursor with nothing left in the device: the mixer's own.
unsigned mixed_to(fsound::c_core &core) {
  core.set_output_latency(0);
  return core.audible_position(0);
}

// A pattern that differs from frame to frame and between the two sides.
int16_t pattern(long i, int side) {
  int v = static_cast<int>(i % 30011) - 15000;
  return static_cast<int16_t>(side ? -v : v);
}

std::vector<int16_t> pattern_frames(long from, long count) {
  std::vector<int16_t> out;
  out.reserve(2 * count);
  for (long i = from; i < from + count; ++i) {
    out.push_back(pattern(i, 0));
    out.push_back(pattern(i, 1));
  }
  return out;
}

TEST_F(nonrealtime, LoopRecordingWrapsAtTheSampleEnd) {
  FSOUND_SAMPLE *s = capture_sample();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(FSOUND_Record_StartSample(s, 1));
  EXPECT_EQ(FSOUND_Record_GetPosition(), 0) << "no data yet";
  ASSERT_TRUE(FSOUND_Update());
  EXPECT_EQ(FSOUND_Record_GetPosition(), 0) << "an update without data";

  const long total = capture_length + 1000;
  auto in = pattern_frames(0, total);
  ASSERT_TRUE(fsound::nonrealtime_feed(in.data(), total));
  ASSERT_TRUE(fsound::nonrealtime_advance(441));
  EXPECT_EQ(FSOUND_Record_GetPosition(), 441);
  ASSERT_TRUE(fsound::nonrealtime_advance(capture_length - 441 - 1));
  EXPECT_EQ(FSOUND_Record_GetPosition(), capture_length - 1);
  ASSERT_TRUE(fsound::nonrealtime_advance(1));
  EXPECT_EQ(FSOUND_Record_GetPosition(), 0) << "wrapped to the start";
  ASSERT_TRUE(fsound::nonrealtime_advance(1000));
  EXPECT_EQ(FSOUND_Record_GetPosition(), 1000);

  auto bytes = fsound::sample_bytes(s);
  ASSERT_EQ(bytes.size(), 4u * capture_length);
  // The second pass overwrote the first 1000 frames; the rest is the first.
  for (long f : {0L, 1L, 999L}) {
    EXPECT_EQ(at(bytes, f, 0), pattern(capture_length + f, 0)) << f;
    EXPECT_EQ(at(bytes, f, 1), pattern(capture_length + f, 1)) << f;
  }
  for (long f : {1000L, 123456L, capture_length - 1L}) {
    EXPECT_EQ(at(bytes, f, 0), pattern(f, 0)) << f;
    EXPECT_EQ(at(bytes, f, 1), pattern(f, 1)) << f;
  }
}

TEST_F(nonrealtime, RecordingWithoutLoopStopsAtTheEnd) {
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 1000, 80, 44100, 255, 128, 255);
  ASSERT_TRUE(FSOUND_Record_StartSample(s, 0));
  auto in = pattern_frames(0, 1500);
  fsound::nonrealtime_feed(in.data(), 1500);
  fsound::nonrealtime_advance(1500);
  EXPECT_EQ(FSOUND_Record_GetPosition(), 1000);
  auto bytes = fsound::sample_bytes(s);
  EXPECT_EQ(at(bytes, 999, 0), pattern(999, 0));
  EXPECT_EQ(at(bytes, 0, 1), pattern(0, 1));
}

TEST_F(nonrealtime, RecordingRefersToTheOneStartedLast) {
  FSOUND_SAMPLE *a = capture_sample();
  FSOUND_SAMPLE *b = capture_sample();
  ASSERT_TRUE(FSOUND_Record_StartSample(a, 1));
  auto in = pattern_frames(0, 2000);
  fsound::nonrealtime_feed(in.data(), 1000);
  fsound::nonrealtime_advance(1000);
  ASSERT_TRUE(FSOUND_Record_SetDriver(0)) << "allowed while a recording runs";
  ASSERT_TRUE(FSOUND_Record_StartSample(b, 1));
  EXPECT_EQ(FSOUND_Record_GetPosition(), 0) << "b has no data yet";
  fsound::nonrealtime_feed(in.data(), 300);
  fsound::nonrealtime_advance(300);
  EXPECT_EQ(FSOUND_Record_GetPosition(), 300);
  ASSERT_TRUE(FSOUND_Record_Stop());
  EXPECT_EQ(FSOUND_Record_GetPosition(), 1300) << "back to a, which kept recording";
  ASSERT_TRUE(FSOUND_Record_Stop());
  EXPECT_EQ(FSOUND_Record_GetPosition(), -1);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_RECORD);
}

TEST_F(nonrealtime, PlaybackCursorAdvancesByTheRatePerSecond) {
  FSOUND_SAMPLE *s = capture_sample();
  ASSERT_TRUE(FSOUND_Sample_SetMode(s, FSOUND_LOOP_NORMAL));
  int ch = FSOUND_PlaySound(FSOUND_FREE, s);
  ASSERT_GE(ch, 0);
  EXPECT_EQ(FSOUND_GetFrequency(ch), 44100) << "the sample's default rate";
  EXPECT_EQ(FSOUND_GetCurrentPosition(ch), 0u);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(FSOUND_Update());
  EXPECT_EQ(FSOUND_GetCurrentPosition(ch), 44100u) << "100 updates make one second";

  struct step {
    int rate;
    unsigned expected;
  };
  const step steps[] = {
      {45100, 44100 + 45100},
      {43100, 44100 + 45100 + 43100},
      {44100, 44100 + 45100 + 43100 + 44100},
  };
  for (const auto &st : steps) {
    ASSERT_TRUE(FSOUND_SetFrequency(ch, st.rate));
    EXPECT_EQ(FSOUND_GetFrequency(ch), st.rate);
    ASSERT_TRUE(fsound::nonrealtime_advance(44100));
    EXPECT_EQ(FSOUND_GetCurrentPosition(ch), st.expected % capture_length) << st.rate;
  }
  // Looping: past the end the cursor goes on from the start.
  ASSERT_TRUE(fsound::nonrealtime_advance(46100));
  EXPECT_EQ(FSOUND_GetCurrentPosition(ch), 176400u + 46100 - 220500);
  EXPECT_TRUE(FSOUND_IsPlaying(ch));
}

TEST_F(nonrealtime, SampleWithoutLoopEndsItsChannel) {
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 1000, 80 | FSOUND_LOOP_OFF,
                                         44100, 255, 128, 255);
  int ch = FSOUND_PlaySound(FSOUND_FREE, s);
  fsound::nonrealtime_advance(999);
  EXPECT_TRUE(FSOUND_IsPlaying(ch));
  EXPECT_EQ(FSOUND_GetCurrentPosition(ch), 999u);
  fsound::nonrealtime_advance(1);
  EXPECT_FALSE(FSOUND_IsPlaying(ch));
}

TEST_F(nonrealtime, MixerInterpolatesLinearlyBetweenFrames) {
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 4, 80, 22050, 255, 128, 255);
  const int16_t frames[] = {0, 0, 16000, -16000, 32000, 0, 0, 32000};
  ASSERT_TRUE(fsound::sample_write(s, 0, frames, 4));
  ASSERT_TRUE(FSOUND_Sample_SetMode(s, FSOUND_LOOP_NORMAL));
  ASSERT_TRUE(fsound::nonrealtime_keep_output(true));
  ASSERT_GE(FSOUND_PlaySound(FSOUND_FREE, s), 0);
  fsound::nonrealtime_advance(8);
  auto out = fsound::nonrealtime_take_output();
  ASSERT_EQ(out.size(), 16u);
  // Half rate: every second output frame lies halfway between two frames;
  // the last one between the end and the start, since the sample loops.
  const float k = 1.f / 32767;
  const float left[] = {0, 8000, 16000, 24000, 32000, 16000, 0, 0};
  const float right[] = {0, -8000, -16000, -8000, 0, 16000, 32000, 16000};
  for (int f = 0; f < 8; ++f) {
    EXPECT_NEAR(out[2 * f], left[f] * k, 1e-6) << f;
    EXPECT_NEAR(out[2 * f + 1], right[f] * k, 1e-6) << f;
  }
}

TEST_F(nonrealtime, LevelsAreOneAtFullScaleAndZeroInSilence) {
  FSOUND_SAMPLE *loud = capture_sample();
  FSOUND_SAMPLE *quiet = capture_sample();
  std::vector<int16_t> full;
  for (int i = 0; i < 1000; ++i) {
    full.push_back(32767);
    full.push_back(-32767);
  }
  ASSERT_TRUE(fsound::sample_write(loud, 0, full.data(), 1000));
  int a = FSOUND_PlaySound(FSOUND_FREE, loud);
  int b = FSOUND_PlaySound(FSOUND_FREE, quiet);
  ASSERT_NE(a, b);
  ASSERT_TRUE(FSOUND_Update());
  float l = -1, r = -1;
  ASSERT_TRUE(FSOUND_GetCurrentLevels(a, &l, &r));
  EXPECT_EQ(l, 1.0f);
  EXPECT_EQ(r, 1.0f);
  ASSERT_TRUE(FSOUND_GetCurrentLevels(b, &l, &r));
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
  // Levels are peaks over windows of 441 frames; the one mixed last,
  // frames 1323 to 1763, lies past the loud start.
  fsound::nonrealtime_advance(1500);
  ASSERT_TRUE(FSOUND_GetCurrentLevels(a, &l, &r));
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
}

// With accurate levels the reading is the window being heard: as many
// windows back as the device's latency holds; without, the newest.
TEST(core, AccurateLevelsLagByTheOutputLatency) {
  struct level_case {
    bool accurate;
    int latency_windows;
    float expected;
  };
  const level_case cases[] = {
      {false, 0, 0.f}, {false, 2, 0.f}, {true, 0, 0.f}, {true, 1, 0.f}, {true, 2, 1.f},
      {true, 3, 1.f},  {true, 4, 0.f},
  };
  for (const auto &c : cases) {
    fsound::c_core core(2);
    auto s = stereo16(6 * 441, 44100);
    // Windows: silent, loud, loud, silent, silent (the newest).
    for (unsigned f = 441; f < 3 * 441; ++f) s->put(f, 1.f, 1.f);
    core.set_accurate_levels(c.accurate);
    core.set_output_latency(c.latency_windows * fsound::block_frames);
    ASSERT_EQ(core.play(fsound::c_core::any_channel, s), 0);
    std::vector<float> out(2 * 5 * 441);
    core.mix(out.data(), 5 * 441);
    float l = -1, r = -1;
    core.levels(0, l, r);
    EXPECT_EQ(l, c.expected) << c.accurate << " " << c.latency_windows;
    EXPECT_EQ(r, c.expected) << c.accurate << " " << c.latency_windows;
  }
}

// The cursor a caller reads is the frame being heard: the mixer's cursor
// less the output latency (in output frames, at the channel's rate), the
// start until the first frame is heard, and before the wrap of a loop.
TEST(core, AudibleCursorTrailsTheMixByTheOutputLatency) {
  struct cursor_case {
    int rate;
    int mixed;     // output frames mixed
    int latency;   // output frames still in the device
    unsigned expected;
  };
  const cursor_case cases[] = {
      {44100, 4410, 0, 4410},  {44100, 4410, 441, 3969}, {44100, 4410, 4409, 1},
      {44100, 4410, 4410, 0},  {44100, 4410, 9000, 0},   {88200, 2205, 441, 3528},
      {44100, 12000, 3000, 9000}, // mixed past the wrap at 10000, heard before it
  };
  for (const auto &c : cases) {
    fsound::c_core core(1);
    auto s = stereo16(10000, c.rate);
    s->set_loop(fsound::loop_mode::forward);
    ASSERT_EQ(core.play(fsound::c_core::any_channel, s), 0);
    std::vector<float> out(2 * c.mixed);
    core.mix(out.data(), c.mixed);
    core.set_output_latency(c.latency);
    EXPECT_EQ(core.audible_position(0), c.expected)
        << c.rate << " " << c.mixed << " " << c.latency;
  }
}

TEST(core, AudibleCursorNeverStepsBackButAtAWrapOrASetPosition) {
  fsound::c_core core(1);
  auto s = stereo16(10000, 44100);
  s->set_loop(fsound::loop_mode::forward);
  ASSERT_EQ(core.play(fsound::c_core::any_channel, s), 0);
  std::vector<float> out(2 * 9000);
  core.mix(out.data(), 4410);
  core.set_output_latency(441);
  EXPECT_EQ(core.audible_position(0), 3969u);
  core.set_output_latency(882); // the device's latency read a little longer
  EXPECT_EQ(core.audible_position(0), 3969u);
  core.mix(out.data(), 441);
  EXPECT_EQ(core.audible_position(0), 3969u);
  core.set_output_latency(0);
  EXPECT_EQ(core.audible_position(0), 4851u);
  core.mix(out.data(), 9000);
  EXPECT_EQ(core.audible_position(0), 3851u) << "wrapped";
  ASSERT_TRUE(core.set_position(0, 100));
  core.set_output_latency(441);
  EXPECT_EQ(core.audible_position(0), 100u) << "set, and nothing of it heard yet";
}

// A measured latency shrinks as the device plays on after the measurement;
// one given without a time stays.
TEST(core, OutputLatencyShrinksWithTheTimeSinceItsMeasurement) {
  fsound::c_core core(1);
  core.set_output_latency(882);
  EXPECT_EQ(core.output_latency(), 882);
  // Measured 100 ms ago: at least that much of it is heard, and no more
  // than the time the test itself took on top, however slow the machine.
  const auto measured = std::chrono::steady_clock::now() - std::chrono::milliseconds(100);
  core.set_output_latency(44100, measured);
  const int left = core.output_latency();
  const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - measured).count();
  EXPECT_LE(left, 44100 - 4410);
  EXPECT_GE(left, 44100 - since * 44100 - 1);
  core.set_output_latency(441,
                          std::chrono::steady_clock::now() - std::chrono::milliseconds(100));
  EXPECT_EQ(core.output_latency(), 0) << "all of it heard";
}

// Playing the sample a recording fills, a channel that catches up with the
// recording waits there in silence: what lies past the recorded frames is
// from a loop ago (here 0.5) and is never heard. A stopped recording no
// longer holds it back.
TEST(core, PlayThroughWaitsForTheRecordingInsteadOfPlayingALoopAgo) {
  fsound::c_core core(1);
  auto s = stereo16(4410, 88200);
  s->set_loop(fsound::loop_mode::forward);
  for (unsigned f = 0; f < 4410; ++f) s->put(f, 0.5f, 0.5f);
  auto rec = std::make_shared<fsound::c_recording>(s, fsound::loop_mode::forward);
  core.attach(rec);
  std::vector<float> in(2 * 882, 0.25f);
  core.record(*rec, in.data(), 882);
  ASSERT_EQ(core.play(fsound::c_core::any_channel, s), 0);

  // Two frames a mixed frame: 441 of them reach the last recorded frame.
  std::vector<float> out(2 * 882);
  core.mix(out.data(), 882);
  for (int f = 0; f < 882; ++f)
    ASSERT_NEAR(out[2 * f], f < 441 ? 0.25f : 0.f, 1e-4) << f;
  EXPECT_EQ(mixed_to(core), 882u) << "waits at the recording cursor";
  EXPECT_EQ(core.waits(), 1u);

  core.record(*rec, in.data(), 441);
  core.mix(out.data(), 441);
  for (int f = 0; f < 441; ++f)
    ASSERT_NEAR(out[2 * f], f < 220 ? 0.25f : 0.f, 1e-4) << f;
  EXPECT_EQ(core.waits(), 2u);

  // It waited on the last recorded frame; past it lies the old loop.
  EXPECT_EQ(mixed_to(core), 1322u);
  core.detach(rec);
  core.mix(out.data(), 441);
  for (int f = 0; f < 441; ++f) ASSERT_NEAR(out[2 * f], f == 0 ? 0.25f : 0.5f, 1e-4) << f;
  EXPECT_EQ(core.waits(), 2u);
}

// The frames a device may take before the play-through channel waits: as
// many as the recording has ahead at the channel's rate (each mixed frame
// also reads the next one); mixing one more than that makes it wait. With
// less than mix_all_below queued in the device, it takes all it may.
TEST(core, FramesToMixReachUpToTheRecording) {
  struct ready_case {
    int rate;
    int recorded;
    int ready;
  };
  const ready_case cases[] = {
      {44100, 882, 881}, {88200, 882, 441}, {22050, 882, 1762}, {45100, 882, 862},
      {44100, 1, 0},
  };
  for (const auto &c : cases) {
    for (int extra : {0, 1}) {
      fsound::c_core core(2);
      auto s = stereo16(4410, c.rate);
      s->set_loop(fsound::loop_mode::forward);
      auto other = stereo16(10, 44100);
      ASSERT_EQ(core.play(fsound::c_core::any_channel, other), 0);
      const int all = 1 << 20, enough = fsound::mix_all_below;
      EXPECT_EQ(core.frames_to_mix(all, enough), all) << "nothing records into it";
      auto rec = std::make_shared<fsound::c_recording>(s, fsound::loop_mode::forward);
      core.attach(rec);
      std::vector<float> in(2 * c.recorded, 0.25f);
      core.record(*rec, in.data(), c.recorded);
      ASSERT_EQ(core.play(fsound::c_core::any_channel, s), 1);
      EXPECT_EQ(core.frames_to_mix(all, enough), c.ready) << c.rate << " " << c.recorded;
      EXPECT_EQ(core.frames_to_mix(all, enough - 1), all) << "the device runs low";
      std::vector<float> out(2 * (c.ready + 1));
      if (c.ready + extra > 0) core.mix(out.data(), c.ready + extra);
      EXPECT_EQ(core.waits(), static_cast<unsigned>(extra)) << c.rate << " " << c.recorded;
    }
  }
}

// Frames the device played but never got move a channel on at its rate,
// as a sound card's ring buffer would: a loop wraps, a one-shot ends, and
// a play-through channel stops at the last recorded frame.
TEST(core, SkippedFramesMoveTheChannelsOnAtTheirRate) {
  struct skip_case {
    int rate;
    bool loops;
    int recorded; // 0: nothing records into the sample
    int skipped;
    unsigned expected; // the mixer's cursor afterwards
    bool playing;
  };
  const skip_case cases[] = {
      {44100, true, 0, 441, 441 + 441, true},
      {88200, true, 0, 441, 882 + 882, true},
      {22050, true, 0, 441, 441, true}, // two half frames make one
      {22050, true, 0, 440, 440, true},
      {44100, true, 0, 10000, (441 + 10000) % 4410, true},
      {44100, false, 0, 3968, 4409, true},
      {44100, false, 0, 3969, 0, false},
      {44100, true, 2000, 441, 882, true},
      {44100, true, 2000, 44100, 1999, true},
  };
  for (const auto &c : cases) {
    fsound::c_core core(1);
    auto s = stereo16(4410, c.rate);
    if (c.loops) s->set_loop(fsound::loop_mode::forward);
    auto rec = std::make_shared<fsound::c_recording>(s, fsound::loop_mode::forward);
    ASSERT_EQ(core.play(fsound::c_core::any_channel, s), 0);
    std::vector<float> out(2 * 441);
    core.mix(out.data(), 441);
    if (c.recorded > 0) {
      core.attach(rec);
      std::vector<float> in(2 * c.recorded, 0.25f);
      core.record(*rec, in.data(), c.recorded);
    }
    const uint64_t mixed = core.frames_mixed();
    core.skip(c.skipped);
    EXPECT_EQ(core.playing(0), c.playing) << c.rate << " " << c.skipped;
    if (c.playing) {
      EXPECT_EQ(mixed_to(core), c.expected) << c.rate << " " << c.skipped;
    }
    EXPECT_EQ(core.frames_mixed(), mixed) << "nothing was mixed";
    if (c.recorded > 0 && c.skipped > c.recorded) {
      // The recording's backlog comes in after the skip: the channel moves
      // on over it at the next mix, up to the last recorded frame.
      std::vector<float> in(2 * 2000, 0.25f);
      core.record(*rec, in.data(), 2000);
      core.mix(out.data(), 1);
      EXPECT_EQ(mixed_to(core), 2 * 2000u - 1);
    }
  }
}

// What the recording has not reached within behind_life of the skip is let
// go: the channel then plays on from where it is instead of jumping ahead
// (to wait there in silence) when the recording comes.
TEST(core, OwedFramesTheRecordingNeverReachesAreLetGo) {
  fsound::c_core core(1);
  auto s = stereo16(44100, 44100);
  s->set_loop(fsound::loop_mode::forward);
  auto rec = std::make_shared<fsound::c_recording>(s, fsound::loop_mode::forward);
  core.attach(rec);
  std::vector<float> in(2 * 1000, 0.25f), out(2 * 441);
  core.record(*rec, in.data(), 1000);
  ASSERT_EQ(core.play(fsound::c_core::any_channel, s), 0);
  core.skip(20000); // the device ran on, the recording did not
  EXPECT_EQ(mixed_to(core), 999u);
  std::this_thread::sleep_for(fsound::play_through::behind_life + std::chrono::milliseconds(100));
  core.record(*rec, in.data(), 1000);
  core.mix(out.data(), 441);
  EXPECT_EQ(mixed_to(core), 999u + 441) << "played on, no jump to the recording";
}

TEST_F(nonrealtime, SpectrumOfASinePeaksAtItsBand) {
  ASSERT_TRUE(FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1));
  float *silent = FSOUND_DSP_GetSpectrum();
  ASSERT_NE(silent, nullptr);
  fsound::nonrealtime_advance(4410);
  silent = FSOUND_DSP_GetSpectrum();
  for (int i = 0; i < FSOUND_SPECTRUM_SIZE; ++i) ASSERT_EQ(silent[i], 0.f) << i;

  struct tone {
    double hz;
    int band;
    float value; // at the band, for a sine of amplitude 16000 / 32767; 0: unchecked
  };
  // 44100 / 1024 = 43.07 Hz per band. A sine on a band's centre reads as
  // its amplitude there (0.488); one between bands loses some to the window.
  const tone tones[] = {{1000, 23, 0}, {10 * 44100.0 / 1024, 10, 0.4883f}, {5000, 116, 0}};
  FSOUND_SAMPLE *s = capture_sample();
  int ch = -1;
  for (const auto &t : tones) {
    const std::vector<int16_t> sine = stereo_sine(t.hz, 16000, capture_length);
    ASSERT_TRUE(fsound::sample_write(s, 0, sine.data(), capture_length));
    if (ch < 0) ch = FSOUND_PlaySound(FSOUND_FREE, s);
    fsound::nonrealtime_advance(4410);
    float *sp = FSOUND_DSP_GetSpectrum();
    EXPECT_EQ(sp, silent) << "one array for the whole run";
    int peak = static_cast<int>(std::max_element(sp, sp + FSOUND_SPECTRUM_SIZE) - sp);
    EXPECT_EQ(peak, t.band) << t.hz;
    EXPECT_GT(sp[peak], 0.2f);
    EXPECT_LE(sp[peak], 1.0f);
    if (t.value > 0) {
      EXPECT_NEAR(sp[t.band], t.value, 0.005f) << t.hz;
    }
    EXPECT_LT(sp[t.band + 10], 0.01f);
  }
  ASSERT_TRUE(FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 0));
  EXPECT_EQ(FSOUND_DSP_GetSpectrum(), nullptr) << "FFT unit off";
}

TEST_F(nonrealtime, EightBitUnsignedMonoSampleRoundTrips) {
  const unsigned mode = FSOUND_8BITS | FSOUND_MONO | FSOUND_UNSIGNED;
  ASSERT_EQ(mode, 168u);
  FSOUND_SAMPLE *s = capture_sample(mode);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(FSOUND_Sample_GetMode(s), 168u);
  EXPECT_EQ(FSOUND_Sample_GetLength(s), 220500u);
  auto bytes = fsound::sample_bytes(s);
  ASSERT_EQ(bytes.size(), 220500u) << "one byte a frame";
  EXPECT_EQ(bytes[0], 0x80) << "unsigned silence is the midpoint";

  // Values k * 258 are k / 127 of full scale: stored as 128 + k.
  std::vector<int16_t> in;
  for (int k = -127; k <= 127; ++k) {
    in.push_back(static_cast<int16_t>(k * 258));
    in.push_back(static_cast<int16_t>(k * 258));
  }
  ASSERT_TRUE(FSOUND_Record_StartSample(s, 1));
  fsound::nonrealtime_feed(in.data(), 255);
  fsound::nonrealtime_advance(255);
  ASSERT_TRUE(FSOUND_Record_Stop());
  bytes = fsound::sample_bytes(s);
  for (int k = -127; k <= 127; ++k) ASSERT_EQ(bytes[k + 127], 128 + k) << k;

  ASSERT_TRUE(fsound::nonrealtime_keep_output(true));
  ASSERT_GE(FSOUND_PlaySound(FSOUND_FREE, s), 0);
  fsound::nonrealtime_advance(255);
  auto out = fsound::nonrealtime_take_output();
  for (int k = -127; k <= 127; ++k) {
    ASSERT_FLOAT_EQ(out[2 * (k + 127)], k / 127.f) << k;
    ASSERT_FLOAT_EQ(out[2 * (k + 127) + 1], k / 127.f) << k;
  }
}

TEST_F(nonrealtime, SixteenBitStereoSampleKeepsEveryValue) {
  FSOUND_SAMPLE *s = capture_sample();
  const int16_t in[] = {-32767, 32767, -1, 1, 0, 12345};
  ASSERT_TRUE(FSOUND_Record_StartSample(s, 1));
  fsound::nonrealtime_feed(in, 3);
  fsound::nonrealtime_advance(3);
  auto bytes = fsound::sample_bytes(s);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(at(bytes, i / 2, i % 2), in[i]) << i;
}

}  // namespace
