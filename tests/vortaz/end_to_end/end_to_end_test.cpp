// The whole visualizer on real parts: a private sound server (PulseAudio, or
// PipeWire when VORTAZ_SOUND_SERVER says so, which the script reads), a private
// Xvfb with Mesa, the program driven by keys on standard input, a generated
// tune going in, the window's close button pressed at the end.
//
// The daemon's "tune" and "playback" sinks are made the two halves of one
// stereo null sink, "studio": the tune sounds on its left, the program's
// play-through on its right, and one recording of the studio's monitor
// holds both on one sample clock, so the delay between them is exact.

#include "child_process.h"
#include "frame_image.h"
#include "studio_sinks.h"
#include "scene_rig.h"
#include "test_tune.h"
#include "waiting_notices.h"
#include "x_window.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string title = "---===VORTAZ: Live music visualiation===---";
const int rate = 44100;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int run(const std::string& command) { return std::system(command.c_str()); }

std::string shell_word(const std::string& s) { return "'" + s + "'"; }

// A private daemon, started and stopped by the project's script; its client
// settings become this process's environment, so every child reaches it.
class private_pulse {
public:
    private_pulse()
    {
        char tmpl[] = "/tmp/vortaz-e2e-XXXXXX";
        dir_ = mkdtemp(tmpl) ? tmpl : "";
        if (dir_.empty() || run("bash " + shell_word(script()) + " start " + shell_word(dir_)) != 0)
            return;
        std::ifstream env(dir_ + "/env");
        std::string line;
        while (std::getline(env, line)) {
            if (line.compare(0, 7, "export ") != 0)
                continue;
            const std::size_t eq = line.find('=');
            setenv(line.substr(7, eq - 7).c_str(), line.substr(eq + 1).c_str(), 1);
        }
        ok_ = true;
    }
    ~private_pulse()
    {
        if (!dir_.empty()) {
            run("bash " + shell_word(script()) + " stop " + shell_word(dir_));
            run("rm -rf " + shell_word(dir_));
        }
    }
    bool ok() const { return ok_; }
    const std::string& dir() const { return dir_; }

private:
    static std::string script() { return std::string(VORTAZ_SOURCE_DIR) + "/scripts/private-pulse.sh"; }
    std::string dir_;
    bool ok_ = false;
};

bool write_raw(const std::string& path, const std::vector<std::int16_t>& pcm)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
    return bool(f);
}

std::vector<std::int16_t> read_raw(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// Note onsets in one channel of the studio recording, in ms: the first
// millisecond loud again after at least 8 quiet ones.
std::vector<int> onsets_ms(const std::vector<std::int16_t>& stereo, int channel)
{
    const int block = rate / 1000;
    std::vector<int> out;
    int quiet = 0;
    for (std::size_t ms = 0; (ms + 1) * block * 2 <= stereo.size(); ++ms) {
        int peak = 0;
        for (int k = 0; k < block; ++k)
            peak = std::max(peak, std::abs(int(stereo[2 * (ms * block + k) + channel])));
        if (peak < 2000) {
            ++quiet;
            continue;
        }
        if (quiet >= 8)
            out.push_back(int(ms));
        quiet = 0;
    }
    return out;
}

// For every note of the tune (left) the delay until it starts again in the
// play-through (right); notes that never come back within 200 ms are left
// out.
std::vector<int> note_delays_ms(const std::vector<std::int16_t>& stereo)
{
    const std::vector<int> in = onsets_ms(stereo, 0), out = onsets_ms(stereo, 1);
    std::vector<int> delays;
    for (int t : in)
        for (int u : out)
            if (u >= t && u < t + 200) {
                delays.push_back(u - t);
                break;
            }
    return delays;
}

// The key that picks the entry named `name` from the menu starting at
// `from`: numbered entries ("2 - Monitor of Tune") or plain ones.
char key_for(const std::string& text, std::size_t from, const std::string& name)
{
    std::istringstream lines(text.substr(from));
    std::string line;
    int plain = 0, rules = 0;
    // The heading, its rule, the entries, the closing rule.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (line.compare(0, 5, "-----") == 0) {
            if (++rules == 2)
                break;
            continue;
        }
        ++plain;
        const std::size_t dash = line.find(" - ");
        if (dash != std::string::npos && line.substr(dash + 3) == name)
            return char('0' + std::atoi(line.c_str()));
        if (line == name)
            return char('0' + plain);
    }
    return 0;
}

long differing(const frame_image& a, const frame_image& b) { return count_differing(a, b); }

