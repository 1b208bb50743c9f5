// Faults of the sound layer: each gives a clear error code through
// FSOUND_GetError, never a crash or a hang.
#include "c_driver.h" // error_text: what the visualizer prints for a code
#include "console_redirect.h"
#include "fsound.h"
#include "fsound_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pairs a call with a closure that both makes it and judges its return value. The loops read
// FSOUND_GetError right after the closure, so the faulty call must be the last sound call a
// closure makes.
struct fault_case {
  // Only a label for the failure messages.
  const char *call;
  std::function<bool()> failed; // true when the call reported failure
};

// A non-null value that FSOUND_Sample_Alloc never returned. The layer has to turn it down by its
// value alone, since nothing here ever put an object at that address.
FSOUND_SAMPLE *const stale = reinterpret_cast<FSOUND_SAMPLE *>(0x12340);

// Calls that need a running sound system, each with how it shows failure.
std::vector<fault_case> needs_running(FSOUND_SAMPLE *s) {
  // GetCurrentLevels gets its own copies of these, hence the mutable closure: the list is used
  // after this function has returned, when references to them would dangle.
  float l = 0, r = 0;
  // Sample_Free has no result to judge, so its closure returns true every time and the error code
  // is the real check for it.
  return {
      {"Sample_Alloc", [] { return !FSOUND_Sample_Alloc(-2, 100, 80, 44100, 255, 128, 255); }},
      {"Sample_Free", [s] { FSOUND_Sample_Free(s); return true; }},
      {"Sample_SetMode", [s] { return !FSOUND_Sample_SetMode(s, 2); }},
      {"PlaySound", [s] { return FSOUND_PlaySound(FSOUND_FREE, s) == -1; }},
      {"StopSound", [] { return !FSOUND_StopSound(0); }},
      {"SetFrequency", [] { return !FSOUND_SetFrequency(0, 44100); }},
      {"GetFrequency", [] { return FSOUND_GetFrequency(0) == 0; }},
      {"GetCurrentPosition", [] { return FSOUND_GetCurrentPosition(0) == 0; }},
      {"GetCurrentLevels", [l, r]() mutable { return !FSOUND_GetCurrentLevels(0, &l, &r); }},
      {"DSP_GetFFTUnit", [] { return !FSOUND_DSP_GetFFTUnit(); }},
      {"DSP_GetSpectrum", [] { return !FSOUND_DSP_GetSpectrum(); }},
      {"Record_StartSample", [s] { return !FSOUND_Record_StartSample(s, 1); }},
      {"Record_Stop", [] { return !FSOUND_Record_Stop(); }},
      {"Record_GetPosition", [] { return FSOUND_Record_GetPosition() == -1; }},
      {"Update", [] { return !FSOUND_Update(); }},
  };
}

// Takes a handle that is either made up or left from a closed run. The code expected is
// FMOD_ERR_UNINITIALIZED, not FMOD_ERR_INVALID_PARAM, so the layer must ask whether it is running
// before it looks at the handle.
void expect_all_uninitialised(FSOUND_SAMPLE *s, const char *when) {
  for (auto &c : needs_running(s)) {
    // Without this, a call that set no code at all would pass on the FMOD_ERR_UNINITIALIZED left
    // by the case before it.
    FSOUND_SetMixer(99); // leaves a different error behind
    EXPECT_TRUE(c.failed()) << c.call << " " << when;
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_UNINITIALIZED) << c.call << " " << when;
  }
}

// Counts on the sound system being down when it starts, so a test that runs before it in the same
// process must have closed what it opened.
TEST(faults, CallsBeforeInitFail) { expect_all_uninitialised(stale, "before init"); }

// Closes while the sample is both recorded into and played, then tries the same handle twice: with
// the system down, and again in a second run.
TEST(faults, CallsAfterCloseFailAndOldHandlesAreDead) {
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND_NONREALTIME));
  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(-2, 220500, 80, 44100, 255, 128, 255);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(FSOUND_Record_StartSample(s, 1));
  ASSERT_GE(FSOUND_PlaySound(FSOUND_FREE, s), 0);
  FSOUND_Close();
  expect_all_uninitialised(s, "after close");
  FSOUND_Close(); // a second close is harmless

  // A new run does not take the old handle for one of its own.
  ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
  // Allocated before the old handle is tried, so that there is a live sample it could be mistaken
  // for. If the new run handed out the same value again, SetMode on the old handle would succeed
  // and change this one.
  FSOUND_SAMPLE *fresh = FSOUND_Sample_Alloc(-2, 100, 80, 44100, 255, 128, 255);
  EXPECT_NE(fresh, s);
  EXPECT_FALSE(FSOUND_Sample_SetMode(s, 2));
  // The system is up again, so the fault is now the handle itself and the code differs from the
  // one expected after the close.
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
  FSOUND_Close();
}

