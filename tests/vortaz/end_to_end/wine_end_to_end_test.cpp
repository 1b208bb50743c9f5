// The Windows build of the visualizer end to end under Wine: a private
// PulseAudio daemon (Wine's sound goes to it through PULSE_SERVER), a
// private Xvfb with Mesa, keys typed on a pseudo-terminal (the Windows
// console reads keys from one, not from a pipe), a generated tune going in
// and the window's close button pressed at the end.
//
// The daemon's "tune" and "playback" sinks are the two halves of one
// stereo null sink, "studio", so that one recording of its monitor holds
// the tune (left) and the program's play-through (right) on one clock.

#include "child_process.h"
#include "command_line.h"
#include "dialog_texts.h"
#include "frame_image.h"
#include "private_pulse.h"
#include "scene_rig.h"
#include "shell.h"
#include "studio_sinks.h"
#include "test_tune.h"
#include "waiting_notices.h"
#include "x_window.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <glob.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The cursor-up key as a terminal sends it: one key, which the menus ignore.
const std::string cursor_up = "\x1b[A";
// Every wait below is bounded only to catch a program that stopped: Wine
// starts in a few seconds, a menu answers in well under one.
const int bound_ms = 30000;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int shell(const std::string& command) { return std::system(command.c_str()); }

std::string shell_word(const std::string& s) { return "'" + s + "'"; }

// The lines between the menu's heading (at `at`) and its closing rule.
std::vector<std::string> menu_entries(const std::string& text, std::size_t at)
{
    std::istringstream lines(text.substr(at));
    std::string line;
    std::getline(lines, line);  // the heading
    std::getline(lines, line);  // its rule
    std::vector<std::string> entries;
    while (std::getline(lines, line) && line + "\n" != rule)
        entries.push_back(line);
    return entries;
}

// The position (from 1) of `name` in `entries`, or 0.
int position_of(const std::vector<std::string>& entries, const std::string& name)
{
    const auto it = std::find(entries.begin(), entries.end(), name);
    return it == entries.end() ? 0 : int(it - entries.begin()) + 1;
}

std::vector<std::int16_t> read_pcm(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// The loudness of one channel of a stereo recording, millisecond by
// millisecond: the peak of each.
std::vector<double> loudness_ms(const std::vector<std::int16_t>& stereo, int channel)
{
    const std::size_t per_ms = 44100 / 1000;
    std::vector<double> out;
    for (std::size_t ms = 0; (ms + 1) * per_ms * 2 <= stereo.size(); ++ms) {
        int peak = 0;
        for (std::size_t k = 0; k < per_ms; ++k)
            peak = std::max(peak, std::abs(int(stereo[2 * (ms * per_ms + k) + channel])));
        out.push_back(peak);
    }
    return out;
}

// Note onsets: loud milliseconds after at least 8 quiet ones.
int count_onsets(const std::vector<double>& loudness)
{
    int onsets = 0, quiet = 0;
    for (double l : loudness) {
        const bool loud = l >= 2000;
        onsets += loud && quiet >= 8;
        quiet = loud ? 0 : quiet + 1;
    }
    return onsets;
}

// The lag (ms, up to `longest`) at which `later` follows `earlier` best
// over the milliseconds [from, to) of `earlier`, and how well: the
// correlation of the two loudness curves there. The tune's notes differ in
// loudness, so over a few of them only the true lag lines them all up; a
// short stretch, since the rate correction moves the lag as it works.
int best_lag(const std::vector<double>& earlier, const std::vector<double>& later, std::size_t from,
             std::size_t to, int longest, double& correlation)
{
    int best = 0;
    correlation = -1;
    for (int lag = 0; lag <= longest && to + std::size_t(lag) <= later.size(); ++lag) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        const double n = double(to - from);
        for (std::size_t t = from; t < to; ++t) {
            const double a = earlier[t], b = later[t + std::size_t(lag)];
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
        }
        const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
        const double r = va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
        if (r > correlation) {
            correlation = r;
            best = lag;
        }
    }
    return best;
}

