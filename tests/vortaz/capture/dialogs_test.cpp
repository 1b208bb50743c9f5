// The set-up dialogs as console transcripts: keys fed on standard input,
// standard output compared with the expected text, and the FSOUND calls they
// made, recorded by the double.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <termios.h>
#endif

#include "c_driver.h"
#include "console_redirect.h"
#include "fsound_double.h"

namespace {

using calls = std::vector<std::string>;

// rule and prompt are the pieces from which the tests build the menus whose heading or entries
// vary from case to case.
const std::string rule = "---------------------------------------------------------\n";
const std::string prompt = "Press a corresponding number or ESC to quit\n";

// The first screen of init_sound, which has no variable part and so can be compared whole.
const std::string output_type_menu =
    "---------------------------------------------------------\n"
    "Output Type\n"
    "---------------------------------------------------------\n"
    "1 - Direct Sound\n"
    "2 - Windows Multimedia Waveout\n"
    "3 - NoSound\n"
    "---------------------------------------------------------\n"
    "Press a corresponding number or ESC to quit\n";

class dialog_test : public ::testing::Test {
 protected:
  // The tests that loop over cases call this again for each case, because the call lists are
  // compared exactly and calls left from the case before would break them. Answers are therefore
  // set after it, not before.
  void SetUp() override { fsound_double::reset(); }

  // Runs the dialog with these keys on standard input and returns what it
  // wrote on standard output, every line flushed by the time it returns.
  // The dialog must return: ending the program here fails the test.
  static std::string run(const std::string &keys, const std::function<void()> &dialog) {
    // The text is read for the return value while all three objects still exist. They are then
    // destroyed in reverse order, so the exit check goes first and standard input is given back
    // last.
    keys_on_stdin in(keys);
    captured_stdout out;
    exit_fails must_return;
    dialog();
    return out.written();
  }

