// The set-up dialogs answered before they run, from the command line and
// from the settings file, and the warning when a channel records the
// monitor of the sink it plays to; on the real program with a private sound
// server (the studio sinks: "Tune", "Studio", "Playback" and their
// monitors), a private Xvfb, and keys on standard input.

#include "child_process.h"
#include "command_line.h"
#include "dialog_texts.h"
#include "private_pulse.h"
#include "studio_sinks.h"
#include "test_tune.h"
#include "waiting_notices.h"
#include "x_window.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string& type_menu = output_type_menu;
const std::string driver_menu =
    rule + "Direct Sound Driver list\n" + rule + "Tune\nStudio\nPlayback\n" + rule + prompt;
const std::string record_menu = rule + "Direct Sound Recording device driver list\n" + rule +
                                "1 - Monitor of Tune\n2 - Monitor of Studio\n3 - Monitor of Playback\n" +
                                rule + prompt;
// Bounds that only catch a program that stopped.
const int bound_ms = 30000;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The configuration printout of a channel; its last line names the device
// the library has selected, which is the first listed until a channel
// starts.
std::string printout(const std::string& method, const std::string& driver)
{
    return "FSOUND Output Method : " + method + "\nFSOUND Mixer         : FSOUND_MIXER_QUALITY_FPU\n" +
           "FSOUND Driver        : " + driver + "\nFSOUND Record Driver : Monitor of Tune\n";
}
const std::string dsound = "FSOUND_OUTPUT_DSOUND";

std::string list_of(const std::string& devices)
{
    return "Output types (--type):\ndsound\tDirect Sound\nwinmm\tWindows Multimedia Waveout\n"
           "nosound\tNoSound\n" + devices;
}
const std::string studio_devices =
    "Output drivers of @TYPE@ (--output):\nTune\ttune\nStudio\tstudio\nPlayback\tplayback\n"
    "Recording devices of @TYPE@ (--record):\nMonitor of Tune\ttune.monitor\n"
    "Monitor of Studio\tstudio.monitor\nMonitor of Playback\tplayback.monitor\n";

std::string replaced(std::string text, const std::string& what, const std::string& by)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

const std::string outputs_quoted = "\"Tune\" (tune), \"Studio\" (studio), \"Playback\" (playback)";
const std::string inputs_quoted =
    "\"Monitor of Tune\" (tune.monitor), \"Monitor of Studio\" (studio.monitor), "
    "\"Monitor of Playback\" (playback.monitor)";

std::string feedback(int channel, const std::string& sink)
{
    return "vortaz: channel " + std::to_string(channel) + " records \"Monitor of " + sink +
           "\", the monitor of \"" + sink +
           "\" that vortaz plays to: its playback feeds back and builds up; to avoid it play to "
           "another sink, or choose 3 - NoSound\n";
}

struct start_case {
    const char* name;
    std::vector<std::string> args;
    // The settings file's text; none when empty. @FILE@ in the expected
    // texts stands for its path.
    std::string settings;
    // Keys on standard input, all at once; the end of input after them
    // answers a menu like ESC.
    std::string keys;
    // What standard output holds, all of it for a program that ends by
    // itself, up to the first meter line for one that runs.
    std::string out;
    // The program's own lines on standard error ("vortaz: ..."), in order.
    std::string err;
    // -1: it runs, draws in its window, and is stopped by closing it and a
    // key per channel.
    int status;
    int channels = 1;
};

void PrintTo(const start_case& c, std::ostream* os) { *os << c.name; }

