// A stall of the sound server, or of the program, under a running
// play-through: both cursors must come back on the device's time, so that
// the capture channel's rate rule steers from inside its band again within
// seconds, not minutes.
#include "fsound.h"
#include "private_pulse.h"
#include "server_stall.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using stalled_server = private_pulse_test;

// Plays through on "Playback", stalls for 2 s the server's processes (or,
// with none given, this program), and expects the distance back near the
// band within `bound` of the `follow` seconds after the resume.
void expect_back_near_band(const std::vector<pid_t> &stalled, double follow, double bound) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND));
  const int playback = server_stall::find_driver(FSOUND_GetNumDrivers(),
                                                 FSOUND_GetDriverName, "Playback");
  ASSERT_GE(playback, 0);
  ASSERT_TRUE(FSOUND_SetDriver(playback));
  ASSERT_TRUE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS));
  const auto res = server_stall::run(stalled, std::chrono::milliseconds(2000), follow);
  FSOUND_Close();
  ASSERT_EQ(res.failure, "");
  EXPECT_TRUE(server_stall::near_band(res.after))
      << "distance " << res.after << " frames at the end (before the stall "
      << res.before << ", worst " << res.worst << ")";
  EXPECT_GE(res.settled_seconds, 0.0)
      << "never 2 s near the band in the " << follow << " s after the resume";
  EXPECT_LT(res.settled_seconds, bound)
      << "still far from the band " << bound << " s after the resume";
}

// After 2 s stopped the recording cursor jumps ahead by the backlog; a
// playback cursor that resumed where it stopped would trail by 2 s and win
// back 1000 frames a second, some 90 s. It must be near the band well
// within the 30 s followed, on either server; 25 s is the generous bound,
// and a lone reading off the band later on is not a failure to come back
// (recovery times: bench/README.md, "recovery from a stall").
TEST_F(stalled_server, PlayThroughComesBackWithinSeconds) {
  const auto pids = pulse().server_pids();
  ASSERT_FALSE(pids.empty());
  expect_back_near_band(pids, 30.0, 25.0);
}

// The program itself stopped for 2 s (SIGSTOP, then SIGCONT): the server
// played on without us, but its reading of the stream counts only part of
// that; checked against the wall clock, the rest is found too. Back near
// the band within a second; 10 s is the generous bound (before: about
// 85 s).
TEST_F(stalled_server, PlayThroughComesBackAfterTheProgramStalls) {
  expect_back_near_band({}, 13.0, 10.0);
}

}  // namespace
