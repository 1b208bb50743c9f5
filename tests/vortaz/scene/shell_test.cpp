// The program shell on channels over a recording double of the FSOUND calls:
// the collection loop and its prompt, the start order, the idle step and
// the exit hook. GL and GLUT calls are recorded without a window.

#include "console/console.h"
#include "console_redirect.h"
#include "fsound_double.h"
#include "gl_calls.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string prompt =
    "===============================================================\n"
    "Press d to get another input device, any other key to continue\n"
    "===============================================================\n";

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        gl_calls::forwarding = false;
        gl_calls::recording = true;
        gl_calls::reset();
        fsound_double::reset();
        fsound_double::answers().record_driver_names = {"Line In", "Microphone", "Stereo Mix"};
        drivers.clear();
        visualizer = c_visualizer();
    }

    // setup() with these keys on standard input; its console text.
    std::string run_setup(const std::string& keys)
    {
        keys_on_stdin in(keys);
        captured_stdout out;
        setup();
        return out.text();
    }

    // A key sequence that runs out inside a set-up menu ends the process
    // like ESC does; with status 0 that would read as a pass.
    exit_fails no_exit;
};

std::vector<std::string> calls_starting(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& c : fsound_double::calls())
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

long occurrences(const std::string& text, const std::string& part)
{
    long n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(Shell, AnyKeyButLowerCaseDEndsTheCollectionWithOneChannel)
{
    for (const char* key : {"x", "D", " ", "\r"}) {
        SetUp();
        // Output type 1, output driver 1, recording device 1, then the key;
        // a second channel would take device 1 and end with x.
        const std::string text = run_setup(std::string("111") + key + "1x");
        EXPECT_EQ(drivers.size(), 1u) << int(key[0]);
        EXPECT_EQ(occurrences(text, prompt), 1) << int(key[0]);
        EXPECT_EQ(text.substr(text.size() - prompt.size()), prompt);
        EXPECT_EQ(calls_starting("FSOUND_Init(").size(), 1u);
        EXPECT_EQ(calls_starting("FSOUND_Record_StartSample(").size(), 1u);
    }
}

TEST_F(Shell, TwoDPressesCollectThreeChannelsThenSelectAndStartEachInTurn)
{
    // Devices 2, 3 and 1 for channels 0, 1 and 2.
    const std::string text = run_setup("112d3d1x");
    ASSERT_EQ(drivers.size(), 3u);
    EXPECT_EQ(drivers[0].record_driver, 1);
    EXPECT_EQ(drivers[1].record_driver, 2);
    EXPECT_EQ(drivers[2].record_driver, 0);
    EXPECT_EQ(occurrences(text, prompt), 3);
    // Each channel's device menu comes before its own prompt.
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        const std::size_t menu = text.find("Recording device driver list\n", at);
        const std::size_t asked = text.find(prompt, at);
        ASSERT_NE(menu, std::string::npos);
        EXPECT_LT(menu, asked);
        at = asked + 1;
    }

    EXPECT_EQ(calls_starting("FSOUND_Init(").size(), 1u);
    EXPECT_EQ(calls_starting("FSOUND_Sample_Alloc(").size(), 3u);
    std::vector<std::string> order;
    for (const std::string& c : fsound_double::state_calls())
        if (c.find("Record_SetDriver") != std::string::npos || c.find("Record_StartSample") != std::string::npos ||
            c.find("PlaySound") != std::string::npos)
            order.push_back(c);
    const std::vector<std::string> expected = {
        "FSOUND_Record_SetDriver(1)",   "FSOUND_Record_StartSample(sample1, 1)", "FSOUND_PlaySound(-1, sample1)",
        "FSOUND_Record_SetDriver(2)",   "FSOUND_Record_StartSample(sample2, 1)", "FSOUND_PlaySound(-1, sample2)",
        "FSOUND_Record_SetDriver(0)",   "FSOUND_Record_StartSample(sample3, 1)", "FSOUND_PlaySound(-1, sample3)",
    };
    EXPECT_EQ(order, expected);
}

TEST_F(Shell, IdleStepKeepsEveryChannelInStepMetersItAndAsksForOneRedrawEach)
{
    run_setup("111d1d1x");
    ASSERT_EQ(drivers.size(), 3u);
    for (int k = 0; k < 3; ++k)
        drivers[k].channel = 11 + k;
    fsound_double::calls().clear();
    fsound_double::answers().levels = {{1.0f, 1.0f}};
    gl_calls::log.clear();
    std::string text;
    {
        captured_stdout out;
        // Each redisplay request goes into the sound call log as it is made,
        // with the meter lines written so far.
        gl_calls::observer = [&out](const std::string& name) {
            const std::string written = out.written();
            fsound_double::calls().push_back(
                name + " after " + std::to_string(std::count(written.begin(), written.end(), '\r')));
        };
        on_idle();
        gl_calls::observer = nullptr;
        text = out.text();
    }
    std::vector<std::string> per_channel;
    for (const std::string& c : fsound_double::calls())
        if (c.find("GetCurrentPosition") != std::string::npos || c.find("GetCurrentLevels") != std::string::npos ||
            c.find("glutPostRedisplay") != std::string::npos)
            per_channel.push_back(c);
    // Per channel: latency, level, meter line, redisplay request.
    const std::vector<std::string> expected = {
        "FSOUND_GetCurrentPosition(11)", "FSOUND_GetCurrentLevels(11)", "glutPostRedisplay after 1",
        "FSOUND_GetCurrentPosition(12)", "FSOUND_GetCurrentLevels(12)", "glutPostRedisplay after 2",
        "FSOUND_GetCurrentPosition(13)", "FSOUND_GetCurrentLevels(13)", "glutPostRedisplay after 3",
    };
    EXPECT_EQ(per_channel, expected);
    EXPECT_EQ(calls_starting("FSOUND_DSP_GetSpectrum").size(), 3u);
    EXPECT_EQ(gl_calls::count("glutPostRedisplay"), 3);
    // Three meter lines, each rewriting the one before.
    EXPECT_EQ(text, "17.4  VU:=================\r17.4  VU:=================\r17.4  VU:=================\r");
    EXPECT_EQ(gl_calls::count("glutSolidSphere"), 0);
}

TEST_F(Shell, ExitHookStopsEveryChannelInOrderEachAfterOneKey)
{
    run_setup("111d1d1x");
    for (int k = 0; k < 3; ++k)
        drivers[k].channel = 11 + k;
    fsound_double::calls().clear();
    keys_on_stdin in("abcz");
    stop_all_drivers();
    const std::vector<std::string> expected = {
        "FSOUND_StopSound(11)", "FSOUND_Record_Stop()", "FSOUND_Sample_Free(sample1)", "FSOUND_Close()",
        "FSOUND_StopSound(12)", "FSOUND_Record_Stop()", "FSOUND_Sample_Free(sample2)", "FSOUND_Close()",
        "FSOUND_StopSound(13)", "FSOUND_Record_Stop()", "FSOUND_Sample_Free(sample3)", "FSOUND_Close()",
    };
    EXPECT_EQ(fsound_double::state_calls(), expected);
    // Three channels took three keys; the fourth is still there.
    EXPECT_EQ(console_read_key(), 'z');
}