// The meter lines of `meter` (text without line feeds, each line ended by
// CR): their levels, each line's bar checked against its level.
std::vector<double> meter_levels(const std::string& meter)
{
    EXPECT_EQ(meter.find('\n'), std::string::npos);
    std::vector<double> levels;
    std::size_t start = 0;
    for (std::size_t end = meter.find('\r'); end != std::string::npos; end = meter.find('\r', start)) {
        const std::string line = meter.substr(start, end - start);
        start = end + 1;
        const std::size_t vu = line.find("  VU:");
        if (vu == std::string::npos) {
            ADD_FAILURE() << "not a meter line: [" << line << "]";
            continue;
        }
        const double level = std::atof(line.c_str());
        const std::string field = line.substr(vu + 5);
        const std::size_t bar = std::min(field.find_first_not_of('='), field.size());
        EXPECT_EQ(long(bar), std::min(18L, long(level))) << line;
        EXPECT_EQ(field.find_first_not_of(' ', bar), std::string::npos) << line;
        levels.push_back(level);
    }
    return levels;
}

// vortaz.exe under Wine, in the prefix of the build tree, with keys typed on
// a terminal and its text-mode output collected.
std::unique_ptr<child_process> start_wine_vortaz(const std::vector<std::string>& args = {})
{
    child_options options;
    options.terminal_input = true;
    options.crlf_lines = true;
    std::vector<std::string> argv{"bash", VORTAZ_WINE_SCRIPT, VORTAZ_WINE_PREFIX, VORTAZ_WINDOWS_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<child_process>(argv, options);
}

// Stops every Wine process of the test's prefix (and none of any other).
void stop_wine() { shell("bash " + shell_word(VORTAZ_WINE_SCRIPT) + " " + shell_word(VORTAZ_WINE_PREFIX) + " --stop"); }

// The prefix's server and its desktop, up on the test's display before the
// program starts: the program would otherwise start the desktop itself and
// wait for it only 10 s, too short on a loaded machine (no window then).
int start_wine_desktop()
{
    return shell("bash " + shell_word(VORTAZ_WINE_SCRIPT) + " " + shell_word(VORTAZ_WINE_PREFIX) + " --desktop");
}

class WineVortaz : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = std::make_unique<xvfb_display>();
        ASSERT_TRUE(display->ok());
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        ASSERT_EQ(start_wine_desktop(), 0);
    }

    void TearDown() override
    {
        // Wine's own processes may hold the program's output open: they go
        // first, then the program's collector can finish.
        stop_wine();
        vortaz.reset();
        display.reset();
    }

    // Waits for the menu headed `heading` after `from` and its prompt;
    // gives where the heading is, npos when it does not come.
    std::size_t menu(const std::string& heading, std::size_t from)
    {
        const std::size_t at = vortaz->wait_for(heading, from, bound_ms);
        if (at == std::string::npos || vortaz->wait_for(prompt, at, bound_ms) == std::string::npos)
            return std::string::npos;
        return at;
    }

    // Answers the dialogs for one channel on NoSound (its one output and
    // recording driver); gives where the last prompt is, npos when a dialog
    // does not come.
    std::size_t answer_nosound_dialogs()
    {
        const char* const steps[][2] = {{"Output Type\n", "3"},
                                        {"NoSound Driver list\n", "1"},
                                        {"NoSound Recording device driver list\n", "1"}};
        for (const auto& step : steps) {
            if (menu(step[0], 0) == std::string::npos)
                return std::string::npos;
            vortaz->send(step[1]);
        }
        const std::size_t more_at = vortaz->wait_for(more_prompt, 0, bound_ms);
        if (more_at != std::string::npos)
            vortaz->send("x");
        return more_at;
    }

    // After the last dialog: where the meter lines begin, once the first
    // has come and the window is there; 0 when either never comes.
    std::size_t wait_for_meter(std::size_t more_at)
    {
        std::size_t from = more_at + more_prompt.size();
        if (vortaz->wait_for("\r", from, bound_ms) == std::string::npos)
            return 0;
        from = after_waiting_notices(vortaz->output(), from);
        window = find_window(title, bound_ms);
        return window ? from : 0;
    }

    // Closing the window takes the normal exit path: the channel's stop
    // waits for its key, then the program ends with status 0.
    void close_and_expect_stop_capture()
    {
        ASSERT_TRUE(close_window(window));
        pause_ms(1500);
        EXPECT_TRUE(vortaz->running()) << "ended before the key that stop_capture waits for";
        vortaz->send("k");
        EXPECT_EQ(vortaz->wait_exit(bound_ms), 0);
    }

    std::unique_ptr<xvfb_display> display;
    std::unique_ptr<child_process> vortaz;
    unsigned long window = 0;
};