// Pixels around the middle, where the centre sphere is drawn, that differ
// between `a` and `b`; sizes must match.
long differing_near_centre(const frame_image& a, const frame_image& b)
{
    long n = 0;
    for (int y = a.height / 2 - 40; y < a.height / 2 + 40; ++y)
        for (int x = a.width / 2 - 3; x < a.width / 2 + 3; ++x)
            n += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0;
    return n;
}

long lit_near_centre(const frame_image& f)
{
    frame_image black = f;
    std::fill(black.rgb.begin(), black.rgb.end(), 0);
    return differing_near_centre(f, black);
}

// Silence moves nothing: the picture is the rings at rest at some angle,
// the one of the program's frame count, and no centre sphere. The rings'
// top and bottom edges cross the middle at some angles: there the picture
// matches the resting rings pixel for pixel. Here the program is gone, and
// its display too: the rig starts its own.
void expect_silent_picture(const frame_image& shot)
{
    const scene_rig::silent_match rest = scene_rig::closest_silent_frame(shot);
    ASSERT_GE(rest.angle, 0) << "no scene rig";
    std::printf("silent picture: resting rings at %d degrees, %ld pixels differ\n", rest.angle, rest.differing);
    write_png(std::string(VORTAZ_E2E_OUTPUT_DIR) + "/resting_rings.png", rest.frame);
    EXPECT_LT(rest.differing, long(shot.width) * shot.height / 100) << "displaced or missing rings";
    EXPECT_LT(differing_near_centre(shot, rest.frame), 20) << "a centre sphere";
}

// The centre sphere follows the music from moment to moment and may be
// gone in a picture that falls between two notes: the brightest of the
// pictures taken while the tune played.
long lit_near_centre_while_playing(const std::vector<frame_image>& shots)
{
    long most = 0;
    for (std::size_t k = 1; k < shots.size(); ++k)
        most = std::max(most, lit_near_centre(shots[k]));
    return most;
}


// Mesa's driver still holds buffers when the program exits and is unloaded
// before a sanitizer build's leak check, which would then change the exit
// status; the program's other sanitizer checks stay on.
void no_leak_check_in_children()
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (!asan || !std::strstr(asan, ":detect_leaks=0"))
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
}

const std::string menu_prompt = "Press a corresponding number or ESC to quit\n";
const std::string more_prompt =
    "===============================================================\n"
    "Press d to get another input device, any other key to continue\n"
    "===============================================================\n";
const std::string rule = "---------------------------------------------------------\n";

// What the program writes up to its first meter line, choosing Direct Sound,
// the "Playback" sink and "Monitor of Tune" for each of `channels` channels.
std::string expected_dialogs(int channels)
{
    std::string text = rule + "Output Type\n" + rule + "1 - Direct Sound\n2 - Windows Multimedia Waveout\n" +
                       "3 - NoSound\n" + rule + menu_prompt + rule + "Direct Sound Driver list\n" + rule +
                       "Tune\nStudio\nPlayback\n" + rule + menu_prompt;
    for (int k = 0; k < channels; ++k)
        text += rule + "Direct Sound Recording device driver list\n" + rule +
                "1 - Monitor of Tune\n2 - Monitor of Studio\n3 - Monitor of Playback\n" + rule + menu_prompt +
                "FSOUND Output Method : FSOUND_OUTPUT_DSOUND\n" +
                "FSOUND Mixer         : FSOUND_MIXER_QUALITY_FPU\n" + "FSOUND Driver        : Playback\n" +
                "FSOUND Record Driver : Monitor of Tune\n" + more_prompt;
    return text;
}