// Ends before any window: these runs have no display, where GLUT would
// end the program with its own error.
const std::vector<start_case> before_the_window = {
    {"List", {"--list"}, "", "", list_of(replaced(studio_devices, "@TYPE@", "Direct Sound")), "", 0},
    {"ListOfTheTypeInTheFile", {"--list"}, "type = winmm\n", "",
     list_of(replaced(studio_devices, "@TYPE@", "Windows Multimedia Waveout")), "", 0},
    {"ListOfTheTypeGiven", {"--type", "3", "--list"}, "type = winmm\n", "",
     list_of("Output drivers of NoSound (--output):\nNoSound output\n"
                 "Recording devices of NoSound (--record):\nNoSound input (silence)\n"),
     "", 0},
    {"NoOutputMatches", {"--type", "dsound", "--output", "Speakers"}, "", "", "",
     "vortaz: no output driver of Direct Sound matches \"Speakers\"; the output drivers: " + outputs_quoted + "\n",
     2},
    {"NoRecordingDeviceMatches", {"--type", "dsound", "--output", "tune", "--record", "tune", "--record", "mic"},
     "", "", "",
     "vortaz: no recording device of Direct Sound matches \"mic\"; the recording devices: " + inputs_quoted + "\n",
     2},
    {"SeveralMatch", {"--type", "1", "--record", "MONITOR"}, "", "", "",
     "vortaz: \"MONITOR\" matches several recording devices of Direct Sound: " + inputs_quoted +
         "; give more of the name, or the server's name in parentheses\n",
     2},
    {"NoMatchInTheFile", {}, "type = nosound\n# the desktop's\noutput = Tune\n", "", "",
     "vortaz: no output driver of NoSound matches \"Tune\"; the output drivers: \"NoSound output\"\n", 2},
    {"UnknownSetting", {"--list"}, "type = dsound\n\ncolour = red\n", "", "",
     "vortaz: @FILE@:3: unknown setting 'colour'\n", 2},
    {"UnknownOutputTypeInTheFile", {}, "  type=5  \n", "", "",
     "vortaz: @FILE@:1: unknown output type (dsound, winmm, nosound) '5'\n", 2},
    {"NotASetting", {}, "output Tune\n", "", "", "vortaz: @FILE@:1: not a \"key = value\" line\n", 2},
    {"FrameOptionsInTheFile", {"--list"}, "fps = 30\nmeters = all\nfps = 0\n", "", "",
     "vortaz: @FILE@:3: bad frame rate (1 to 1000) '0'\n", 2},
    {"UnknownMeterChoiceInTheFile", {}, "meters = some\n", "", "",
     "vortaz: @FILE@:1: unknown meter choice (all) 'some'\n", 2},
    {"NoValue", {}, "record =\n", "", "", "vortaz: @FILE@:1: not a \"key = value\" line\n", 2},
    {"OptionsWithoutValueAreNoSettings", {}, "list = yes\n", "", "", "vortaz: @FILE@:1: unknown setting 'list'\n", 2},
    {"GlutOptionsAreNoSettings", {}, "display = :1\n", "", "", "vortaz: @FILE@:1: unknown setting 'display'\n", 2},
    {"HelpDoesNotReadTheFile", {"--help"}, "colour = red\n", "", vortaz_usage, "", 0},
    {"UnknownOutputType", {"--type", "alsa"}, "", "", "",
     std::string("vortaz: unknown output type (dsound, winmm, nosound) 'alsa'\n") + vortaz_usage, 2},
    {"EmptyName", {"--output", ""}, "", "", "", std::string("vortaz: empty name after '--output'\n") + vortaz_usage, 2},
};

