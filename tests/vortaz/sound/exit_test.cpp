// The process ends while the layer's device threads run: exit() with many
// channels playing, and ESC in the recording-device menu, which ends the
// program without FSOUND_Close. Each run is a child process that must end
// with status 0; a device thread left mixing into a freed mixer fails it
// (most surely in the AddressSanitizer build, which reports the use).
#include "c_driver.h"
#include "console_redirect.h"
#include "fsound.h"
#include "fsound_testing.h"
#include "private_pulse.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int runs = 4;

// Waits until the device thread has mixed, so that the exit meets it at
// work. 10 s is far more than the first block takes.
void wait_for_mixing() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const uint64_t start = fsound::frames_mixed();
  while (fsound::frames_mixed() < start + 2 * 441) {
    if (std::chrono::steady_clock::now() > deadline) _exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

[[noreturn]] void exit_while_1024_channels_play(int output) {
  FSOUND_SetOutput(output);
  if (!FSOUND_Init(44100, 1024, 0)) _exit(2);
  const int frames = 44100;
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, frames,
                                         FSOUND_16BITS | FSOUND_STEREO | FSOUND_LOOP_NORMAL,
                                         44100, 255, 128, 255);
  const std::vector<int16_t> tone = stereo_sine(440, 100, frames);
  if (!s || !fsound::sample_write(s, 0, tone.data(), frames)) _exit(2);
  for (int i = 0; i < 1024; ++i)
    if (FSOUND_PlaySound(FSOUND_FREE, s) < 0) _exit(2);
  wait_for_mixing();
  std::exit(0);
}

// The dialogs as the program runs them: output keys, then ESC at the
// recording devices, which calls exit().
[[noreturn]] void escape_in_the_recording_menu(const std::string &output_keys) {
  c_driver d;
  {
    keys_on_stdin keys(output_keys);
    d.init_sound();
  }
  if (!FSOUND_DSP_GetFFTUnit()) _exit(2); // the sound system did not start
  wait_for_mixing();
  keys_on_stdin keys("\x1b");
  d.choose_record_driver();
  _exit(4);
}

// Both ends, `runs` times each, on one output; keys choose it in the menu.
void expect_clean_exits(int output, const std::string &output_keys) {
  for (int i = 0; i < runs; ++i) {
    EXPECT_EXIT(exit_while_1024_channels_play(output), ::testing::ExitedWithCode(0), "")
        << "run " << i;
    EXPECT_EXIT(escape_in_the_recording_menu(output_keys), ::testing::ExitedWithCode(0), "")
        << "run " << i;
  }
}

TEST(exit_while_running, NoSoundStopsItsThreadFirst) {
  expect_clean_exits(FSOUND_OUTPUT_NOSOUND, "3");
}

class exit_on_pulse : public private_pulse_test {};

TEST_F(exit_on_pulse, ServerStreamsStopFirst) { expect_clean_exits(FSOUND_OUTPUT_DSOUND, "11"); }

}  // namespace