// One run of the program on its own daemon and display, with the studio
// wiring above and a recording of the studio running throughout.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        pulse = std::make_unique<private_pulse>();
        ASSERT_TRUE(pulse->ok()) << "no private sound server";
        ASSERT_EQ(run(studio_sinks_command),
                  0);
        display = std::make_unique<xvfb_display>();
        ASSERT_TRUE(display->ok());
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        no_leak_check_in_children();
        recording = pulse->dir() + "/studio.raw";
        tune_file = pulse->dir() + "/tune.raw";
        ASSERT_TRUE(write_raw(tune_file, make_tune(20.0)));
        recorder = std::make_unique<child_process>(
            std::vector<std::string>{"parec", "--device=studio.monitor", "--format=s16le", "--rate=44100",
                                     "--channels=2", "--latency-msec=20"},
            recording);
    }

    void TearDown() override
    {
        vortaz.reset();
        recorder.reset();
        display.reset();
        pulse.reset();
    }

    // Waits (from `from` on, at most `timeout_ms`) for the menu headed
    // `heading` and its prompt, then presses the key of the entry `name`;
    // `at` is where the heading showed. False when any of it never comes.
    bool choose(const std::string& heading, std::size_t from, int timeout_ms, const std::string& name,
                std::size_t& at)
    {
        at = vortaz->wait_for(heading, from, timeout_ms);
        if (at == std::string::npos || vortaz->wait_for(menu_prompt, at, 30000) == std::string::npos)
            return false;
        const char key = key_for(vortaz->output(), at, name);
        if (!key)
            return false;
        vortaz->send(std::string(1, key));
        return true;
    }

    // Starts the program and answers its dialogs; returns where the meter
    // lines begin in its output. Each wait is bounded at 30 s only to catch
    // a program that stopped: a sanitizer build on a loaded machine takes a
    // second or two. `args` are the program's options; `terminal` puts a
    // pseudo-terminal on its standard input instead of a pipe. Its standard
    // error goes to errors_file.
    std::size_t start_vortaz(int channels, const std::vector<std::string>& args = {}, bool terminal = false,
                             bool errors_on_terminal = false)
    {
        std::size_t at = answer_dialogs(channels, args, terminal, errors_on_terminal);
        if (at == 0)
            return 0;
        if (vortaz->wait_for("\r", at, 30000) == std::string::npos)
            return 0;
        at = after_waiting_notices(vortaz->output(), at);
        window = find_window(title, 30000);
        return window ? at : 0;
    }

    // Starts the program and answers its dialogs up to the last key; returns
    // where the output stood after the last prompt, 0 when a dialog never
    // came.
    std::size_t answer_dialogs(int channels, const std::vector<std::string>& args, bool terminal,
                               bool errors_on_terminal = false)
    {
        std::vector<std::string> argv{VORTAZ_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        child_options options;
        options.terminal_input = terminal;
        errors_file = pulse->dir() + "/stderr.txt";
        options.stderr_file = errors_file;
        options.stderr_on_terminal = errors_on_terminal;
        vortaz = std::make_unique<child_process>(argv, options);
        if (vortaz->wait_for(menu_prompt, 0, 30000) == std::string::npos)
            return 0;
        vortaz->send("1");
        std::size_t at = 0;
        if (!choose(" Driver list\n", 0, 30000, "Playback", at))
            return 0;
        for (int channel = 0; channel < channels; ++channel) {
            if (!choose("Recording device driver list\n", at + 1, 30000, "Monitor of Tune", at))
                return 0;
            at = vortaz->wait_for(more_prompt, at, 30000);
            if (at == std::string::npos)
                return 0;
            vortaz->send(channel + 1 < channels ? "d" : "x");
        }
        return at + more_prompt.size();
    }

    // Where the output has `steps` more idle steps of `channels` meter lines
    // each than at `from`; npos when they never come. The bound only catches
    // a program that stopped metering: a step takes well under 100 ms even
    // on a slow, loaded machine.
    std::size_t after_steps(std::size_t from, int steps, int channels)
    {
        for (int k = 0; k < steps * channels && from != std::string::npos; ++k) {
            from = vortaz->wait_for("\r", from, 30000);
            if (from != std::string::npos)
                ++from;
        }
        return from;
    }

    // Plays the tune into "tune" and takes pictures of the window while it
    // sounds; the first one before it starts. Between two pictures the
    // program takes at least a few idle steps as well as the time given, so
    // that the rings have turned whatever the frame rate; the tune (20 s) is
    // long enough for a slow machine, and stopped after the last picture.
    // Records where the output stood while the tune played (tune_from,
    // tune_to).
    std::vector<frame_image> play_tune_and_watch(const std::string& name, int channels)
    {
        const int steps_between_shots = 8;
        std::vector<frame_image> shots(1);
        pause_ms(800);
        std::size_t at = after_steps(vortaz->output().size(), steps_between_shots, channels);
        EXPECT_NE(at, std::string::npos) << "the meter stopped before shot 0";
        EXPECT_TRUE(grab_window(window, shots[0])) << "shot 0";
        tune_from = vortaz->output().size();
        child_process player({"pacat", "--playback", "--device=tune", "--format=s16le", "--rate=44100",
                              "--channels=1", "--raw", tune_file});
        for (int k = 0; k < 3; ++k) {
            pause_ms(k == 0 ? 1500 : 600);
            at = after_steps(at, steps_between_shots, channels);
            EXPECT_NE(at, std::string::npos) << "the meter stopped before shot " << k + 1;
            shots.emplace_back();
            EXPECT_TRUE(grab_window(window, shots.back())) << "shot " << k + 1;
        }
        const std::string dir = std::string(VORTAZ_E2E_OUTPUT_DIR) + "/" + name;
        for (std::size_t k = 0; k < shots.size(); ++k)
            write_png(dir + "_" + std::to_string(k) + ".png", shots[k]);
        // A few more notes for the play-through figure.
        pause_ms(1500);
        EXPECT_TRUE(player.running()) << "the tune ended before the pictures were taken";
        tune_to = vortaz->output().size();
        player.terminate();
        pause_ms(500);
        return shots;
    }

    std::unique_ptr<private_pulse> pulse;
    std::unique_ptr<xvfb_display> display;
    std::unique_ptr<child_process> recorder;
    std::unique_ptr<child_process> vortaz;
    // What the program wrote to standard error so far.
    std::string errors() const
    {
        std::ifstream f(errors_file);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

    std::string recording, tune_file, errors_file;
    unsigned long window = 0;
    std::size_t tune_from = 0, tune_to = 0;
};

// The levels of the meter lines after `from`: each rewritten in place with a
// carriage return, never a line feed, the bar as long as the level's whole
// part.
std::vector<double> meter_levels(const std::string& text, std::size_t from)
{
    const std::string meter = text.substr(from, text.rfind('\r') + 1 - from);
    EXPECT_EQ(meter.find('\n'), std::string::npos);
    std::vector<double> levels;
    std::size_t start = 0;
    for (std::size_t end = meter.find('\r', start); end != std::string::npos; end = meter.find('\r', start)) {
        // "<level>  VU:<bar>", padded with spaces to a field of 15.
        const std::string line = meter.substr(start, end - start);
        const std::size_t vu = line.find("  VU:");
        char* level_end = nullptr;
        const double level = std::strtod(line.c_str(), &level_end);
        EXPECT_TRUE(vu != std::string::npos && level_end == line.c_str() + vu) << "[" << line << "]";
        if (vu != std::string::npos) {
            const std::string field = line.substr(vu + 5);
            const std::size_t bar = field.find_first_not_of('=');
            const std::size_t bar_length = bar == std::string::npos ? field.size() : bar;
            EXPECT_EQ(long(bar_length), std::min(18L, long(level))) << line;
            EXPECT_EQ(field.find_first_not_of(' ', bar_length), std::string::npos) << line;
            EXPECT_GE(long(field.size()), 15L) << line;
        }
        levels.push_back(level);
        start = end + 1;
    }
    return levels;
}

// Meter lines in `text` from `from` up to byte `to`.
long lines_between(const std::string& text, std::size_t from, std::size_t to)
{
    return long(std::count(text.begin() + long(from), text.begin() + long(std::min(to, text.size())), '\r'));
}

// The whole console transcript of a run with `channels` channels: the
// dialogs as answered, then meter lines only. Nothing here depends on how
// many frames the machine draws a second: every idle step meters every
// channel once, each channel's level decays by 0.6 a step at most and never
// below 0 (it may jump up at any step), and the tune makes it loud at least
// once. That the meter goes on between the pictures is checked as they are
// taken.
void check_transcript(const std::string& text, std::size_t meter_from, int channels, std::size_t tune_from,
                      std::size_t tune_to)
{
    const std::string dialogs = expected_dialogs(channels);
    EXPECT_EQ(text.substr(0, dialogs.size()), dialogs);
    EXPECT_EQ(after_waiting_notices(text, dialogs.size()), meter_from);
    const std::vector<double> levels = meter_levels(text, meter_from);
    EXPECT_EQ(long(levels.size()) % channels, 0) << "whole idle steps";
    // Printed with six digits: two levels above 10 are off by up to 0.0001
    // between them, and the float 0.6f the level falls by is a little over
    // 0.6: half as much again keeps a fall of exactly one step inside.
    const double printing = 1.5e-4;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const bool falls_too_fast = k >= std::size_t(channels) && levels[k] < levels[k - channels] - 0.6 - printing;
        if (levels[k] < 0.0 || falls_too_fast) {
            ADD_FAILURE() << "channel " << k % channels << ", line " << k << ": " << levels[k] << " after "
                          << (k >= std::size_t(channels) ? levels[k - channels] : 0.0)
                          << "; the level falls by 0.6 a step at most, never below 0";
            break;
        }
    }
    const long first = lines_between(text, meter_from, tune_from), last = lines_between(text, meter_from, tune_to);
    ASSERT_LT(first, last) << "no meter line while the tune played";
    ASSERT_LE(std::size_t(last), levels.size());
    EXPECT_GE(*std::max_element(levels.begin() + first, levels.begin() + last), 3.0) << "never loud while the tune played";
}

} // namespace