  // For the menus that end the program: runs the dialog in a child process,
  // expects it to end with exit status 0 rather than return, and gives back
  // what it wrote and the calls it made.
  struct ended {
    std::string output;
    // One entry for each line of the mirrored call file, in the order written.
    calls made;
    std::string errors;  // standard error
  };
  // The child's changes to memory never reach this process, so its output, its error text and its
  // calls travel through three files, read back once it has ended. For the same reason
  // fsound_double::calls() here does not show what the dialog did; use the returned made instead.
  static ended run_to_exit(const std::string &keys, const std::function<void()> &dialog) {
    // The child opens the output and error files without O_CREAT, so they have to exist by the
    // time it starts.
    const std::string output_path = exit_test_file();
    const std::string calls_path = exit_test_file();
    const std::string errors_path = exit_test_file();
    // The empty pattern accepts any error text. The child's standard error goes to a file anyway,
    // so tests that care compare errors in the result. A dialog that returns, or ends with another
    // status, fails here.
    EXPECT_EXIT(
        {
          keys_on_stdin in(keys);
          int fd = open(output_path.c_str(), O_WRONLY | O_TRUNC | O_BINARY);
          dup2(fd, STDOUT_FILENO);
          close(fd);
          fd = open(errors_path.c_str(), O_WRONLY | O_TRUNC | O_BINARY);
          dup2(fd, STDERR_FILENO);
          close(fd);
          fsound_double::mirror_calls_to(calls_path);
          dialog();
        },
        ::testing::ExitedWithCode(0), "");
    ended result;
    result.output = read_whole_file(output_path);
    result.errors = read_whole_file(errors_path);
    std::string lines = read_whole_file(calls_path);
    // Takes the text up to each newline: "a\nb\n" gives "a" and "b", and an empty file gives no
    // calls. A last piece without its newline is not taken.
    for (size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
      result.made.push_back(lines.substr(start, end - start));
    std::remove(output_path.c_str());
    std::remove(calls_path.c_str());
    std::remove(errors_path.c_str());
    return result;
  }

  // The recorded calls to one function, arguments included, in order. The opening parenthesis is
  // part of the match, so "FSOUND_GetDriver" does not also pick up "FSOUND_GetDriverName(0)". It
  // reads this process's record, so it goes with run(), not with run_to_exit().
  static calls only(const std::string &name) {
    calls kept;
    for (const auto &c : fsound_double::calls())
      if (c.rfind(name + "(", 0) == 0) kept.push_back(c);
    return kept;
  }

  // More names than the digits 1 to 9 can reach, so that the last three need the characters after
  // "9".
  static std::vector<std::string> twelve_drivers() {
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("Driver " + std::to_string(i));
    return names;
  }
};

TEST_F(dialog_test, init_sound_whole_dialog) {
  fsound_double::answers().driver_names = {"Primary Sound Driver", "Speakers"};
  c_driver d;
  // The first key answers the output type menu and the second the driver menu. Menu positions
  // start at 1 and driver numbers at 0, so the "2" ends up as FSOUND_SetDriver(1).
  const std::string text = run("12", [&] { EXPECT_EQ(d.init_sound(), 0); });
  EXPECT_EQ(text, output_type_menu +
                      "---------------------------------------------------------\n"
                      "Direct Sound Driver list\n"
                      "---------------------------------------------------------\n"
                      "Primary Sound Driver\n"
                      "Speakers\n"
                      "---------------------------------------------------------\n"
                      "Press a corresponding number or ESC to quit\n");
  // Queries are part of the expected list, so even one more look at the driver count fails the
  // test. The count is asked before each of the two names, once more to end the list, and once for
  // the key. The FFT unit is switched on only after FSOUND_Init.
  EXPECT_EQ(fsound_double::calls(), calls({
                                        "FSOUND_GetVersion()",
                                        "FSOUND_SetOutput(2)",
                                        "FSOUND_GetOutput()",
                                        "FSOUND_GetNumDrivers()",
                                        "FSOUND_GetDriverName(0)",
                                        "FSOUND_GetNumDrivers()",
                                        "FSOUND_GetDriverName(1)",
                                        "FSOUND_GetNumDrivers()",
                                        "FSOUND_GetNumDrivers()",
                                        "FSOUND_SetDriver(1)",
                                        "FSOUND_SetMixer(4)",
                                        "FSOUND_Init(44100, 64, 8)",
                                        "FSOUND_DSP_GetFFTUnit()",
                                        "FSOUND_DSP_SetActive(fft, 1)",
                                    }));
}

// The menu runs opposite to the library's numbering: the value set is 3 minus the key, so "1" sets
// 2 and "3" sets 0.
TEST_F(dialog_test, output_type_keys) {
  const struct {
    const char *keys;
    const char *set_output;
  } cases[] = {
      {"1", "FSOUND_SetOutput(2)"},
      {"2", "FSOUND_SetOutput(1)"},
      {"3", "FSOUND_SetOutput(0)"},
      {"40aZ\r\n 2", "FSOUND_SetOutput(1)"},  // all ignored before the 2
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    SetUp();
    c_driver d;
    // The driver menu after it takes the last key.
    const std::string text = run(std::string(c.keys) + "1", [&] { d.init_sound(); });
    // Expecting a list with a single entry also shows that the ignored keys set nothing.
    EXPECT_EQ(only("FSOUND_SetOutput"), calls({c.set_output}));
    // Ignored keys write nothing: the menu is followed by the driver list.
    EXPECT_EQ(text.substr(0, output_type_menu.size() + rule.size()), output_type_menu + rule);
  }
}

// Types without a name, here 3, 7 and -1, leave the name out but keep the space before "Driver
// list".
TEST_F(dialog_test, driver_name_heading_follows_the_reported_output_type) {
  const struct {
    int output;
    const char *heading;
  } cases[] = {
      {0, "NoSound Driver list\n"},
      {1, "Windows Multimedia Waveout Driver list\n"},
      {2, "Direct Sound Driver list\n"},
      {3, " Driver list\n"},
      {4, "Open Sound System Driver list\n"},
      {5, "Enlightment Sound Daemon Driver list\n"},
      {6, "ALSA Driver list\n"},
      {7, " Driver list\n"},
      {-1, " Driver list\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.output);
    SetUp();
    fsound_double::answers().output = c.output;
    c_driver d;
    // The key "3" asks for output 0 in every case, while the double goes on reporting c.output. A
    // heading taken from the key instead of from FSOUND_GetOutput would say NoSound each time and
    // fail.
    const std::string text = run("31", [&] { d.init_sound(); });
    EXPECT_EQ(text, output_type_menu + rule + c.heading + rule + "Primary Sound Driver\n" + rule +
                        prompt);
  }
}

// The driver number is the key's character code minus that of "1", with no stop at "9": ":" is 58
// - 49 = 9 and "<" is 60 - 49 = 11, the last of twelve. "=" would be 12, one past the end, and "0"
// would be -1, so both are ignored.
TEST_F(dialog_test, output_driver_key_rule) {
  const struct {
    const char *keys;
    int chosen;
  } cases[] = {
      {"1", 0},  {"9", 8},  {":", 9}, {";", 10}, {"<", 11},
      {"0=>a\r<", 11},  // "0" is below the list, "=" and on past its end
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    SetUp();
    fsound_double::answers().driver_names = twelve_drivers();
    c_driver d;
    // The leading "1" gets past the output type menu; the case's own keys all go to the driver
    // menu.
    run(std::string("1") + c.keys, [&] { d.init_sound(); });
    EXPECT_EQ(only("FSOUND_SetDriver"), calls({"FSOUND_SetDriver(" + std::to_string(c.chosen) + ")"}));
  }
}

// The limit itself passes. nextafter gives the largest float below 3.74f, so the comparison is
// tested on both sides with no gap between.
TEST_F(dialog_test, init_sound_version_check) {
  const struct {
    float version;
    bool passes;
  } cases[] = {
      {3.74f, true},
      {3.75f, true},
      {4.0f, true},
      {std::nextafter(3.74f, 0.0f), false},
      {3.7f, false},
      {0.0f, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version);
    SetUp();
    fsound_double::answers().version = c.version;
    c_driver d;
    // The result is 0 whether or not the version passes, so a refusal shows only in the text and
    // in the calls.
    const std::string text = run("11", [&] { EXPECT_EQ(d.init_sound(), 0); });
    if (c.passes) {
      EXPECT_EQ(text.substr(0, output_type_menu.size()), output_type_menu);
      EXPECT_EQ(only("FSOUND_Init").size(), 1u);
    } else {
      EXPECT_EQ(text,
                "Error : You are using the wrong DLL version!  You should be using FMOD 3.74\n");
      // A refused version stops the dialog before it sets anything in the library or asks for a
      // key.
      EXPECT_EQ(fsound_double::calls(), calls({"FSOUND_GetVersion()"}));
    }
  }
}

TEST_F(dialog_test, failed_init_reports_and_leaves_the_fft_unit_off) {
  fsound_double::answers().init_ok = false;
  fsound_double::answers().error = 3;
  c_driver d;
  // init_sound returns 0 even though FSOUND_Init failed; a caller can't learn of the failure from
  // the result.
  const std::string text = run("11", [&] { EXPECT_EQ(d.init_sound(), 0); });
  const std::string tail = rule + prompt + "Error!\nError initializing output device.\n";
  // Must stop the test when the text is too short: the unsigned subtraction below would wrap round
  // and substr would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(fsound_double::state_calls(), calls({
                                              "FSOUND_SetOutput(2)",
                                              "FSOUND_SetDriver(0)",
                                              "FSOUND_SetMixer(4)",
                                              "FSOUND_Init(44100, 64, 8)",
                                          }));  // not closed, FFT not switched on
}

