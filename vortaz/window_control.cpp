#include "window_control.h"

#include "console/console.h"
#include "shell.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

frame_options frame_settings;

namespace {

constexpr unsigned char escape_key = 27;

// How the program came to its end, for the exit hook. Until the window
// controls are installed (the shell's tests), the exit waits for keys as
// designed; once they are, an exit that neither a close nor a quit key
// explains is a window that went away.
enum class ending { as_designed, window_closed, quit_key, unexplained };
ending how = ending::as_designed;

void quit_now()
{
    console_end_polling();
    how = ending::quit_key;
    std::exit(0);
}

// Between two polls for first data: ESC on the console quits as in the
// menus, and the window draws and takes its keys.
void keep_window_going()
{
    if (console_poll_key() == escape_key)
        quit_now();
    glutPostRedisplay();
    glutMainLoopEvent();
}

} // namespace

void install_window_controls()
{
    glutKeyboardFunc(on_window_key);
    glutCloseFunc(on_window_close);
    first_data_poll_hook = keep_window_going;
    how = ending::unexplained;
}

void on_window_key(unsigned char key, int, int)
{
    if (key == escape_key || key == 'q')
        quit_now();
    if (key == 'f')
        glutFullScreenToggle();
}

// Keys typed until now were typed while the window drew: dropped here, at
// the close, not in the exit hook, which may run a while later and must not
// drop the keys typed for it.
void on_window_close()
{
    how = ending::window_closed;
    console_drop_typed_keys();
}

void pace_frame()
{
    if (frame_settings.fps_cap <= 0)
        return;
    using clock = std::chrono::steady_clock;
    static clock::time_point next = clock::now();
    next += std::chrono::microseconds(1000000 / frame_settings.fps_cap);
    const clock::time_point now = clock::now();
    // A frame that took longer than its share is not made up for.
    if (next <= now) {
        next = now;
        return;
    }
    console_sleep_ms(int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()));
}

void print_all_meters()
{
    for (std::size_t k = 0; k < drivers.size(); ++k) {
        char bar[vu_bar_max + 1] = {};
        for (int n = vu_bar_length(drivers[k].get_level()); n > 0; --n)
            bar[n - 1] = '=';
        std::printf("%s%zu: %g  VU:%-15s", k ? "  " : "", k + 1, double(drivers[k].get_level()), bar);
    }
    std::printf("\r");
    std::fflush(stdout);
}

bool exit_waits_for_keys()
{
    if (isatty(fileno(stderr))) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    switch (how) {
    case ending::as_designed:
        return true;
    case ending::window_closed:
        return true;
    case ending::quit_key:
        return false;
    case ending::unexplained:
        std::fputs("vortaz: the window went away without being closed (the connection to the display broke?); "
                   "stopping the channels without waiting for keys\n",
                   stderr);
        std::fflush(stderr);
        return false;
    }
    return true;
}

void prompt_for_stop_key(std::size_t channel_index)
{
    if (how != ending::window_closed)
        return;
    std::fprintf(stderr, "vortaz: press a key on the console to stop channel %zu of %zu\n", channel_index + 1,
                 drivers.size());
    std::fflush(stderr);
}