TEST_F(EndToEnd, OneChannelDrawsMetersAndPlaysTheTuneBack)
{
    const std::size_t meter_from = start_vortaz(1);
    ASSERT_NE(meter_from, 0u) << vortaz->output();
    const std::vector<frame_image> shots = play_tune_and_watch("one_channel", 1);
    ASSERT_EQ(shots.size(), 4u);
    for (const frame_image& shot : shots) {
        ASSERT_GT(shot.width, 600);
        ASSERT_GT(shot.height, 500);
    }

    // Silence (checked at the end): the rings at rest. Music: the centre
    // glows, and the rings and glow move from picture to picture (the
    // pictures are some frames apart).
    EXPECT_GT(lit_near_centre_while_playing(shots), 200);
    const long area = long(shots[0].width) * shots[0].height;
    for (std::size_t k = 1; k < shots.size(); ++k)
        EXPECT_GT(differing(shots[k], shots[k - 1]), area / 20) << k;

    // The tune comes back out of the "playback" sink, and nothing before it:
    // the right half of the studio is silent until the first note on the
    // left. How long after is a figure, printed here and measured by
    // fsound_latency_bench; the correction that holds it is tested in
    // fsound.sound_server.CaptureChannelHoldsThePlaybackBehindTheRecording.
    recorder->terminate();
    const std::vector<std::int16_t> studio = read_raw(recording);
    write_raw(std::string(VORTAZ_E2E_OUTPUT_DIR) + "/one_channel.raw", studio);
    const std::vector<int> in = onsets_ms(studio, 0), out = onsets_ms(studio, 1);
    ASSERT_FALSE(in.empty()) << "the tune was not recorded";
    ASSERT_FALSE(out.empty()) << "the tune did not come back";
    EXPECT_GE(out.front(), in.front());
    EXPECT_GE(out.size(), in.size() / 2) << "most notes come back";
    std::vector<int> delays = note_delays_ms(studio);
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
        std::printf("play-through delay: median %d ms over %zu notes (%d to %d ms)\n", delays[delays.size() / 2],
                    delays.size(), delays.front(), delays.back());
        RecordProperty("delay_ms", delays[delays.size() / 2]);
    }

    // Closed, the program waits in the exit hook for the channel's key.
    ASSERT_TRUE(close_window(window));
    pause_ms(700);
    EXPECT_TRUE(vortaz->running());
    vortaz->send("k");
    EXPECT_EQ(vortaz->wait_exit(30000), 0);
    check_transcript(vortaz->output(), meter_from, 1, tune_from, tune_to);
    vortaz.reset();
    display.reset();
    expect_silent_picture(shots[0]);
}