TEST_F(dialog_test, choose_record_driver_whole_dialog) {
  fsound_double::answers().record_driver_names = {"Line In", "Microphone", "Stereo Mix"};
  c_driver d;
  // With three devices "0" and "4" are out of range and ignored, though each costs a query of the
  // device count, as the call list shows. "3" then picks device 2, counted from 0.
  const std::string text = run("043", [&] { EXPECT_EQ(d.choose_record_driver(), 0); });
  EXPECT_EQ(text,
            "---------------------------------------------------------\n"
            "Direct Sound Recording device driver list\n"
            "---------------------------------------------------------\n"
            "1 - Line In\n"
            "2 - Microphone\n"
            "3 - Stereo Mix\n"
            "---------------------------------------------------------\n"
            "Press a corresponding number or ESC to quit\n"
            "FSOUND Output Method : FSOUND_OUTPUT_DSOUND\n"
            "FSOUND Mixer         : FSOUND Driver        : Primary Sound Driver\n"
            "FSOUND Record Driver : Line In\n");
  // The choice is kept in record_driver only. The printout above still says "Line In", because
  // that line names the library's current device and not the one just picked.
  EXPECT_EQ(d.record_driver, 2);
  EXPECT_EQ(fsound_double::name_of(d.sample), "sample1");
  // The device is chosen here and selected only when the channel starts.
  EXPECT_EQ(fsound_double::calls(), calls({
                                        "FSOUND_GetOutput()",
                                        "FSOUND_Record_GetNumDrivers()",
                                        "FSOUND_Record_GetDriverName(0)",
                                        "FSOUND_Record_GetNumDrivers()",
                                        "FSOUND_Record_GetDriverName(1)",
                                        "FSOUND_Record_GetNumDrivers()",
                                        "FSOUND_Record_GetDriverName(2)",
                                        "FSOUND_Record_GetNumDrivers()",
                                        "FSOUND_Record_GetNumDrivers()",  // key "0"
                                        "FSOUND_Record_GetNumDrivers()",  // key "4"
                                        "FSOUND_Record_GetNumDrivers()",  // key "3"
                                        "FSOUND_GetOutput()",
                                        "FSOUND_GetMixer()",
                                        "FSOUND_GetDriver()",
                                        "FSOUND_GetDriverName(0)",
                                        "FSOUND_Record_GetDriver()",
                                        "FSOUND_Record_GetDriverName(0)",
                                        "FSOUND_GetOutput()",
                                        "FSOUND_Sample_Alloc(-2, 220500, 80, 44100, 255, 128, 255)",
                                    }));
}