// The program's own arguments are answered before GLUT starts: the usage or
// the version on standard output and status 0, any other argument status 2
// with nothing on standard output (the usage goes to standard error).
TEST(WineArguments, AnsweredBeforeGlutStarts)
{
    const struct {
        const char* argument;
        std::string out;
        int status;
    } cases[] = {
        {"--help", vortaz_usage, 0},
        {"-h", vortaz_usage, 0},
        {"--version", std::string("vortaz (quartet) ") + QUARTET_VERSION + "\n", 0},
        {"--bogus", "", 2},
        {"--fps=0", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        child_options options;
        options.crlf_lines = true;
        child_process vortaz(std::vector<std::string>{"bash", VORTAZ_WINE_SCRIPT, VORTAZ_WINE_PREFIX,
                                                      VORTAZ_WINDOWS_PROGRAM, c.argument},
                             options);
        vortaz.close_input();
        EXPECT_EQ(vortaz.wait_exit(bound_ms), c.status);
        EXPECT_EQ(vortaz.output(), c.out);
    }
    stop_wine();
}

// ESC in the first menu ends the program at once, exit status 0; a cursor
// key before it is one key and not ESC.
TEST_F(WineVortaz, EscapeEndsTheProgramAndACursorKeyIsNotEscape)
{
    vortaz = start_wine_vortaz();
    ASSERT_NE(menu("Output Type\n", 0), std::string::npos) << vortaz->output();
    vortaz->send(cursor_up);
    pause_ms(1500);
    ASSERT_TRUE(vortaz->running()) << vortaz->output();
    // Wine's console holds an ESC from a terminal until the next byte shows
    // that no sequence follows; a second ESC lets the first one go.
    vortaz->send("\x1b\x1b");
    EXPECT_EQ(vortaz->wait_exit(bound_ms), 0);
    EXPECT_EQ(vortaz->output(), output_type_menu);
}

// The Windows build takes the frame loop's options: at a cap of 10 frames a
// second, with every meter on one labelled line, the NoSound run meters no
// faster than the cap, and q in the window ends it at once, status 0.
TEST_F(WineVortaz, NoSoundTakesFrameCapAllMetersAndTheQuitKey)
{
    vortaz = start_wine_vortaz({"--fps", "10", "--meters", "all"});
    const std::size_t more_at = answer_nosound_dialogs();
    ASSERT_NE(more_at, std::string::npos) << vortaz->output();
    const std::size_t meter_from = wait_for_meter(more_at);
    ASSERT_NE(meter_from, 0u) << vortaz->output();
    const std::size_t before = vortaz->output().size();
    const auto start = std::chrono::steady_clock::now();
    pause_ms(3000);
    const std::string text = vortaz->output();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long steps = long(std::count(text.begin() + long(before), text.end(), '\r'));
    EXPECT_GT(steps, 0L);
    EXPECT_LE(steps, long(10 * seconds) + 2) << steps << " steps in " << seconds << " s";
    EXPECT_EQ(text.compare(meter_from, 10, "1: 0  VU: "), 0) << text.substr(meter_from, 40);
    ASSERT_TRUE(press_key(window, "q"));
    EXPECT_EQ(vortaz->wait_exit(bound_ms), 0);
}

// The NoSound output draws the picture of silence: the same frame as the
// Linux build's scene and shell draw at one of the 360 angles of the
// tumble, on the same Mesa.
TEST_F(WineVortaz, NoSoundWindowShowsTheLinuxBuildsPicture)
{
    vortaz = start_wine_vortaz();
    const std::size_t more_at = answer_nosound_dialogs();
    ASSERT_NE(more_at, std::string::npos) << vortaz->output();
    ASSERT_NE(wait_for_meter(more_at), 0u) << vortaz->output();
    pause_ms(1000);
    frame_image shot;
    ASSERT_TRUE(grab_window(window, shot));
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 512);
    write_png(std::string(VORTAZ_E2E_OUTPUT_DIR) + "/wine_nosound.png", shot);
    close_and_expect_stop_capture();
    stop_wine();
    vortaz.reset();
    display.reset();

    const scene_rig::silent_match closest = scene_rig::closest_silent_frame(shot);
    ASSERT_GE(closest.angle, 0) << "no scene rig";
    const int best_angle = closest.angle;
    const long best = closest.differing;
    std::printf("Wine frame: closest Linux frame at %d degrees, %ld pixels differ\n", best_angle, best);
    // Rounding of two builds of the same code on the same rasteriser moves
    // a few edge pixels at most; another angle or a missing ring changes
    // thousands.
    EXPECT_LT(best, 640L * 512 / 200);
    // Silence draws something: the rings.
    frame_image black = shot;
    std::fill(black.rgb.begin(), black.rgb.end(), 0);
    EXPECT_GT(count_differing(shot, black), 640L * 512 / 100);
}