const std::vector<start_case> with_the_window = {
    {"AnsweredByDescription", {"--type", "dsound", "--output", "Playback", "--record", "Monitor of Tune"}, "", "",
     printout(dsound, "Playback"), "", -1},
    {"AnsweredByServerNamesForTwoChannels",
     {"--type", "dsound", "--output", "playback", "--record", "tune.monitor", "--record", "studio.monitor"}, "", "",
     printout(dsound, "Playback") + printout(dsound, "Playback"), "", -1, 2},
    {"AnsweredByPartsInAnyCase", {"--type", "WinMM", "--output", "PLAY", "--record", "of tune"}, "", "",
     printout("FSOUND_OUTPUT_WINMM", "Playback"), "", -1},
    {"OnlyTheOutputNamed", {"--output", "playback"}, "", "11x",
     type_menu + record_menu + printout(dsound, "Playback") + more_prompt, "", -1},
    {"OptionsOverrideTheFile", {"--output", "playback", "--record", "monitor of tune"},
     "type = dsound\noutput = Tune\nrecord = Monitor of Studio\nrecord = Monitor of Playback\n", "",
     printout(dsound, "Playback"), "", -1},
    {"TheFileAlone", {}, "# as a user writes it\ntype = dsound\r\noutput = Playback\nrecord = Monitor of Tune\n", "",
     printout(dsound, "Playback"), "", -1},
    {"OutputNamedAfterTheTypeMenuMatchesNothing", {"--output", "Speakers"}, "", "1", type_menu,
     "vortaz: no output driver of Direct Sound matches \"Speakers\"; the output drivers: " + outputs_quoted + "\n",
     2},
    {"FeedbackAnswered", {"--type", "dsound", "--output", "tune", "--record", "monitor of tune"}, "", "",
     printout(dsound, "Tune"), feedback(1, "Tune"), -1},
    {"FeedbackChosenInTheMenus", {}, "", "111x",
     type_menu + driver_menu + record_menu + printout(dsound, "Tune") + more_prompt, feedback(1, "Tune"), -1},
    {"FeedbackOnTheSecondChannel",
     {"--type", "dsound", "--output", "Studio", "--record", "monitor of tune", "--record", "monitor of studio"}, "",
     "", printout(dsound, "Studio") + printout(dsound, "Studio"), feedback(2, "Studio"), -1, 2},
};

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

// The program's own lines of a standard error that the sound layer and
// the libraries may also write to.
std::string own_lines(const std::string& err)
{
    std::istringstream lines(err);
    std::string line, own;
    while (std::getline(lines, line))
        if (line.compare(0, 8, "vortaz: ") == 0) own += line + "\n";
    return own;
}

// A private server with the studio sinks, and the environment of the
// program's runs: the server, Mesa's software renderer, and the settings in
// a place of their own (returned), whatever HOME holds.
std::string start_studio(std::unique_ptr<private_pulse>& pulse)
{
    pulse = std::make_unique<private_pulse>();
    if (!pulse->started())
        return "";
    pulse->export_env();
    if (std::system((pulse->shell_prefix() + studio_sinks_command).c_str()) != 0)
        return "";
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    // Mesa's driver still holds buffers at exit, before a sanitizer build's
    // leak check.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    const std::string config_home = pulse->dir() + "/config";
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    return config_home;
}

class StartOptions : public ::testing::TestWithParam<start_case> {
protected:
    void SetUp() override
    {
        config_home = start_studio(pulse);
        ASSERT_FALSE(config_home.empty()) << "no private sound server with the studio sinks";
        settings_file = config_home + "/vortaz/vortaz.conf";
        const start_case& c = GetParam();
        if (!c.settings.empty()) {
            ASSERT_EQ(mkdir(config_home.c_str(), 0700), 0);
            ASSERT_EQ(mkdir((config_home + "/vortaz").c_str(), 0700), 0);
            std::ofstream(settings_file) << c.settings;
        }
    }

    std::unique_ptr<child_process> start(const start_case& c)
    {
        child_options options;
        options.stderr_file = pulse->dir() + "/stderr.txt";
        std::vector<std::string> argv{VORTAZ_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto vortaz = std::make_unique<child_process>(argv, options);
        vortaz->send(c.keys);
        return vortaz;
    }

    std::string err_all() const { return read_file(pulse->dir() + "/stderr.txt"); }
    std::string err() const { return own_lines(err_all()); }
    std::string expected(const std::string& text) const { return replaced(text, "@FILE@", settings_file); }

    std::unique_ptr<private_pulse> pulse;
    std::string config_home, settings_file;
};

class StartOptionsBeforeTheWindow : public StartOptions {};

TEST_P(StartOptionsBeforeTheWindow, AnswerAndStatus)
{
    const start_case& c = GetParam();
    unsetenv("DISPLAY");
    auto vortaz = start(c);
    vortaz->close_input();
    EXPECT_EQ(vortaz->wait_exit(bound_ms), c.status);
    EXPECT_EQ(vortaz->output(), expected(c.out));
    EXPECT_EQ(err_all(), expected(c.err));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartOptionsBeforeTheWindow, ::testing::ValuesIn(before_the_window),
                         [](const auto& info) { return std::string(info.param.name); });

class StartOptionsWithTheWindow : public StartOptions {
protected:
    void SetUp() override
    {
        StartOptions::SetUp();
        if (HasFatalFailure())
            return;
        display = std::make_unique<xvfb_display>();
        ASSERT_TRUE(display->ok());
    }
    void TearDown() override { display.reset(); }