// A value without a name prints neither text nor line end, so the next label follows on the same
// line. With output 12 and mixer 0 the three labels for output, mixer and driver all share one
// line.
TEST_F(dialog_test, configuration_names) {
  const struct {
    int output, mixer;
    const char *printout;
  } cases[] = {
      {0, 1, "FSOUND Output Method : FSOUND_OUTPUT_NOSOUND\nFSOUND Mixer         : FSOUND_MIXER_BLENDMODE\n"},
      {1, 2, "FSOUND Output Method : FSOUND_OUTPUT_WINMM\nFSOUND Mixer         : FSOUND_MIXER_MMXP5\n"},
      {4, 3, "FSOUND Output Method : FSOUND_OUTPUT_OSS\nFSOUND Mixer         : FSOUND_MIXER_MMXP6\n"},
      {5, 5, "FSOUND Output Method : FSOUND_OUTPUT_ESD\nFSOUND Mixer         : FSOUND_MIXER_QUALITY_FPU\n"},
      {6, 6, "FSOUND Output Method : FSOUND_OUTPUT_ALSA\nFSOUND Mixer         : FSOUND_MIXER_QUALITY_MMXP5\n"},
      {3, 7, "FSOUND Output Method : FSOUND Mixer         : FSOUND_MIXER_QUALITY_MMXP6\n"},
      {12, 0, "FSOUND Output Method : FSOUND Mixer         : "},
      {-1, 8, "FSOUND Output Method : FSOUND Mixer         : "},
      {2, -1, "FSOUND Output Method : FSOUND_OUTPUT_DSOUND\nFSOUND Mixer         : "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.output) + " " + std::to_string(c.mixer));
    SetUp();
    fsound_double::answers().output = c.output;
    fsound_double::answers().mixer = c.mixer;
    c_driver d;
    const std::string text = run("1", [&] { d.choose_record_driver(); });
    // Only the end of the text is compared, since the menu before it has a heading that changes
    // with the output type.
    const std::string end = std::string(c.printout) +
                            "FSOUND Driver        : Primary Sound Driver\n"
                            "FSOUND Record Driver : Line In\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
  }
}