TEST_F(EndToEnd, TwoChannelsAreMeteredAndClosingTheWindowStopsEachAfterItsKey)
{
    const std::size_t meter_from = start_vortaz(2);
    ASSERT_NE(meter_from, 0u) << vortaz->output();
    const std::vector<frame_image> shots = play_tune_and_watch("two_channels", 2);
    ASSERT_EQ(shots.size(), 4u);
    for (const frame_image& shot : shots) {
        ASSERT_GT(shot.width, 600);
        ASSERT_GT(shot.height, 500);
    }
    EXPECT_GT(lit_near_centre_while_playing(shots), 200);
    // Both channels play the tune back; the rate correction of each compares
    // with the other's cursors, so their two copies drift apart and fill the
    // gaps between the notes: only that the tune comes out is checked here.
    recorder->terminate();
    const std::vector<std::int16_t> studio = read_raw(recording);
    int loudest_out = 0;
    for (std::size_t k = 1; k < studio.size(); k += 2)
        loudest_out = std::max(loudest_out, std::abs(int(studio[k])));
    EXPECT_GT(loudest_out, 10000);
    EXPECT_FALSE(onsets_ms(studio, 1).empty());

    // The close button takes the normal exit path: each channel's stop waits
    // for its own key, and the process ends with status 0.
    ASSERT_TRUE(close_window(window));
    pause_ms(700);
    EXPECT_TRUE(vortaz->running());
    vortaz->send("a");
    pause_ms(700);
    EXPECT_TRUE(vortaz->running());
    vortaz->send("b");
    EXPECT_EQ(vortaz->wait_exit(30000), 0);
    // Stopped channels leave no stream behind on the server: what is left
    // is the studio wiring's own.
    EXPECT_EQ(run("test \"$(pactl list short sink-inputs | wc -l)\" = 2"
                  " && test -z \"$(pactl list short source-outputs)\""), 0);

    check_transcript(vortaz->output(), meter_from, 2, tune_from, tune_to);
}