    std::unique_ptr<xvfb_display> display;
};

// Runs as far as the case says: the answers shown as the printout, the
// questions left asked, the meter, the window; then closes it.
TEST_P(StartOptionsWithTheWindow, AnswersQuestionsAndWarnings)
{
    const start_case& c = GetParam();
    auto vortaz = start(c);
    if (c.status >= 0) {
        EXPECT_EQ(vortaz->wait_exit(bound_ms), c.status);
        EXPECT_EQ(vortaz->output(), c.out);
        EXPECT_EQ(err(), c.err);
        return;
    }
    const std::size_t meter = vortaz->wait_for("\r", 0, bound_ms);
    ASSERT_NE(meter, std::string::npos) << vortaz->output();
    const std::string text = vortaz->output();
    const std::size_t line = text.rfind('\n', meter);
    // Past the printout, only what the channels say while they start.
    EXPECT_EQ(after_waiting_notices(text, c.out.size()), line + 1) << text;
    EXPECT_EQ(text.substr(0, c.out.size()), c.out);
    const unsigned long window = find_window(title, bound_ms);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(err(), c.err);

    ASSERT_TRUE(close_window(window));
    for (int k = 0; k < c.channels; ++k) {
        pause_ms(500);
        EXPECT_TRUE(vortaz->running()) << "ended before the key of channel " << k + 1;
        vortaz->send("k");
    }
    EXPECT_EQ(vortaz->wait_exit(bound_ms), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartOptionsWithTheWindow, ::testing::ValuesIn(with_the_window),
                         [](const auto& info) { return std::string(info.param.name); });

// The device named is the one recorded: the tune played into "Tune" is
// metered loud, and the one played into "Playback" is not heard through
// the monitor of Tune.
TEST(StartOptionsRecordsTheDeviceNamed, TheTuneIntoItsSinkIsMetered)
{
    std::unique_ptr<private_pulse> pulse;
    ASSERT_FALSE(start_studio(pulse).empty()) << "no private sound server with the studio sinks";
    xvfb_display display;
    ASSERT_TRUE(display.ok());
    const std::string tune = pulse->dir() + "/tune.raw";
    {
        const std::vector<std::int16_t> pcm = make_tune(20.0);
        std::ofstream(tune, std::ios::binary)
            .write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
    }
    // The loudest meter level shown while the tune plays into `sink`.
    auto loudest_while_playing_into = [&](child_process& vortaz, const std::string& sink) {
        const std::size_t from = vortaz.output().size();
        child_process player({"pacat", "--playback", "--device=" + sink, "--format=s16le", "--rate=44100",
                              "--channels=1", "--raw", tune});
        pause_ms(3000);
        player.terminate();
        const std::string text = vortaz.output().substr(from);
        double loudest = 0;
        for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
            const std::size_t start = text.rfind('\r', at - 1);
            if (start == std::string::npos || start + 1 >= at)
                continue;
            loudest = std::max(loudest, std::atof(text.c_str() + start + 1));
        }
        return loudest;
    };
    child_process vortaz(std::vector<std::string>{VORTAZ_PROGRAM, "--type", "dsound", "--output", "playback",
                                                  "--record", "tune.monitor"});
    ASSERT_NE(vortaz.wait_for("\r", 0, bound_ms), std::string::npos) << vortaz.output();
    const unsigned long window = find_window(title, bound_ms);
    ASSERT_NE(window, 0u);
    EXPECT_GE(loudest_while_playing_into(vortaz, "tune"), 3.0);
    pause_ms(1500);
    EXPECT_LT(loudest_while_playing_into(vortaz, "playback"), 1.0);
    ASSERT_TRUE(close_window(window));
    pause_ms(500);
    vortaz.send("k");
    EXPECT_EQ(vortaz.wait_exit(bound_ms), 0);
}

}  // namespace
