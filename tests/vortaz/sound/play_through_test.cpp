// The play-through rules on their own (play_through_rules.h), each a table of
// cases with the expected figure beside it.
#include "core/play_through_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace fsound::play_through;

// Below 441 queued frames, 10 ms at 44100 Hz, the whole writable space is filled. From there on it
// is the smaller of writable and ready: 100 of 1323, but 1323 when 5000 are ready.
TEST(play_through, FillsUpToTheRecordingUnlessTheDeviceRunsLow) {
  struct fill_case {
    int writable, queued, ready, expected;
  };
  const fill_case cases[] = {
      {1323, 0, 100, 1323},   // empty device: all of it, a caught-up channel waits
      {1323, 440, 100, 1323}, // just below the floor
      {1323, 441, 100, 100},  // at the floor: only what is recorded
      {1323, 882, 5000, 1323}, {1323, 882, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(frames_to_mix(c.writable, c.queued, c.ready), c.expected)
        << c.writable << " " << c.queued << " " << c.ready;
}

// The remainder counts in 1/44100 of a frame. With 882 ahead the cursor may move 881: at 88200 Hz
// that takes 440.5 output frames, rounded up to 441.
TEST(play_through, ReadyFramesStopBeforeTheLastRecordedFrame) {
  struct ready_case {
    uint64_t ahead;
    unsigned remainder, rate;
    uint64_t expected;
  };
  // Stands for no limit, capped so that it fits an int.
  const uint64_t all = std::numeric_limits<int>::max();
  const ready_case cases[] = {
      {882, 0, 44100, 881}, {882, 0, 88200, 441}, {882, 0, 22050, 1762},
      {882, 22050, 22050, 1761}, {1, 0, 44100, 0}, {0, 0, 44100, 0},
      {unbounded, 0, 44100, all}, {882, 0, 0, all}, // a channel at rate 0 never moves
  };
  for (const auto &c : cases)
    EXPECT_EQ(ready_frames(c.ahead, c.remainder, c.rate, 44100), c.expected)
        << c.ahead << " " << c.remainder << " " << c.rate;
  // With 882 ahead, 880 is the last move allowed.
  for (uint64_t moved : {0u, 879u, 880u}) EXPECT_TRUE(may_mix(moved, 882)) << moved;
  EXPECT_FALSE(may_mix(881, 882));
}

// Takes the smaller of behind and ahead - 1. With nothing ahead the answer must be 0, where a
// plain unsigned subtraction would wrap.
TEST(play_through, OwedFramesAreTakenUpToTheRecording) {
  struct catch_up_case {
    uint64_t behind, ahead, now;
  };
  const catch_up_case cases[] = {
      {1000, unbounded, 1000}, {1000, 5000, 1000}, {1000, 1001, 1000},
      {1000, 1000, 999},       {1000, 1, 0},       {1000, 0, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(catch_up_frames(c.behind, c.ahead), c.now) << c.behind << " " << c.ahead;
}

// The latency is scaled by the rate: 441 frames at 88200 Hz are 882 of the sample, so 4410 becomes
// 3528. The result stops at 0, never drops under the earlier value, and a negative latency counts
// as none.
TEST(play_through, HeardCursorTrailsByTheLatencyAndNeverStepsBack) {
  struct heard_case {
    uint64_t moved, before;
    int latency;
    unsigned rate;
    uint64_t expected;
  };
  const heard_case cases[] = {
      {4410, 0, 441, 44100, 3969},  {4410, 0, 441, 88200, 3528}, {4410, 0, 4410, 44100, 0},
      {4410, 0, 9000, 44100, 0},    {4410, 4000, 882, 44100, 4000}, // jitter: stays
      {4410, 3000, 882, 44100, 3528}, {4410, 0, -5, 44100, 4410},
  };
  for (const auto &c : cases)
    EXPECT_EQ(heard(c.moved, c.before, c.latency, c.rate, 44100), c.expected)
        << c.moved << " " << c.before << " " << c.latency << " " << c.rate;
}

}  // namespace