// ESC in a set-up menu ends the program at once: the exit hook that stops
// channels (and waits for a key per channel) is not registered yet, so it
// must not wait for the key it would never get, with standard input open.
TEST(EndToEndSetUp, EscapeInAMenuEndsTheProgramAtOnce)
{
    xvfb_display display;
    ASSERT_TRUE(display.ok());
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    no_leak_check_in_children();
    const std::string first_menu = rule + "Output Type\n" + rule + "1 - Direct Sound\n" +
                                   "2 - Windows Multimedia Waveout\n3 - NoSound\n" + rule + menu_prompt;
    struct step {
        const char* keys_before_escape;
        const char* last_text;
    };
    // In the output-type menu; in the second channel's device menu on the
    // NoSound output (its one output and recording driver).
    const step steps[] = {{"", "Output Type\n"}, {"31" "1d", "Recording device driver list\n"}};
    for (const step& s : steps) {
        child_process vortaz({VORTAZ_PROGRAM});
        std::size_t at = vortaz.wait_for(menu_prompt, 0, 30000);
        ASSERT_NE(at, std::string::npos);
        for (const char* k = s.keys_before_escape; *k; ++k) {
            vortaz.send(std::string(1, *k));
            pause_ms(150);
        }
        if (*s.keys_before_escape) {
            at = vortaz.wait_for(s.last_text, first_menu.size(), 30000);
            ASSERT_NE(at, std::string::npos) << vortaz.output();
            ASSERT_NE(vortaz.wait_for(menu_prompt, at, 30000), std::string::npos) << vortaz.output();
        }
        // Still waiting in the menu: an exit before the key is no pass.
        pause_ms(150);
        ASSERT_TRUE(vortaz.running()) << vortaz.output();
        vortaz.send("\x1b");
        // A generous bound: the exit takes well under a second, a wait for a
        // key would last for ever.
        EXPECT_EQ(vortaz.wait_exit(30000), 0) << vortaz.output();
        if (!*s.keys_before_escape) {
            EXPECT_EQ(vortaz.output(), first_menu);
        }
    }
}

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Pixels that are not black.
long lit(const frame_image& f, int x0, int y0, int x1, int y1)
{
    long n = 0;
    for (int y = y0; y < std::min(y1, f.height); ++y)
        for (int x = x0; x < std::min(x1, f.width); ++x)
            n += !f.black(x, y);
    return n;
}

} // namespace

// ESC or q in the window ends the program at once, status 0: no key on the
// console, whose input stays open, is waited for.
TEST_F(EndToEnd, QuitKeysInTheWindowEndAtOnce)
{
    for (const char* key : {"Escape", "q"}) {
        const std::size_t meter_from = start_vortaz(1);
        ASSERT_NE(meter_from, 0u) << vortaz->output();
        ASSERT_NE(after_steps(meter_from, 5, 1), std::string::npos);
        ASSERT_TRUE(press_key(window, key)) << key;
        EXPECT_EQ(vortaz->wait_exit(30000), 0) << key;
        EXPECT_FALSE(has(errors(), "press a key")) << errors();
        EXPECT_EQ(vortaz->output().find('\n', meter_from), std::string::npos) << "nothing new on standard output";
    }
}

// With standard error on the terminal, the exit ends the meter line there,
// so that the shell's prompt starts on a line of its own; standard output
// gets nothing new.
TEST_F(EndToEnd, ExitEndsTheMeterLineOnATerminal)
{
    const std::size_t meter_from = start_vortaz(1, {}, true, true);
    ASSERT_NE(meter_from, 0u) << vortaz->output();
    ASSERT_NE(after_steps(meter_from, 5, 1), std::string::npos);
    const std::size_t before = vortaz->terminal_output().size();
    ASSERT_TRUE(press_key(window, "q"));
    EXPECT_EQ(vortaz->wait_exit(30000), 0);
    std::string written;
    for (int k = 0; k < 100 && written.empty(); ++k, pause_ms(50))
        written = vortaz->terminal_output().substr(before);
    // The terminal turns the line end into CR LF.
    EXPECT_EQ(written, "\r\n");
    EXPECT_EQ(vortaz->output().find('\n', meter_from), std::string::npos);
}