struct output_type {
    const char* key;
    const char* name;       // heading of the driver lists
    const char* long_name;  // in the configuration printout
};

void PrintTo(const output_type& type, std::ostream* os) { *os << type.long_name; }

// With a private daemon and its studio sinks, which this process and
// Wine's sound reach.
class WineStudio : public WineVortaz {
protected:
    void SetUp() override
    {
        WineVortaz::SetUp();
        if (HasFatalFailure())
            return;
        pulse = std::make_unique<private_pulse>();
        ASSERT_TRUE(pulse->started()) << "no private PulseAudio daemon";
        pulse->export_env();
        ASSERT_EQ(shell(studio_sinks_command), 0);
    }

    void TearDown() override
    {
        WineVortaz::TearDown();
        pulse.reset();
    }

    std::unique_ptr<private_pulse> pulse;
};

class WineSound : public WineStudio, public ::testing::WithParamInterface<output_type> {
protected:
    void SetUp() override
    {
        WineStudio::SetUp();
        if (HasFatalFailure())
            return;
        tune_file = pulse->dir() + "/tune.raw";
        const std::vector<std::int16_t> tune = make_tune(5.0);
        std::ofstream(tune_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(tune.data()), std::streamsize(tune.size() * 2));
        recording = pulse->dir() + "/studio.raw";
        recorder = std::make_unique<child_process>(
            std::vector<std::string>{"parec", "--device=studio.monitor", "--format=s16le", "--rate=44100",
                                     "--channels=2", "--latency-msec=20"},
            recording);
    }

    void TearDown() override
    {
        recorder.reset();
        WineStudio::TearDown();
    }

