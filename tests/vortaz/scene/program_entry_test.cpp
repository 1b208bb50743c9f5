// The program's entry: window, callbacks, set-up, exit hook and main loop,
// in this order. Linked with -Wl,--wrap for the GLUT calls of main and for
// atexit, so the steps are recorded in the same log as the set-up's GL calls
// and nothing is registered or opened.

#include "console_redirect.h"
#include "fsound_double.h"
#include "gl_calls.h"
#include "shell.h"
#include "window_control.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

int vortaz_main(int argc, char** argv);

namespace {

void note(const std::string& what) { gl_calls::log.push_back(gl_call{what, {}}); }

std::string callback_name(void (*f)())
{
    if (f == on_display)
        return "on_display";
    if (f == on_idle)
        return "on_idle";
    if (f == stop_all_drivers)
        return "stop_all_drivers";
    return "other";
}

} // namespace

extern "C" {

int __real_atexit(void (*f)());

void __wrap_glutInit(int* argc, char** argv)
{
    std::string words = argv[0];
    for (int i = 1; i < *argc; ++i)
        words += std::string(" ") + argv[i];
    note("glutInit(" + std::to_string(*argc) + ", " + words + ")");
}
void __wrap_glutInitDisplayMode(unsigned int mode) { note("glutInitDisplayMode(" + std::to_string(mode) + ")"); }
void __wrap_glutInitWindowSize(int w, int h)
{
    note("glutInitWindowSize(" + std::to_string(w) + ", " + std::to_string(h) + ")");
}
int __wrap_glutCreateWindow(const char* title)
{
    note(std::string("glutCreateWindow(") + title + ")");
    return 1;
}
void __wrap_glutDisplayFunc(void (*f)()) { note("glutDisplayFunc(" + callback_name(f) + ")"); }
void __wrap_glutReshapeFunc(void (*f)(int, int))
{
    note(std::string("glutReshapeFunc(") + (f == on_reshape ? "on_reshape" : "other") + ")");
}
void __wrap_glutIdleFunc(void (*f)()) { note("glutIdleFunc(" + callback_name(f) + ")"); }
void __wrap_glutKeyboardFunc(void (*f)(unsigned char, int, int))
{
    note(std::string("glutKeyboardFunc(") + (f == on_window_key ? "on_window_key" : "other") + ")");
}
void __wrap_glutCloseFunc(void (*f)())
{
    note(std::string("glutCloseFunc(") + (f == on_window_close ? "on_window_close" : "other") + ")");
}
void __wrap_glutMainLoop() { note("glutMainLoop()"); }

// The program's exit hook is recorded, not registered (it would wait for
// keys when the test ends); anything else registers as usual.
int __wrap_atexit(void (*f)())
{
    if (f == stop_all_drivers) {
        note("atexit(stop_all_drivers)");
        return 0;
    }
    return __real_atexit(f);
}

} // extern "C"

TEST(ProgramEntry, WindowCallbacksSetupExitHookThenMainLoop)
{
    gl_calls::forwarding = false;
    gl_calls::recording = true;
    gl_calls::reset();
    fsound_double::reset();
    fsound_double::answers().record_driver_names = {"Line In"};
    drivers.clear();

    exit_fails no_exit;
    int status = -1;
    {
        keys_on_stdin keys("111x");
        captured_stdout out;
        char name[] = "vortaz";
        char* argv[] = {name, nullptr};
        status = vortaz_main(1, argv);
    }
    EXPECT_EQ(status, 0);
    ASSERT_EQ(drivers.size(), 1u);

    std::vector<std::string> steps;
    for (const gl_call& c : gl_calls::log)
        steps.push_back(c.name);
    ASSERT_GE(steps.size(), 9u);
    const std::vector<std::string> window = {
        "glutInit(1, vortaz)",
        "glutInitDisplayMode(26)",
        "glutInitWindowSize(640, 512)",
        "glutCreateWindow(---===VORTAZ: Live music visualiation===---)",
        "glutDisplayFunc(on_display)",
        "glutReshapeFunc(on_reshape)",
        "glutIdleFunc(on_idle)",
    };
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 7), window);
    // The window's keys and close are the program's before the set-up, so
    // that they work while it waits for the first recorded data.
    const std::vector<std::string> controls = {"glutKeyboardFunc(on_window_key)",
                                               "glutCloseFunc(on_window_close)"};
    EXPECT_EQ(std::vector<std::string>(steps.begin() + 7, steps.begin() + 9), controls);
    // The set-up's fixed state comes between the callbacks and the exit
    // hook: ESC in its menus must not find the hook registered.
    const std::vector<std::string> middle(steps.begin() + 7, steps.end() - 2);
    long enables = 0;
    for (const std::string& s : middle)
        enables += s == "glEnable";
    EXPECT_EQ(enables, 4);
    const std::vector<std::string> last = {"atexit(stop_all_drivers)", "glutMainLoop()"};
    EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()), last);
    long hooks = 0;
    for (const std::string& s : steps)
        hooks += s == "atexit(stop_all_drivers)";
    EXPECT_EQ(hooks, 1);
}

// GLUT's window options are the program's arguments too: they reach glutInit
// as they were given.
TEST(ProgramEntry, GlutOptionsReachGlutInit)
{
    gl_calls::forwarding = false;
    gl_calls::recording = true;
    gl_calls::reset();
    fsound_double::reset();
    drivers.clear();

    exit_fails no_exit;
    {
        keys_on_stdin keys("111x");
        captured_stdout out;
        std::vector<std::string> words = {"vortaz", "-display", ":1", "-geometry", "+5+5", "-iconic"};
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        EXPECT_EQ(vortaz_main(int(words.size()), argv.data()), 0);
    }
    ASSERT_FALSE(gl_calls::log.empty());
    EXPECT_EQ(gl_calls::log.front().name, "glutInit(6, vortaz -display :1 -geometry +5+5 -iconic)");
}