// A started system with four channels and one short sample. The small channel count is what the
// tests build on: 0 to 3 are valid, 4 is the first index out of range, and a fifth sound finds no
// room.
class running : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND_NONREALTIME));
    ASSERT_TRUE(FSOUND_Init(44100, 4, FSOUND_INIT_ACCURATEVULEVELS));
    sample = FSOUND_Sample_Alloc(-2, 1000, 80, 44100, 255, 128, 255);
    ASSERT_NE(sample, nullptr);
  }
  // May be the second close, as one test closes the system itself.
  void TearDown() override { FSOUND_Close(); }
  FSOUND_SAMPLE *sample = nullptr;
};

TEST_F(running, SetUpCallsAfterInitAreRefused) {
  const fault_case cases[] = {
      {"SetOutput", [] { return !FSOUND_SetOutput(0); }},
      {"SetDriver", [] { return !FSOUND_SetDriver(0); }},
      {"SetMixer", [] { return !FSOUND_SetMixer(4); }},
      {"Init", [] { return !FSOUND_Init(44100, 64, 8); }},
  };
  for (auto &c : cases) {
    EXPECT_TRUE(c.failed()) << c.call;
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_BUSY) << c.call;
  }
  // The refused SetOutput(0) must not have changed the output chosen in SetUp.
  EXPECT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_NOSOUND_NONREALTIME);
}

// Frees the sample while a channel plays it and a recording fills it, then passes four bad handles
// to each call that takes one. The first of them is the freed sample, which makes it a double
// free.
TEST_F(running, SampleFreeTwiceOnNullOrStaleIsAnError) {
  ASSERT_GE(FSOUND_PlaySound(FSOUND_FREE, sample), 0);
  ASSERT_TRUE(FSOUND_Record_StartSample(sample, 1));
  FSOUND_Sample_Free(sample);
  // With a recording still attached this would be a position, 0 or more.
  EXPECT_EQ(FSOUND_Record_GetPosition(), -1) << "its recording ended with it";
  // The first sound after Init gets channel 0, so that is the one to look at.
  EXPECT_FALSE(FSOUND_IsPlaying(0)) << "its channel stopped with it";
  EXPECT_TRUE(FSOUND_Update()) << "the mixer no longer touches it";
  // A handle near a live one is no handle either.
  FSOUND_SAMPLE *live = FSOUND_Sample_Alloc(-2, 10, 80, 44100, 255, 128, 255);
  // One byte past a live handle: a lookup by exact value misses it, while one that accepted
  // addresses inside a sample would not.
  FSOUND_SAMPLE *near_live =
      reinterpret_cast<FSOUND_SAMPLE *>(reinterpret_cast<uintptr_t>(live) + 1);
  // The cast is needed because the elements of a braced list must all have one type, and a bare
  // nullptr has its own.
  for (FSOUND_SAMPLE *bad : {sample, static_cast<FSOUND_SAMPLE *>(nullptr), stale, near_live}) {
    // Replaces the FMOD_ERR_INVALID_PARAM of the round before, so that the check after Sample_Free
    // sees the code of that call.
    FSOUND_SetMixer(99);
    FSOUND_Sample_Free(bad);
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM) << bad;
    EXPECT_FALSE(FSOUND_Sample_SetMode(bad, 2));
    EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, bad), -1);
    EXPECT_FALSE(FSOUND_Record_StartSample(bad, 1));
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM) << bad;
  }
  EXPECT_EQ(FSOUND_Sample_GetLength(live), 10u) << "the live one is untouched";
}