    // Starts the program and answers its dialogs for `type`: "Playback"
    // for output, "Monitor of Tune" for recording, each found by name in
    // the lists Wine gives; checks the whole dialog text. Sets meter_from.
    void answer_dialogs(const output_type& type)
    {
        const std::string list = std::string(type.name) + " Driver list\n";
        const std::string record_list = std::string(type.name) + " Recording device driver list\n";

        vortaz = start_wine_vortaz();
        ASSERT_NE(menu("Output Type\n", 0), std::string::npos) << vortaz->output();
        vortaz->send(cursor_up);
        vortaz->send(type.key);
        const std::size_t list_at = menu(list, 0);
        ASSERT_NE(list_at, std::string::npos) << vortaz->output();
        const std::vector<std::string> outputs = menu_entries(vortaz->output(), list_at);
        const int playback = position_of(outputs, "Playback");
        ASSERT_GT(playback, 0) << vortaz->output();
        EXPECT_GT(position_of(outputs, "Tune"), 0);
        EXPECT_GT(position_of(outputs, "Studio"), 0);
        vortaz->send(std::string(1, char('0' + playback)));

        const std::size_t record_at = menu(record_list, list_at + 1);
        ASSERT_NE(record_at, std::string::npos) << vortaz->output();
        const std::vector<std::string> numbered = menu_entries(vortaz->output(), record_at);
        std::vector<std::string> inputs;
        for (std::size_t k = 0; k < numbered.size(); ++k) {
            const std::string number = std::to_string(k + 1) + " - ";
            EXPECT_EQ(numbered[k].compare(0, number.size(), number), 0) << numbered[k];
            inputs.push_back(numbered[k].substr(std::min(number.size(), numbered[k].size())));
        }
        const int monitor = position_of(inputs, "Monitor of Tune");
        ASSERT_GT(monitor, 0) << vortaz->output();
        EXPECT_GT(position_of(inputs, "Monitor of Playback"), 0);
        vortaz->send(std::string(1, char('0' + monitor)));
        const std::size_t more_at = vortaz->wait_for(more_prompt, record_at, bound_ms);
        ASSERT_NE(more_at, std::string::npos) << vortaz->output();
        vortaz->send("x");
        meter_from = wait_for_meter(more_at);
        ASSERT_NE(meter_from, 0u) << vortaz->output();

        // The whole dialog transcript, with the device names Wine gave.
        std::string expected = output_type_menu + rule + list + rule;
        for (const std::string& name : outputs)
            expected += name + "\n";
        expected += rule + prompt + rule + record_list + rule;
        for (const std::string& entry : numbered)
            expected += entry + "\n";
        expected += rule + prompt + "FSOUND Output Method : " + type.long_name + "\n" +
                    "FSOUND Mixer         : FSOUND_MIXER_QUALITY_FPU\n" + "FSOUND Driver        : Playback\n" +
                    "FSOUND Record Driver : " + inputs[0] + "\n" + more_prompt;
        EXPECT_EQ(vortaz->output().substr(0, expected.size()), expected);
        EXPECT_EQ(after_waiting_notices(vortaz->output(), expected.size()), meter_from);
    }

    std::unique_ptr<child_process> recorder;
    std::string tune_file, recording;
    std::size_t meter_from = 0;
};

// Both Windows outputs: the dialogs list Wine's devices of the daemon, the
// tune recorded from the monitor of "Tune" is metered loud and played back
// into "Playback", and closing the window ends through stop_capture.
TEST_P(WineSound, DialogsMetersAndPlayThrough)
{
    const output_type type = GetParam();
    answer_dialogs(type);
    if (HasFatalFailure())
        return;

    frame_image shot;
    ASSERT_TRUE(grab_window(window, shot));
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 512);

    pause_ms(1000);
    // From the first whole meter line on.
    const std::size_t tune_from = vortaz->wait_for("\r", vortaz->output().size(), bound_ms) + 1;
    {
        child_process player({"pacat", "--playback", "--device=tune", "--format=s16le", "--rate=44100",
                              "--channels=1", "--raw", tune_file});
        EXPECT_EQ(player.wait_exit(bound_ms), 0);
    }
    const std::string text = vortaz->output();
    const std::size_t tune_to = text.rfind('\r') + 1;
    pause_ms(500);
    recorder->terminate();

    const std::vector<double> levels = meter_levels(text.substr(tune_from, tune_to - tune_from));
    EXPECT_GT(std::count_if(levels.begin(), levels.end(), [](double l) { return l >= 3; }), 20L);

    // The tune comes back on the playback half of the studio: its notes
    // start there too, as loud as they went in. How long after, and how
    // cleanly, is a figure, not a check: Wine's streams underrun on a loaded
    // machine (bench/README.md, "the Windows build under Wine").
    const std::vector<std::int16_t> studio = read_pcm(recording);
    // Kept beside the pictures, to be listened to.
    shell("cp " + shell_word(recording) + " " +
          shell_word(std::string(VORTAZ_E2E_OUTPUT_DIR) + "/studio_" + type.name[0] + ".raw"));
    const std::vector<double> in = loudness_ms(studio, 0), out = loudness_ms(studio, 1);
    EXPECT_GE(count_onsets(in), 15);
    EXPECT_GE(count_onsets(out), 15);
    // The last two seconds of the tune.
    std::size_t last = in.size();
    while (last > 0 && in[last - 1] < 2000)
        --last;
    const std::size_t from = last > 2000 ? last - 2000 : 0;
    double correlation = 0;
    const int lag = best_lag(in, out, from, last, 600, correlation);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 10000.0);
    std::printf("%s play-through delay under Wine: %d ms (correlation %.2f)\n", type.name, lag, correlation);
    RecordProperty("delay_ms", lag);

    close_and_expect_stop_capture();
    const std::string after = vortaz->output();
    EXPECT_EQ(after.find('\n', meter_from), std::string::npos) << "only meter lines after the dialogs";
}

