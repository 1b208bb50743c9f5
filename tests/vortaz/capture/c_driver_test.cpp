// The capture channel's operations on the recording double of the FSOUND
// calls: call sequences, the rate correction, the VU level and meter.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "c_driver.h"
#include "console.h"
#include "console_redirect.h"
#include "fsound_double.h"

namespace {

using calls = std::vector<std::string>;

// The last cursor positions that correct_latency compares with live outside the channel objects,
// and the double keeps its calls and answers for the whole process. A fresh c_driver is therefore
// not a clean start, and each test needs both brought back.
class channel_test : public ::testing::Test {
 protected:
  // The first reset drops what the previous test left. The second removes the calls and cursor
  // answers of the correct_latency call made here, so a test's expected calls begin empty.
  void SetUp() override {
    fsound_double::reset();
    // Both cursors at 0 brings the shared last positions back to 0.
    fsound_double::answers().play_positions = {0};
    fsound_double::answers().record_positions = {0};
    c_driver().correct_latency();
    fsound_double::reset();
  }

  // A channel in the capturing state, as start_capture leaves it.
  static c_driver capturing(int channel, int frequency) {
    // The fields are set by hand rather than through start_capture, so no library call is
    // recorded. The frequency is the base rate that correct_latency moves 1000 Hz up or down from.
    c_driver d;
    d.channel = channel;
    d.frequency = frequency;
    return d;
  }