// After the close button, standard error says what each channel waits for;
// a key typed on the terminal while the window drew is not one of them.
TEST_F(EndToEnd, ClosingTheWindowPromptsForKeysTypedAfterIt)
{
    const std::size_t meter_from = start_vortaz(1, {}, true);
    ASSERT_NE(meter_from, 0u) << vortaz->output();
    ASSERT_NE(after_steps(meter_from, 5, 1), std::string::npos);
    vortaz->send("z");
    pause_ms(300);
    ASSERT_TRUE(close_window(window));
    pause_ms(1000);
    EXPECT_TRUE(vortaz->running()) << "the key typed before the close stopped the channel";
    EXPECT_TRUE(has(errors(), "vortaz: press a key on the console to stop channel 1 of 1\n")) << errors();
    vortaz->send("k");
    EXPECT_EQ(vortaz->wait_exit(30000), 0);
}

// The display goes away under the program (the X server ends): the exit
// that Xlib then takes does not wait for keys that nobody is told to press;
// it says why it stops, and the status is not 0.
TEST_F(EndToEnd, LostDisplayStopsTheChannelsWithoutWaiting)
{
    const std::size_t meter_from = start_vortaz(1);
    ASSERT_NE(meter_from, 0u) << vortaz->output();
    ASSERT_NE(after_steps(meter_from, 5, 1), std::string::npos);
    display.reset();
    const int status = vortaz->wait_exit(30000);
    EXPECT_NE(status, -1) << "still waiting";
    EXPECT_NE(status, 0);
    EXPECT_TRUE(has(errors(), "stopping the channels without waiting for keys")) << errors();
}