// The sound server going away mid-run (the devices fail under the running
// program): the program meters on, and closing the window still ends it
// through stop_capture with exit status 0, nothing waiting for ever.
TEST_P(WineSound, ServerGoingAwayHangsNothing)
{
    answer_dialogs(GetParam());
    if (HasFatalFailure())
        return;
    pause_ms(1000);
    pulse->stop();
    pause_ms(1000);
    const std::size_t after_stop = vortaz->output().size();
    EXPECT_NE(vortaz->wait_for("\r", after_stop, bound_ms), std::string::npos) << "the meter stopped";
    close_and_expect_stop_capture();
}

INSTANTIATE_TEST_SUITE_P(Outputs, WineSound,
                         ::testing::Values(output_type{"1", "Direct Sound", "FSOUND_OUTPUT_DSOUND"},
                                           output_type{"2", "Windows Multimedia Waveout",
                                                       "FSOUND_OUTPUT_WINMM"}),
                         [](const ::testing::TestParamInfo<output_type>& info) {
                             return info.param.key[0] == '1' ? std::string("DirectSound")
                                                             : std::string("Waveout");
                         });

} // namespace

namespace {

// The Windows build takes the dialogs' answers by name too: from the
// command line and from its settings file in %APPDATA%, the names Wine
// gives its devices of the daemon (a DirectSound GUID or a WinMM number
// after each in the list).
struct wine_start_case {
    const char* name;
    std::vector<std::string> args;
    std::string settings;  // the settings file's text; none when empty
    int status;            // -1: runs until its window is closed
    // Standard output holds these, in this order (up to its first meter
    // line for a program that runs)...
    std::vector<std::string> out;
    // ...and these in Wine's order of the devices.
    std::vector<std::string> devices;
    std::string err;  // the program's own line on standard error, or ""
};

void PrintTo(const wine_start_case& c, std::ostream* os) { *os << c.name; }

const std::string wine_types =
    "Output types (--type):\ndsound\tDirect Sound\nwinmm\tWindows Multimedia Waveout\nnosound\tNoSound\n";

const std::vector<wine_start_case> wine_start_cases = {
    {"ListDirectSound", {"--list"}, "", 0,
     {wine_types + "Output drivers of Direct Sound (--output):\n",
      "Recording devices of Direct Sound (--record):\n"},
     {"\nPlayback\t{", "\nTune\t{", "\nMonitor of Tune\t{"}, ""},
    {"ListWaveoutOfTheFile", {"--list"}, "type = winmm\n", 0,
     {wine_types + "Output drivers of Windows Multimedia Waveout (--output):\n",
      "Recording devices of Windows Multimedia Waveout (--record):\n"},
     {"\nPlayback\t", "\nMonitor of Tune\t"}, ""},
    {"NoMatch", {"--type", "dsound", "--output", "Speakers"}, "", 2, {}, {},
     "vortaz: no output driver of Direct Sound matches \"Speakers\"; the output drivers: "},
    {"BadLineInTheFile", {}, "type = dsound\nspeed = 2\n", 2, {}, {},
     "\\vortaz\\vortaz.conf:2: unknown setting 'speed'"},
    {"AnsweredDirectSound", {"--type", "dsound", "--output", "playback", "--record", "monitor of tune"}, "", -1,
     {"FSOUND Output Method : FSOUND_OUTPUT_DSOUND\nFSOUND Mixer         : FSOUND_MIXER_QUALITY_FPU\n"
      "FSOUND Driver        : Playback\nFSOUND Record Driver : "},
     {}, ""},
    {"AnsweredWaveoutFromTheFile", {"--record", "Monitor of Tune"},
     "type = 2\noutput = Playback\nrecord = Monitor of Studio\n", -1,
     {"FSOUND Output Method : FSOUND_OUTPUT_WINMM\nFSOUND Mixer         : FSOUND_MIXER_QUALITY_FPU\n"
      "FSOUND Driver        : Playback\nFSOUND Record Driver : "},
     {}, ""},
};

class WineStartOptions : public WineStudio, public ::testing::WithParamInterface<wine_start_case> {
protected:
    void SetUp() override
    {
        WineStudio::SetUp();
        if (HasFatalFailure())
            return;
        // The prefix's own %APPDATA% (Wine sets it from the user's
        // profile): made by the first program Wine runs in it.
        ASSERT_EQ(shell("bash " + shell_word(VORTAZ_WINE_SCRIPT) + " " + shell_word(VORTAZ_WINE_PREFIX) +
                        " " + shell_word(VORTAZ_WINDOWS_PROGRAM) + " --version >/dev/null"),
                  0);
        glob_t found{};
        const std::string pattern = std::string(VORTAZ_WINE_PREFIX) + "/drive_c/users/*/AppData/Roaming";
        if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
            for (std::size_t k = 0; k < found.gl_pathc; ++k)
                if (!std::strstr(found.gl_pathv[k], "/users/Public/"))
                    settings_dir = std::string(found.gl_pathv[k]) + "/vortaz";
        globfree(&found);
        ASSERT_FALSE(settings_dir.empty()) << "no %APPDATA% in the prefix";
        ASSERT_EQ(shell("mkdir -p " + shell_word(settings_dir)), 0);
        if (!GetParam().settings.empty())
            std::ofstream(settings_dir + "/vortaz.conf") << GetParam().settings;
    }