  // Clearing the calls keeps the allocation out of the expected sequences. The double numbers its
  // samples from 1 after a reset, which is where the names sample1 and sample2 come from. The
  // length of 220500 at 44100 Hz is 5 seconds of sound.
  static FSOUND_SAMPLE *new_sample() {
    FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(-2, 220500, 80, 44100, 255, 128, 255);
    fsound_double::calls().clear();
    return s;
  }
};

TEST(error_text, every_code_and_the_ones_outside) {
  // The texts are compared character by character, so the two spaces in code 1 and the trailing
  // space in code 12 count. 19 and -1 are the nearest codes outside the known range. The last row
  // is the smallest int, written as a subtraction because 2147483648 does not fit in an int.
  const struct {
    int code;
    const char *text;
  } cases[] = {
      {0, "No errors"},
      {1, "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first."},
      {2, "This command failed because FSOUND_Init was not called"},
      {3, "Error initializing output device."},
      {4, "The output device is already in use and cannot be reused."},
      {5, "Playing the sound failed."},
      {6, "Soundcard does not support the features needed for this soundsystem (16bit stereo output)"},
      {7, "Error setting cooperative level for hardware."},
      {8, "Error creating hardware sound buffer."},
      {9, "File not found"},
      {10, "Unknown file format"},
      {11, "Error loading file"},
      {12, "Not enough memory "},
      {13, "The version number of this file format is not supported"},
      {14, "An invalid parameter was passed to this function"},
      {15, "Tried to use an EAX command on a non EAX enabled channel or output."},
      {16, "Failed to allocate a new channel"},
      {17, "Recording not supported on this device"},
      {18, "Required Mediaplayer codec is not installed"},
      {19, "Unknown error"},
      {-1, "Unknown error"},
      {1000, "Unknown error"},
      {-2147483647 - 1, "Unknown error"},
  };
  for (const auto &c : cases) EXPECT_STREQ(error_text(c.code), c.text) << c.code;
}

// Construction must leave the library alone, and the getters must work before any update has run.
TEST_F(channel_test, new_channel_holds_nothing) {
  c_driver d;
  EXPECT_EQ(d.sample, nullptr);
  EXPECT_EQ(d.spectrum, nullptr);
  EXPECT_EQ(d.get_level(), 0.0f);
  EXPECT_EQ(d.get_channel(), -1);  // no playback channel, not channel 0
  // The spectrum pointer is still null here, so get_spectrum has to answer 0 without reading
  // through it.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(d.get_spectrum(i), 0.0f) << i;
  EXPECT_TRUE(fsound_double::calls().empty());
}

TEST_F(channel_test, set_record_driver_selects_the_chosen_device) {
  captured_stdout out;
  c_driver d;
  d.record_driver = 2;
  EXPECT_EQ(d.set_record_driver(), 0);
  // The whole sequence is compared, so a needless FSOUND_GetError after a success would fail here
  // too.
  EXPECT_EQ(fsound_double::calls(), calls({"FSOUND_Record_SetDriver(2)"}));
  EXPECT_EQ(out.written(), "");
}

// The return value is 0 on failure as well, so a caller cannot tell the two apart by it. Only the
// printed text and the closed library show the failure.
TEST_F(channel_test, failed_set_record_driver_reports_and_closes) {
  fsound_double::answers().record_set_driver_ok = false;
  fsound_double::answers().error = 14;
  captured_stdout out;
  c_driver d;
  d.record_driver = 5;
  EXPECT_EQ(d.set_record_driver(), 0);
  // The error is read before the library is closed, and this order is part of the expectation.
  EXPECT_EQ(fsound_double::calls(),
            calls({"FSOUND_Record_SetDriver(5)", "FSOUND_GetError()", "FSOUND_Close()"}));
  // written() does not flush, so the message must have left the program's buffers by itself.
  EXPECT_EQ(out.written(), "Error!\nAn invalid parameter was passed to this function\n");
}

// start_capture on each answer of the library: the calls made, the channel
// it keeps and what it reports.
TEST_F(channel_test, start_capture_plays_once_data_arrive_and_reports_failures) {
  // Each poll takes the next recorded position. Zeros mean keep waiting, so {0, 0, 0, 441} gives
  // four polls and then the playback. In the second row the position 1 is never asked for, because
  // the failed start ends the call first.
  const struct {
    const char *name;
    bool sample;  // false: the allocation failed, the sample is null
    bool record_start_ok;
    std::deque<int> record_positions;
    int error;
    calls made;
    int channel;
    const char *written;
  } cases[] = {
      {"data after three polls", true, true, {0, 0, 0, 441}, 0,
       {"FSOUND_Sample_SetMode(sample1, 2)", "FSOUND_Record_StartSample(sample1, 1)",
        "FSOUND_Record_GetPosition()", "FSOUND_Record_GetPosition()",
        "FSOUND_Record_GetPosition()", "FSOUND_Record_GetPosition()",
        "FSOUND_PlaySound(-1, sample1)", "FSOUND_GetFrequency(3)"},
       3, ""},
      {"the recording does not start", false, false, {1}, 2,
       {"FSOUND_Sample_SetMode(null, 2)", "FSOUND_Record_StartSample(null, 1)",
        "FSOUND_GetError()", "FSOUND_Close()"},
       -1, "Error!\nThis command failed because FSOUND_Init was not called\n"},
      // The device fails after the start succeeded: the cursor turns negative.
      {"the recording fails before its first data", true, true, {0, 0, -1}, 17,
       {"FSOUND_Sample_SetMode(sample1, 2)", "FSOUND_Record_StartSample(sample1, 1)",
        "FSOUND_Record_GetPosition()", "FSOUND_Record_GetPosition()",
        "FSOUND_Record_GetPosition()", "FSOUND_GetError()", "FSOUND_Close()"},
       -1, "Error!\nRecording not supported on this device\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test, not per row. Without this reset the calls of earlier rows would
    // pile up and the next sample would not be sample1.
    fsound_double::reset();
    c_driver d;
    // Where the allocation failed, the null sample is passed on to the library as it is, and the
    // failed start of the recording reports it.
    if (c.sample) d.sample = new_sample();
    fsound_double::answers().record_start_ok = c.record_start_ok;
    fsound_double::answers().record_positions = c.record_positions;
    fsound_double::answers().error = c.error;
    fsound_double::answers().play_channel = 3;
    fsound_double::answers().frequency = 48000;
    captured_stdout out;
    EXPECT_EQ(d.start_capture(), 0);
    EXPECT_EQ(fsound_double::calls(), c.made);
    EXPECT_EQ(d.channel, c.channel);
    // The rate is read from a playing channel, so there is nothing to compare when playback never
    // began.
    if (c.channel >= 0) {
      EXPECT_EQ(d.frequency, 48000);  // read back, not assumed
    }
    EXPECT_EQ(out.written(), c.written);
  }
}

// The wait for the first data, with its bounds shortened: a source that
// starts late is waited for, the user told what for; one that never
// delivers is refused.
class first_data_test : public channel_test {
 protected:
  void SetUp() override {
    channel_test::SetUp();
    saved_ = first_data_bounds;
  }
  void TearDown() override {
    first_data_bounds = saved_;
    end_first_data_clock();
  }

 private:
  first_data_wait saved_{};
};

TEST_F(first_data_test, a_late_source_is_waited_for_and_named) {
  // At least 300 polls, each after a pause of a millisecond or more: past
  // the notice, well within the limit.
  first_data_bounds = {100, 60};
  c_driver d;
  d.sample = new_sample();
  d.record_driver = 1;
  fsound_double::answers().record_driver_names = {"Line In", "Monitor of Tune"};
  fsound_double::answers().record_positions = std::deque<int>(300, 0);
  fsound_double::answers().record_positions.push_back(236);
  fsound_double::answers().play_channel = 3;
  captured_stdout out;
  EXPECT_EQ(d.start_capture(), 0);
  EXPECT_EQ(out.written(), "Waiting for recorded data from Monitor of Tune (up to 60 seconds)...\n");
  EXPECT_EQ(d.channel, 3);
  EXPECT_EQ(fsound_double::state_calls(), calls({
                                              "FSOUND_Sample_SetMode(sample1, 2)",
                                              "FSOUND_Record_StartSample(sample1, 1)",
                                              "FSOUND_PlaySound(-1, sample1)",
                                          }));
}

// The channels of one start phase share the limit: one that starts after
// the limit has passed (the ones before it took all of it) is refused on
// its first poll instead of waiting the whole limit again.
TEST_F(first_data_test, channels_of_one_start_share_the_limit) {
  first_data_bounds = {100000, 1};
  start_first_data_clock();
  console_sleep_ms(1100);
  c_driver d;
  d.sample = new_sample();
  fsound_double::answers().record_positions = {0};
  captured_stdout out;
  EXPECT_EQ(d.start_capture(), 0);
  EXPECT_EQ(out.written(), "Error!\nNo recorded data arrived within 1 seconds\n");
  const calls &made = fsound_double::calls();
  EXPECT_EQ(std::count(made.begin(), made.end(), "FSOUND_Record_GetPosition()"), 1);
}

TEST_F(first_data_test, a_source_that_never_delivers_is_refused_after_the_limit) {
  first_data_bounds = {100, 2};
  c_driver d;
  d.sample = new_sample();
  fsound_double::answers().record_positions = {0};
  captured_stdout out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(d.start_capture(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(out.written(),
            "Waiting for recorded data from Line In (up to 2 seconds)...\n"
            "Error!\nNo recorded data arrived within 2 seconds\n");
  const calls &made = fsound_double::calls();
  EXPECT_EQ(made.back(), "FSOUND_Close()");
  EXPECT_EQ(std::count(made.begin(), made.end(), "FSOUND_Record_GetDriverName(0)"), 1);
  EXPECT_EQ(fsound_double::state_calls(), calls({
                                              "FSOUND_Sample_SetMode(sample1, 2)",
                                              "FSOUND_Record_StartSample(sample1, 1)",
                                              "FSOUND_Close()",
                                          }));
  // Polled about once a millisecond, not in a busy loop.
  EXPECT_LT(made.size(), 8000u);
}

// One correct_latency call: the cursors the library reports and the rate
// the channel sets, if any.
struct latency_case {
  // The types follow the library's: the playback cursor is unsigned, the recording cursor signed.
  // The distance in the tests below is play minus record, negative while playback is behind.
  unsigned int play;
  int record;
  const char *rate_call;  // nullptr: no rate change
};

// Runs the steps in order on one channel. Each step leaves its cursors as the last positions for
// the next one, so steps cannot be reordered or dropped without changing what the later ones
// expect.
void expect_rates(c_driver &d, const std::vector<latency_case> &steps) {
  for (const auto &step : steps) {
    SCOPED_TRACE(std::to_string(step.play) + " " + std::to_string(step.record));
    fsound_double::calls().clear();
    fsound_double::answers().play_positions = {step.play};
    fsound_double::answers().record_positions = {step.record};
    d.correct_latency();
    calls expected{"FSOUND_GetCurrentPosition(" + std::to_string(d.channel) + ")",
                   "FSOUND_Record_GetPosition()"};
    // A rate change comes after both cursors are read and before the spectrum is fetched. The
    // spectrum is fetched even when the rate stays as it is.
    if (step.rate_call) expected.push_back(step.rate_call);
    expected.push_back("FSOUND_DSP_GetSpectrum()");
    EXPECT_EQ(fsound_double::calls(), expected);
  }
}

// At 44100 Hz, 20 ms are 882 samples and 40 ms are 1764, and both limits belong to the window. At
// -881 playback is too close, so the rate drops to 44100 - 1000 = 43100 and the gap grows. At
// -1765 it rises to 45100 and the gap shrinks.
TEST_F(channel_test, correct_latency_keeps_playback_20_to_40_ms_behind) {
  const struct {
    int distance;
    const char *rate_call;
  } cases[] = {
      {-881, "FSOUND_SetFrequency(7, 43100)"},   // too close: slower
      {-882, "FSOUND_SetFrequency(7, 44100)"},   // in the window: base rate
      {-1323, "FSOUND_SetFrequency(7, 44100)"},
      {-1764, "FSOUND_SetFrequency(7, 44100)"},
      {-1765, "FSOUND_SetFrequency(7, 45100)"},  // too far behind: faster
      {-50000, "FSOUND_SetFrequency(7, 45100)"},
      {0, "FSOUND_SetFrequency(7, 43100)"},      // level with the recording
      {2000, "FSOUND_SetFrequency(7, 43100)"},   // ahead of it
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.distance);
    // Every row uses the recording position 60000. Without a new SetUp the second row would find
    // it unchanged and set no rate.
    SetUp();
    c_driver d = capturing(7, 44100);
    // Cursors chosen above the shared last positions (0 after SetUp).
    const int record = 60000;
    // The largest lag gives 60000 - 50000 = 10000, so the playback cursor stays positive when it
    // is converted to unsigned.
    expect_rates(d, {{static_cast<unsigned int>(record + c.distance), record, c.rate_call}});
  }
}

TEST_F(channel_test, correct_latency_changes_nothing_when_a_cursor_did_not_move_on) {
  c_driver d = capturing(7, 44100);
  // The last positions are stored even by a call that changes nothing. The fifth step shows it:
  // 3000 is compared with the 3000 of the step before, not with the 1500 of the last rate change.
  // The final step moves both cursors on, and 2000 - 3300 = -1300 lies in the window.
  expect_rates(d, {
                      {0, 5, nullptr},  // first call: playback still at 0
                      {5, 0, nullptr},  // recording back at 0
                      {1000, 1500, "FSOUND_SetFrequency(7, 43100)"},
                      {1000, 3000, nullptr},  // playback stood still
                      {1500, 3000, nullptr},  // recording stood still
                      {2000, 3300, "FSOUND_SetFrequency(7, 44100)"},
                  });
}

TEST_F(channel_test, correct_latency_across_the_wrap_of_the_sample) {
  c_driver d = capturing(7, 44100);
  // The sample is 220500 long, so a cursor near 219000 soon starts again at 0. A cursor below its
  // last position counts as not moved on, which gives one step without a rate change for each
  // wrap. The last step is back to a plain distance of 1400 - 2600 = -1200.
  expect_rates(d, {
                      {218000, 219500, "FSOUND_SetFrequency(7, 44100)"},
                      {218600, 300, nullptr},  // recording wrapped
                      // Playback still near the end: large positive distance.
                      {219200, 1000, "FSOUND_SetFrequency(7, 43100)"},
                      {219800, 1600, "FSOUND_SetFrequency(7, 43100)"},
                      {200, 2200, nullptr},  // playback wrapped too
                      {1400, 2600, "FSOUND_SetFrequency(7, 44100)"},
                  });
}

TEST_F(channel_test, the_last_cursors_are_shared_by_every_channel) {
  c_driver a = capturing(7, 44100);
  c_driver b = capturing(8, 48000);
  expect_rates(a, {{10000, 11000, "FSOUND_SetFrequency(7, 44100)"}});
  // b's playback cursor is below the one a just stored: no change for b.
  expect_rates(b, {{9000, 11100, nullptr}});
  // a now compares with b's cursors.
  expect_rates(a, {{10500, 11200, "FSOUND_SetFrequency(7, 43100)"}});
  // The distance is 10600 - 12500 = -1900, beyond the limit of 1764. That limit is a number of
  // samples and does not grow with b's higher rate. The step of 1000 is added to b's own base
  // rate, 48000.
  expect_rates(b, {{10600, 12500, "FSOUND_SetFrequency(8, 49000)"}});
}

// The channel keeps the pointer it is given, so the array has to outlive its use. The change to
// values[1] shows up without another correct_latency call.
TEST_F(channel_test, correct_latency_takes_the_libraries_spectrum) {
  float values[512] = {};
  values[0] = 0.25f;
  values[63] = 0.5f;
  fsound_double::answers().spectrum = values;
  c_driver d = capturing(7, 44100);
  d.correct_latency();
  EXPECT_EQ(d.spectrum, values);  // read in place, not copied
  EXPECT_EQ(d.get_spectrum(0), 0.25f);
  EXPECT_EQ(d.get_spectrum(63), 0.5f);
  values[1] = 0.75f;
  EXPECT_EQ(d.get_spectrum(1), 0.75f);
  fsound_double::answers().spectrum = nullptr;  // e.g. after the system closed
  d.correct_latency();
  EXPECT_EQ(d.get_spectrum(0), 0.0f);
}

TEST_F(channel_test, update_level_jumps_up_and_decays_to_zero) {
  c_driver d;
  // The first reading is full level, and the silent one then repeats for all later calls.
  fsound_double::answers().levels = {{1.0f, 1.0f}, {0.0f, 0.0f}};
  d.update_level(9);
  EXPECT_EQ(fsound_double::calls(), calls({"FSOUND_GetCurrentLevels(9)"}));
  // The reading is the mean of both sides times 18. The level jumps to 18 and loses 0.6 in the
  // same call, which leaves 17.4.
  EXPECT_FLOAT_EQ(d.get_level(), 17.4f);
  for (int call = 1; call <= 28; ++call) {
    d.update_level(9);
    EXPECT_NEAR(d.get_level(), 17.4f - 0.6f * call, 1e-4) << call;
  }
  // After 28 silent calls 17.4 - 16.8 = 0.6 is left, so the meter must not have reached zero
  // early.
  EXPECT_GT(d.get_level(), 0.5f);
  d.update_level(9);  // the 29th call of silence
  // The comparison is exact. 0.6 has no exact float value, and even a tiny remainder from the
  // repeated subtraction would fail.
  EXPECT_EQ(d.get_level(), 0.0f);
  d.update_level(9);
  EXPECT_EQ(d.get_level(), 0.0f);  // never below 0
}

TEST_F(channel_test, update_level_readings) {
  // Each row is one call: take the reading if it is higher than the level, then subtract 0.6 and
  // stop at 0. With 1 and 0 the reading is 9, so 8.4 remains. With 0.1 on both sides it is 1.8,
  // below 5, so 5 only decays to 4.4.
  const struct {
    float before, l, r;
    bool query_ok;
    float after;
  } cases[] = {
      {0.0f, 1.0f, 1.0f, true, 17.4f},
      {17.4f, 1.0f, 1.0f, true, 17.4f},  // settles at full levels
      {0.0f, 1.0f, 0.0f, true, 8.4f},    // mean of left and right, times 18
      {0.0f, 0.25f, 0.75f, true, 8.4f},
      {5.0f, 0.1f, 0.1f, true, 4.4f},    // a lower reading: decay only
      {3.0f, 1.0f, 1.0f, false, 2.4f},   // a failed query counts as silence
      {0.3f, 0.0f, 0.0f, true, 0.0f},
  };
  for (const auto &c : cases) {
    c_driver d;
    d.level = c.before;
    fsound_double::answers().levels = {{c.l, c.r}};
    fsound_double::answers().levels_ok = c.query_ok;
    d.update_level(1);
    EXPECT_FLOAT_EQ(d.get_level(), c.after) << c.before << " " << c.l << " " << c.r;
  }
}

TEST_F(channel_test, print_vu_writes_the_meter_line_in_place) {
  // The bar has one character for each whole unit of the level, so 5.4 gives 5 and 0.5 gives none.
  // It is padded with spaces to 15 places. The line ends in a carriage return without a line feed,
  // so the next one is written over it.
  const struct {
    float level;
    const char *line;
  } cases[] = {
      {0.0f, "0  VU:               \r"},
      {0.5f, "0.5  VU:               \r"},
      {5.4f, "5.4  VU:=====          \r"},
      {15.0f, "15  VU:===============\r"},
      {17.4f, "17.4  VU:=================\r"},  // past the field, no padding
      {18.9f, "18.9  VU:==================\r"},
      {250.0f, "250  VU:==================\r"},  // never more than 18 bar characters
  };
  for (const auto &c : cases) {
    c_driver d;
    d.level = c.level;
    captured_stdout out;
    d.print_vu();
    // Without a line feed nothing flushes the text on its own, and written() does not either.
    // print_vu has to flush, or the meter would lag behind the sound.
    EXPECT_EQ(out.written(), c.line) << c.level;
  }
}

TEST_F(channel_test, stop_capture_waits_for_one_key_then_releases_everything) {
  c_driver d = capturing(7, 44100);
  d.sample = new_sample();
  keys_on_stdin keys("xy");
  EXPECT_EQ(d.stop_capture(), 0);
  // Playback and recording both use the sample, so they are stopped before it is freed, and the
  // library is closed last.
  EXPECT_EQ(fsound_double::calls(), calls({
                                        "FSOUND_StopSound(7)",
                                        "FSOUND_Record_Stop()",
                                        "FSOUND_Sample_Free(sample1)",
                                        "FSOUND_Close()",
                                    }));
  EXPECT_EQ(console_read_key(), 'y');  // exactly one key was taken
}

TEST_F(channel_test, stop_capture_at_end_of_input_does_not_wait_for_ever) {
  c_driver a = capturing(7, 44100);
  c_driver b = capturing(8, 44100);
  a.sample = new_sample();
  b.sample = new_sample();
  // The empty pipe is at its end from the start and stays there, so both calls below find no key
  // to wait for.
  keys_on_stdin keys("");
  a.stop_capture();
  b.stop_capture();  // stops, frees and closes again after a closed it
  EXPECT_EQ(fsound_double::calls(), calls({
                                        "FSOUND_StopSound(7)",
                                        "FSOUND_Record_Stop()",
                                        "FSOUND_Sample_Free(sample1)",
                                        "FSOUND_Close()",
                                        "FSOUND_StopSound(8)",
                                        "FSOUND_Record_Stop()",
                                        "FSOUND_Sample_Free(sample2)",
                                        "FSOUND_Close()",
                                    }));
}

// Copying duplicates the pointer and the numbers, not what they refer to. Releasing is left to
// stop_capture: a destructor that freed the sample would take it from the other copy.
TEST_F(channel_test, a_copy_shares_the_handles) {
  c_driver d;
  d.sample = new_sample();
  d.record_driver = 1;
  d.channel = 4;
  {
    // The inner block ends the copy's life before the calls are checked, so anything its
    // destructor did would be recorded.
    c_driver copy = d;
    EXPECT_EQ(copy.sample, d.sample);
    EXPECT_EQ(copy.channel, 4);
  }
  // The copy went away without touching the library.
  EXPECT_TRUE(fsound_double::calls().empty());
}

}  // namespace