// At a cap of 10 frames a second the program meters, draws and plays the
// tune back as without one, and draws no more often than the cap allows.
TEST_F(EndToEnd, FrameCapKeepsPlayThroughAndMeter)
{
    const std::size_t meter_from = start_vortaz(1, {"--fps", "10"});
    ASSERT_NE(meter_from, 0u) << vortaz->output();
    const std::size_t before = vortaz->output().size();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<frame_image> shots = play_tune_and_watch("fps_10", 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long steps = lines_between(vortaz->output(), before, std::string::npos);
    EXPECT_LE(steps, long(10 * seconds) + 2) << steps << " steps in " << seconds << " s";
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_GT(lit_near_centre_while_playing(shots), 200);

    recorder->terminate();
    const std::vector<std::int16_t> studio = read_raw(recording);
    const std::vector<int> in = onsets_ms(studio, 0), out = onsets_ms(studio, 1);
    ASSERT_FALSE(in.empty()) << "the tune was not recorded";
    EXPECT_GE(out.size(), in.size() / 2) << "most notes come back";
    std::vector<int> delays = note_delays_ms(studio);
    ASSERT_GE(delays.size(), in.size() / 2) << "most notes come back within 200 ms";
    std::sort(delays.begin(), delays.end());
    std::printf("at 10 frames a second, play-through delay: median %d ms over %zu notes (%d to %d ms)\n",
                delays[delays.size() / 2], delays.size(), delays.front(), delays.back());

    ASSERT_TRUE(close_window(window));
    pause_ms(700);
    vortaz->send("k");
    EXPECT_EQ(vortaz->wait_exit(30000), 0);
    check_transcript(vortaz->output(), meter_from, 1, tune_from, tune_to);
}

// --meters all: one line per idle step with every channel's level and bar,
// numbered, rewritten in place; each channel gets loud while the tune plays.
TEST_F(EndToEnd, AllMetersShareOneLine)
{
    const std::size_t meter_from = start_vortaz(2, {"--meters", "all"});
    ASSERT_NE(meter_from, 0u) << vortaz->output();
    play_tune_and_watch("all_meters", 1);
    ASSERT_TRUE(close_window(window));
    pause_ms(700);
    vortaz->send("ab");
    EXPECT_EQ(vortaz->wait_exit(30000), 0);

    const std::string text = vortaz->output();
    EXPECT_EQ(text.substr(0, expected_dialogs(2).size()), expected_dialogs(2));
    const std::string meter = text.substr(meter_from, text.rfind('\r') + 1 - meter_from);
    EXPECT_EQ(meter.find('\n'), std::string::npos);
    double loudest[2] = {0.0, 0.0};
    std::size_t lines = 0;
    for (std::size_t start = 0, end = meter.find('\r'); end != std::string::npos;
         start = end + 1, end = meter.find('\r', start), ++lines) {
        std::istringstream line(meter.substr(start, end - start));
        for (int channel = 0; channel < 2; ++channel) {
            std::string label, vu;
            double level = -1.0;
            line >> label >> level >> vu;
            ASSERT_EQ(label, std::to_string(channel + 1) + ":") << meter.substr(start, end - start);
            ASSERT_GE(level, 0.0);
            EXPECT_EQ(vu.substr(0, 3), "VU:");
            const std::string bar = vu.substr(3);
            EXPECT_EQ(long(bar.size()), std::min(18L, long(level))) << meter.substr(start, end - start);
            EXPECT_EQ(bar.find_first_not_of('='), std::string::npos);
            if (start >= tune_from - meter_from && start < tune_to - meter_from)
                loudest[channel] = std::max(loudest[channel], level);
        }
    }
    EXPECT_GT(lines, 10u);
    EXPECT_GE(loudest[0], 3.0);
    EXPECT_GE(loudest[1], 3.0);
}

// f in the window makes it cover the screen, with the picture drawn over
// all of it; f again gives back the window's size.
TEST_F(EndToEnd, FullScreenKeyScalesThePicture)
{
    const std::size_t meter_from = start_vortaz(1);
    ASSERT_NE(meter_from, 0u) << vortaz->output();
    frame_image before, full, after;
    ASSERT_TRUE(grab_window(window, before));
    ASSERT_TRUE(press_key(window, "f"));
    // The window manager's part, done here by freeglut itself: give it time.
    for (int k = 0; k < 100 && (!grab_window(window, full) || full.width <= before.width); ++k)
        pause_ms(100);
    ASSERT_GT(full.width, before.width + 100);
    ASSERT_GT(full.height, before.height + 100);
    pause_ms(500);
    ASSERT_TRUE(grab_window(window, full));
    // The rings reach past where the small window ended, on both axes.
    EXPECT_GT(lit(full, before.width, 0, full.width, full.height), 500);
    EXPECT_GT(lit(full, 0, before.height, full.width, full.height), 500);
    write_png(std::string(VORTAZ_E2E_OUTPUT_DIR) + "/full_screen.png", full);
    // Back in its place, (0, 0) rather than freeglut's first (-1, -1): the
    // part on screen may be a pixel larger.
    ASSERT_TRUE(press_key(window, "f"));
    for (int k = 0; k < 100 && (!grab_window(window, after) || after.width > before.width + 1); ++k)
        pause_ms(100);
    EXPECT_NEAR(after.width, before.width, 1);
    EXPECT_NEAR(after.height, before.height, 1);
    ASSERT_TRUE(press_key(window, "q"));
    EXPECT_EQ(vortaz->wait_exit(30000), 0);
}

// A source that delivers nothing (its sink suspended): while the program
// waits for the first data the window draws, standard error says ESC
// quits, and ESC on the console or in the window does, at once. PulseAudio
// only: PipeWire's suspended sinks still deliver.
class EndToEndFirstData : public EndToEnd {};

TEST_F(EndToEndFirstData, EscapeWhileWaitingForASilentSourceQuits)
{
    for (const bool in_window : {false, true}) {
        ASSERT_EQ(run("pactl suspend-sink tune 1"), 0);
        const std::size_t at = answer_dialogs(1, {}, true);
        ASSERT_NE(at, 0u) << vortaz->output();
        ASSERT_NE(vortaz->wait_for("Waiting for recorded data from Monitor of Tune", at, 30000), std::string::npos)
            << vortaz->output();
        window = find_window(title, 30000);
        ASSERT_NE(window, 0u);
        for (int k = 0; k < 100 && !has(errors(), "press ESC"); ++k)
            pause_ms(100);
        EXPECT_TRUE(has(errors(), "vortaz: press ESC (on the console or in the window) to quit instead\n"))
            << errors();
        frame_image shot;
        ASSERT_TRUE(grab_window(window, shot));
        EXPECT_GT(lit(shot, 0, 0, shot.width, shot.height), 1000) << "the window was not drawn";
        EXPECT_TRUE(vortaz->running());
        if (in_window)
            ASSERT_TRUE(press_key(window, "Escape"));
        else
            vortaz->send("\x1b");
        EXPECT_EQ(vortaz->wait_exit(30000), 0) << (in_window ? "window" : "console");
        EXPECT_EQ(vortaz->output().find('\r', at), std::string::npos) << "no meter before the first data";
        ASSERT_EQ(run("pactl suspend-sink tune 0"), 0);
    }
}