    void TearDown() override
    {
        shell("rm -rf " + shell_word(settings_dir));
        WineStudio::TearDown();
    }

    std::string settings_dir;
};

TEST_P(WineStartOptions, AnswersAndStatus)
{
    const wine_start_case& c = GetParam();
    child_options options;
    options.terminal_input = true;
    options.crlf_lines = true;
    options.stderr_file = pulse->dir() + "/stderr.txt";
    std::vector<std::string> argv{"bash", VORTAZ_WINE_SCRIPT, VORTAZ_WINE_PREFIX, VORTAZ_WINDOWS_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    vortaz = std::make_unique<child_process>(argv, options);
    std::string text;
    if (c.status >= 0) {
        EXPECT_EQ(vortaz->wait_exit(bound_ms), c.status);
        text = vortaz->output();
    } else {
        const std::size_t meter = vortaz->wait_for("\r", 0, bound_ms);
        ASSERT_NE(meter, std::string::npos) << vortaz->output();
        text = vortaz->output().substr(0, meter);
        window = find_window(title, bound_ms);
        ASSERT_NE(window, 0u);
        // No question: the printout and the meter, nothing between them
        // but what a slow channel says while it starts.
        const std::size_t printout_end = text.find('\n', text.find("FSOUND Record Driver : ")) + 1;
        EXPECT_EQ(after_waiting_notices(text, printout_end), text.rfind('\n') + 1) << text;
        close_and_expect_stop_capture();
    }
    std::size_t at = 0;
    for (const std::string& part : c.out) {
        const std::size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << "[" << part << "] in\n" << text;
        if (found != std::string::npos)
            at = found + part.size();
    }
    for (const std::string& device : c.devices)
        EXPECT_NE(text.find(device), std::string::npos) << "[" << device << "] in\n" << text;
    if (c.out.empty()) {
        EXPECT_EQ(text, "");
    }
    std::ifstream errors(pulse->dir() + "/stderr.txt");
    std::string line, own;
    // A run ended by its window's close button says which key it waits for:
    // that is not one of the lines the case expects.
    const std::string stop_prompt = "vortaz: press a key on the console to stop channel ";
    long prompts = 0;
    while (std::getline(errors, line)) {
        if (line.compare(0, stop_prompt.size(), stop_prompt) == 0)
            ++prompts;
        else if (line.compare(0, 8, "vortaz: ") == 0)
            own += line + "\n";
    }
    EXPECT_EQ(prompts, c.status < 0 ? 1 : 0);
    if (c.err.empty()) {
        EXPECT_EQ(own, "");
    } else {
        EXPECT_NE(own.find(c.err), std::string::npos) << own;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WineStartOptions, ::testing::ValuesIn(wine_start_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