// Tries values just outside the valid range, such as channel 4 of 4, driver 1 where only 0 exists,
// and volume 256 where 255 is accepted, along with null pointers and a channel that is not
// playing.
TEST_F(running, IndicesOutOfRangeAreInvalid) {
  int ch = FSOUND_PlaySound(FSOUND_FREE, sample);
  // Must be exactly 0: the SetFrequency(stopped) case relies on channel 1 being valid but idle.
  ASSERT_EQ(ch, 0);
  float l = 0, r = 0;
  const fault_case cases[] = {
      {"GetDriverName(1)", [] { return !FSOUND_GetDriverName(1); }},
      {"GetDriverName(-1)", [] { return !FSOUND_GetDriverName(-1); }},
      {"Record_GetDriverName(1)", [] { return !FSOUND_Record_GetDriverName(1); }},
      {"Record_SetDriver(1)", [] { return !FSOUND_Record_SetDriver(1); }},
      {"Record_SetDriver(-1)", [] { return !FSOUND_Record_SetDriver(-1); }},
      {"PlaySound(4)", [this] { return FSOUND_PlaySound(4, sample) == -1; }},
      {"PlaySound(-5)", [this] { return FSOUND_PlaySound(-5, sample) == -1; }},
      {"StopSound(4)", [] { return !FSOUND_StopSound(4); }},
      {"SetFrequency(4)", [] { return !FSOUND_SetFrequency(4, 44100); }},
      {"SetFrequency(-1)", [] { return !FSOUND_SetFrequency(-1, 44100); }},
      {"SetFrequency(0 Hz)", [ch] { return !FSOUND_SetFrequency(ch, 0); }},
      {"SetFrequency(stopped)", [] { return !FSOUND_SetFrequency(1, 44100); }},
      {"GetFrequency(4)", [] { return FSOUND_GetFrequency(4) == 0; }},
      {"GetCurrentPosition(4)", [] { return FSOUND_GetCurrentPosition(4) == 0; }},
      {"GetCurrentLevels(4)", [&] { return !FSOUND_GetCurrentLevels(4, &l, &r); }},
      {"GetCurrentLevels(null)", [ch] { return !FSOUND_GetCurrentLevels(ch, nullptr, nullptr); }},
      {"DSP_SetActive(null)", [] { return !FSOUND_DSP_SetActive(nullptr, 1); }},
      {"Sample_Alloc(length 0)", [] { return !FSOUND_Sample_Alloc(-2, 0, 80, 44100, 255, 128, 255); }},
      {"Sample_Alloc(volume 256)", [] { return !FSOUND_Sample_Alloc(-2, 10, 80, 44100, 256, 128, 255); }},
      {"Sample_Alloc(8 and 16 bits)", [] { return !FSOUND_Sample_Alloc(-2, 10, 24, 44100, 255, 128, 255); }},
  };
  for (auto &c : cases) {
    FSOUND_SetMixer(4); // leaves FMOD_ERR_BUSY behind
    EXPECT_TRUE(c.failed()) << c.call;
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM) << c.call;
  }
  // The 0 Hz case was aimed at this channel, so a call that stored the rate before refusing it
  // would show here.
  EXPECT_EQ(FSOUND_GetFrequency(ch), 44100) << "the valid channel kept its rate";
}

// The visualizer prints error_text(FSOUND_GetError()) for a failed call, so
// each fault must leave the number that reads as its cause there.
TEST_F(running, EachFaultReadsAsItsCauseInTheVisualizersReport) {
  // Here the call's result is ignored, and only the code it leaves is turned into text and
  // compared.
  struct text_case {
    const char *call;
    std::function<void()> provoke;
    const char *text;
  };
  // The order matters: the last case closes the system, and the ones before it need it running.
  const text_case cases[] = {
      {"SetOutput after Init", [] { FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND); },
       "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first."},
      {"Record_StartSample(null)", [] { FSOUND_Record_StartSample(nullptr, 1); },
       "An invalid parameter was passed to this function"},
      {"Record_GetPosition, nothing recording", [] { FSOUND_Record_GetPosition(); },
       "Recording not supported on this device"},
      {"PlaySound, every channel busy",
       [this] {
         // Four plays fill the channels 0 to 3 and the fifth, with i at 4, fails. Its code is the
         // last one set, so it is the one read.
         for (int i = 0; i < 5; ++i) FSOUND_PlaySound(FSOUND_FREE, sample);
       },
       "Failed to allocate a new channel"},
      {"Sample_Free after Close",
       [this] {
         // Close also ends the life of the handle, yet the text must name the missing Init rather
         // than an invalid parameter.
         FSOUND_Close();
         FSOUND_Sample_Free(sample);
       },
       "This command failed because FSOUND_Init was not called"},
  };
  for (auto &c : cases) {
    c.provoke();
    EXPECT_STREQ(error_text(FSOUND_GetError()), c.text) << c.call;
  }
}

