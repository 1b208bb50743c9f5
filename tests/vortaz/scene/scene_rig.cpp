#include "scene_rig.h"

#include "gl_calls.h"
#include "shell.h"

#include <GL/freeglut.h>

#include <cmath>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <cstdlib>

// What Mesa's software driver still holds at exit is the driver's, not ours
// (read by the leak checker of address-sanitizer builds only). Mesa 25's GLX
// keeps each screen's visual and framebuffer-config lists after
// XCloseDisplay, in a bare program too; neither library calls back into ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:libGLX_mesa.so\n";
}

namespace {

std::unique_ptr<xvfb_display> display;
bool window_ready = false;
bool reshaped = false;
std::vector<float> channel_spectrum;

void note_reshape(int width, int height)
{
    on_reshape(width, height);
    reshaped = true;
}

void nothing_to_display() {}

int window_id = 0;

// Mesa's driver keeps buffers until exit and is unloaded before the leak
// checker looks; pinned, its blocks stay reachable from its globals or at
// least carry its name for the suppression above.
void keep_gl_driver_loaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos || line.find("_dri.so") == std::string::npos)
            continue;
        dlopen(line.substr(slash).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

// The window and the GL context go before the display does, so the
// driver releases what it holds and the leak checker sees the test's own
// memory only.
void close_window()
{
    if (window_id) {
        glutDestroyWindow(window_id);
        glutExit();
        window_id = 0;
    }
    display.reset();
}

} // namespace

bool scene_rig::open()
{
    if (window_ready)
        return true;
    // Reference pictures are tied to llvmpipe: it renders the same bits on
    // every run, thread count and screen size; other drivers do not.
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    display = std::make_unique<xvfb_display>();
    if (!display->ok())
        return false;
    gl_calls::forwarding = true;
    gl_calls::recording = false;
    gl_calls::capture_swaps = true;
    gl_calls::frame_width = frame_w;
    gl_calls::frame_height = frame_h;

    int argc = 1;
    char name[] = "vortaz_scene_test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(frame_w, frame_h);
    window_id = glutCreateWindow("---===VORTAZ: Live music visualiation===---");
    std::atexit(close_window);
    glutDisplayFunc(nothing_to_display);
    glutReshapeFunc(note_reshape);
    set_scene_state();
    for (int i = 0; i < 2000 && !reshaped; ++i)
        glutMainLoopEvent();
    keep_gl_driver_loaded();
    window_ready = reshaped;
    return window_ready;
}

void scene_rig::reset(const float* spectrum, float level)
{
    visualizer = c_visualizer();
    drivers.clear();
    drivers.push_back(c_driver());
    if (spectrum) {
        channel_spectrum.assign(spectrum, spectrum + 512);
        drivers[0].spectrum = channel_spectrum.data();
    }
    drivers[0].level = level;
    gl_calls::swapped.clear();
    gl_calls::sphere_filter = nullptr;
}

std::vector<frame_image> scene_rig::render(int last_frame)
{
    gl_calls::swapped.clear();
    for (int n = 0; n <= last_frame; ++n)
        on_display();
    return gl_calls::swapped;
}

namespace {

// What shows of `frame` in a window at (-1, -1), where freeglut first puts
// it, that reaches `width` by `height` into the screen: its bottom right.
frame_image on_screen_part(const frame_image& frame, int width, int height)
{
    if (width > frame.width || height > frame.height)
        return frame;
    frame_image part;
    part.width = width;
    part.height = height;
    const int dx = frame.width - width, dy = frame.height - height;
    for (int y = 0; y < height; ++y)
        part.rgb.insert(part.rgb.end(), frame.at(dx, y + dy), frame.at(dx, y + dy) + std::size_t(width) * 3);
    return part;
}

} // namespace

scene_rig::silent_match scene_rig::closest_silent_frame(const frame_image& picture)
{
    silent_match best;
    if (!open())
        return best;
    // One degree more moves tens of thousands of pixels; the program's
    // angle, many turns on, rounds a little differently from its remainder
    // and moves a few edge pixels: a frame that close is the one.
    const long same_angle = long(picture.width) * picture.height / 100;
    for (int angle = 0; angle < 360 && (best.differing < 0 || best.differing >= same_angle); ++angle) {
        reset(nullptr, 0.0f);
        visualizer.angle = float(angle);
        std::vector<frame_image> frames = render(0);
        if (frames.size() != 1)
            return silent_match{};
        frame_image frame = on_screen_part(frames[0], picture.width, picture.height);
        const long differing = count_differing(frame, picture);
        if (best.differing < 0 || differing < best.differing)
            best = silent_match{angle, differing, std::move(frame)};
    }
    return best;
}

std::vector<float> synthetic_spectrum()
{
    // Falls with frequency like music does, with ripples so that
    // neighbouring bins differ, all below 0.1 so that rings stay apart.
    std::vector<float> s(512, 0.0f);
    for (int i = 0; i < 64; ++i)
        s[i] = float(0.09 * std::exp(-i / 24.0) * (0.65 + 0.35 * std::cos(i * 0.9)));
    for (int i = 64; i < 512; ++i)
        s[i] = 0.001f;
    return s;
}