// The type comes from FSOUND_GetOutput, which the dialog asks again just before it allocates the
// sample. Of the seven types only 4 gets a mode of its own; the other arguments stay the same for
// all.
TEST_F(dialog_test, capture_sample_mode_follows_the_output_type) {
  for (int output : {0, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(output);
    SetUp();
    fsound_double::answers().output = output;
    c_driver d;
    run("1", [&] { d.choose_record_driver(); });
    const std::string mode = output == 4 ? "168" : "80";
    EXPECT_EQ(only("FSOUND_Sample_Alloc"),
              calls({"FSOUND_Sample_Alloc(-2, 220500, " + mode + ", 44100, 255, 128, 255)"}));
  }
}

// A failed allocation doesn't stop the dialog or undo the choice: key "1" still leaves
// record_driver at 0. Whoever uses the sample afterwards has to allow for null.
TEST_F(dialog_test, failed_allocation_leaves_the_sample_null) {
  fsound_double::answers().sample_alloc_ok = false;
  c_driver d;
  run("1", [&] { d.choose_record_driver(); });
  EXPECT_EQ(d.sample, nullptr);
  EXPECT_EQ(d.record_driver, 0);
}

// The double is not reset between the two runs, so anything the first dialog left behind would
// show in the second. The texts are equal although the keys differ, since the key pressed is not
// echoed and picking a device doesn't change the library's current one.
TEST_F(dialog_test, second_channel_gets_the_whole_dialog_again) {
  fsound_double::answers().record_driver_names = {"Line In", "Microphone", "Stereo Mix"};
  fsound_double::answers().record_driver = 0;  // the library's current device
  c_driver first, second;
  const std::string one = run("3", [&] { first.choose_record_driver(); });
  const std::string two = run("2", [&] { second.choose_record_driver(); });
  EXPECT_EQ(one, two);  // the record driver line still names "Line In"
  EXPECT_NE(two.find("FSOUND Record Driver : Line In\n"), std::string::npos);
  EXPECT_EQ(first.record_driver, 2);
  EXPECT_EQ(second.record_driver, 1);
  EXPECT_EQ(fsound_double::name_of(first.sample), "sample1");
  EXPECT_EQ(fsound_double::name_of(second.sample), "sample2");
}

TEST_F(dialog_test, missing_names_print_as_empty_text) {
  // What a library that never started answers: no drivers to name.
  fsound_double::answers().driver_names = {};
  // A device number past the end of the list, so there is no name for it. The recording menu
  // itself still has an entry, which is why the key "1" is taken.
  fsound_double::answers().record_driver = 5;
  c_driver d;
  const std::string text = run("1", [&] { d.choose_record_driver(); });
  const std::string end =
      "FSOUND Driver        : \n"
      "FSOUND Record Driver : \n";
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

// ESC, or the end of input, in each menu ends the program with status 0;
// the keys before it that the menu ignores change nothing. Only the output
// driver menu closes the sound system first.
TEST_F(dialog_test, escape_in_each_menu_ends_the_program) {
  // Says Direct Sound because the cases that use it run with output type 2.
  const std::string recording_menu = rule + "Direct Sound Recording device driver list\n" + rule +
                                     "1 - Line In\n2 - Microphone\n3 - Stereo Mix\n" + rule + prompt;
  const struct {
    const char *menu;
    // Each string is a run of its own, and an empty one is the end of input at once. A "1" after
    // the ESC would choose an entry if ESC were passed over. It is a separate literal because
    // "\x1b1" would be read as one longer hex escape.
    std::vector<std::string> keys;
    bool init;  // init_sound, else choose_record_driver
    std::vector<std::string> record_driver_names;
    std::string output;
    calls state;  // the calls that change the library, in order
    // Empty means not checked, so a case can't use it to ask for no calls at all.
    calls every;  // if given, every call made, queries included
  } cases[] = {
      {"output type",
       {"\x1b", "4a\x1b" "1", "", "4a"},
       true,
       {},
       output_type_menu,
       {},
       {"FSOUND_GetVersion()"}},
      {"output driver",
       {"3\x1b", "30\x1b" "1", "3", "3:"},
       true,
       {},
       output_type_menu + rule + "NoSound Driver list\n" + rule + "NoSound Driver\n" + rule + prompt,
       {"FSOUND_SetOutput(0)", "FSOUND_Close()"},
       {}},
      {"recording device",
       {"\x1b", "05\x1b" "1", ""},
       false,
       {"Line In", "Microphone", "Stereo Mix"},
       recording_menu,
       {},
       {}},
      // No device at all: no key but ESC is taken.
      {"empty recording device",
       {"1234567890\r\x1b", ""},
       false,
       {},
       rule + "Direct Sound Recording device driver list\n" + rule + rule + prompt,
       {},
       {}},
  };
  for (const auto &c : cases) {
    for (const std::string &keys : c.keys) {
      SCOPED_TRACE(std::string(c.menu) + " menu, keys \"" + keys + "\"");
      SetUp();
      // The double reports this value whatever the dialog sets. It is 0 for init_sound to agree
      // with the "3" that its driver menu cases press, and 2 for the recording menus.
      fsound_double::answers().output = c.init ? 0 : 2;
      fsound_double::answers().driver_names = {"NoSound Driver"};
      fsound_double::answers().record_driver_names = c.record_driver_names;
      c_driver d;
      const ended e = run_to_exit(keys, [&] {
        if (c.init)
          d.init_sound();
        else
          d.choose_record_driver();
      });
      EXPECT_EQ(e.output, c.output);
      calls state;
      // Any call with "Get" in its text counts as a query and is dropped; the rest keep their
      // order. For the output driver menu that leaves FSOUND_SetOutput(0) and then FSOUND_Close().
      for (const auto &call : e.made)
        if (call.find("Get") == std::string::npos) state.push_back(call);
      EXPECT_EQ(state, c.state);
      if (!c.every.empty()) {
        EXPECT_EQ(e.made, c.every);
      }
    }
  }
}

// A menu with no entry takes only ESC: one line on standard error says that
// no device was found and what to do; standard output shows the menu as it
// always does. A menu with entries says nothing there.
TEST_F(dialog_test, an_empty_driver_menu_says_what_to_do_on_standard_error) {
#ifdef _WIN32
  const std::string remedy = "connect or enable a sound device";
#else
  const std::string remedy = "start the desktop sound server (PulseAudio or PipeWire)";
#endif
  // The full line for one kind of device, newline included, because the error text is compared
  // whole and not searched.
  const auto hint = [&](const std::string &what) {
    return "vortaz: no " + what + " found; press ESC, then " + remedy +
           " and run vortaz again, or choose 3 - NoSound\n";
  };
  const struct {
    const char *menu;
    bool init;  // the output driver menu of init_sound, else choose_record_driver
    std::vector<std::string> names;
    // For init_sound the "2" picks the output type and only the ESC reaches the driver menu. In
    // the empty recording menu "1" and "2" are both past the end of the list and must be ignored.
    std::string keys;
    std::string output;
    std::string errors;
  } cases[] = {
      {"empty output driver", true, {}, "2\x1b",
       output_type_menu + rule + "Windows Multimedia Waveout Driver list\n" + rule + rule + prompt,
       hint("sound output device")},
      {"output driver", true, {"Speakers"}, "2\x1b",
       output_type_menu + rule + "Windows Multimedia Waveout Driver list\n" + rule + "Speakers\n" +
           rule + prompt,
       ""},
      {"empty recording device", false, {}, "12\x1b",
       rule + "Windows Multimedia Waveout Recording device driver list\n" + rule + rule + prompt,
       hint("recording device")},
      {"recording device", false, {"Line In"}, "\x1b",
       rule + "Windows Multimedia Waveout Recording device driver list\n" + rule + "1 - Line In\n" +
           rule + prompt,
       ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.menu);
    SetUp();
    // Type 1 matches the "2" pressed in the init_sound cases and gives every heading here the same
    // name. The conditional below yields the list itself, not a copy, so the assignment changes
    // just the list that the case is about.
    fsound_double::answers().output = 1;
    (c.init ? fsound_double::answers().driver_names : fsound_double::answers().record_driver_names) =
        c.names;
    c_driver d;
    const ended e = run_to_exit(c.keys, [&] {
      if (c.init)
        d.init_sound();
      else
        d.choose_record_driver();
    });
    EXPECT_EQ(e.output, c.output);
    // The cases with a device expect an empty string, so any line at all on standard error fails
    // them.
    EXPECT_EQ(e.errors, c.errors);
  }
}

#ifndef _WIN32
// ESC from a real terminal: the program ends and the terminal has its echo
// and line editing back.
TEST_F(dialog_test, escape_on_a_terminal_leaves_it_as_it_was) {
  // The master end plays the keyboard and the slave end is the terminal the dialog reads. O_NOCTTY
  // keeps it from becoming this process's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave can be opened only after grantpt and unlockpt, in this order.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before{};
  // Read before the fork, while the child can't yet have changed the settings.
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  // Forks directly instead of using run_to_exit(), which feeds the keys through keys_on_stdin;
  // here standard input has to be the terminal.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(slave, STDIN_FILENO);
    // Keeps the menu out of the test's own output.
    int null_out = open("/dev/null", O_WRONLY);
    dup2(null_out, STDOUT_FILENO);
    c_driver d;
    d.init_sound();
    // _exit skips the exit handlers and the stdio buffers inherited from the parent, which would
    // otherwise run or be written a second time. Status 3 sets this apart from the 0 that ESC
    // gives.
    _exit(3);  // init_sound returned: not what ESC does
  }
  // The "9" is no entry of the output type menu and is ignored. No newline follows, so the keys
  // get through only when the dialog has line editing off; a dialog that left it on would keep
  // waiting, and waitpid below with it.
  ASSERT_EQ(write(master, "9\x1b", 2), 2);
  int status = 0;
  waitpid(child, &status, 0);
  // The exit status means something only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  // c_lflag holds the echo and line editing bits, the settings this test is about; the other
  // groups of flags are not compared.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  close(slave);
  close(master);
}
#endif

}  // namespace