// Channels are handed out lowest first, 0 to 3. Once all are taken, stopping channel 2 leaves it
// as the only free one, so the next sound must get 2.
TEST_F(running, NoFreeChannelIsAChannelAllocationError) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(FSOUND_PlaySound(FSOUND_FREE, sample), i);
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, sample), -1);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_CHANNEL_ALLOC);
  ASSERT_TRUE(FSOUND_StopSound(2));
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, sample), 2);
  ASSERT_TRUE(FSOUND_StopSound(FSOUND_ALL));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(FSOUND_IsPlaying(i)) << i;
}

// The visualizer refuses a library older than 3.74, compared in single
// precision; this one must pass that check, and only just.
TEST(faults, VersionPassesTheVisualizersCheck) {
  // The f suffix matters: 3.74 has no exact binary form, so the float would not equal the double
  // 3.74.
  EXPECT_FALSE(FSOUND_GetVersion() < 3.74f);
  EXPECT_EQ(FSOUND_GetVersion(), 3.74f);
}

// Runs without a started system, and both Init calls must be refused, so there is nothing to close
// at the end.
TEST(faults, SetUpValuesOutOfRangeAreInvalid) {
  const fault_case cases[] = {
      {"SetOutput(3)", [] { return !FSOUND_SetOutput(3); }},
      {"SetOutput(-1)", [] { return !FSOUND_SetOutput(-1); }},
      {"SetMixer(8)", [] { return !FSOUND_SetMixer(8); }},
      {"Init(22050 Hz)", [] { return !FSOUND_Init(22050, 64, 0); }},
      {"Init(0 channels)", [] { return !FSOUND_Init(44100, 0, 0); }},
  };
  for (auto &c : cases) {
    EXPECT_TRUE(c.failed()) << c.call;
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM) << c.call;
  }
}

#ifndef _WIN32
// Real output types with no sound server to reach: empty driver lists and
// a failed start with the output device error. The client must not spawn
// a server of its own either. Why goes to standard error, a line naming
// the server each time it was looked for. (On Windows the server is Wine's
// business.)
TEST(faults, NoSoundServerFailsAtInit) {
  setenv("PULSE_SERVER", "unix:/nonexistent/vortaz-test/native", 1);
  // Keeps the machine's own client settings out of the test.
  setenv("PULSE_CLIENTCONFIG", "/nonexistent/client.conf", 1);
  // Set up before the first call that looks for a server, so that no line is missed.
  captured_stderr err;
  for (int output : {FSOUND_OUTPUT_DSOUND, FSOUND_OUTPUT_WINMM}) {
    ASSERT_TRUE(FSOUND_SetOutput(output));
    EXPECT_EQ(FSOUND_GetNumDrivers(), 0) << output;
    EXPECT_EQ(FSOUND_Record_GetNumDrivers(), 0) << output;
    // The list is empty, so even index 0 is out of range.
    EXPECT_EQ(FSOUND_GetDriverName(0), nullptr) << output;
    EXPECT_FALSE(FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS)) << output;
    EXPECT_STREQ(error_text(FSOUND_GetError()), "Error initializing output device.")
        << output;
    // Close must be accepted after a failed start too, and the next SetOutput must then succeed,
    // which it does not while the system runs.
    FSOUND_Close();
  }
  std::istringstream lines(err.text());
  int told = 0;
  // Counts the lines as it goes. Each one must match in full, so any other output on standard
  // error fails the test as well.
  for (std::string line; std::getline(lines, line); ++told)
    EXPECT_EQ(line,
              "fsound: sound server unix:/nonexistent/vortaz-test/native failed: "
              "Connection refused (connection failed)");
  // A lower bound, because several calls in each round may look for the server and each look may
  // add a line.
  EXPECT_GE(told, 2) << "one line at least for each output type's look";
  // NoSound needs no server.
  ASSERT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND));
  // The environment still names the unreachable server here.
  EXPECT_EQ(FSOUND_GetNumDrivers(), 1);
  EXPECT_TRUE(FSOUND_Init(44100, 64, 0));
  FSOUND_Close();
}
#endif

}  // namespace
