#ifndef VORTAZ_TEST_SCENE_RIG_H
#define VORTAZ_TEST_SCENE_RIG_H

// One headless window per test process for the picture tests: a private
// Xvfb, a freeglut window made exactly as the program makes it, the shell's
// fixed scene state and its reshape, and a channel 0 that carries a fixed
// synthetic spectrum instead of live sound.

#include "frame_image.h"
#include "xvfb_display.h"

#include <memory>
#include <vector>

constexpr int frame_w = 640;
constexpr int frame_h = 512;

class scene_rig {
public:
    // Starts the display and the window on first use; false if Xvfb or the
    // GL context is not available.
    static bool open();

    // Fresh globals: a new scene at angle 0 and one channel drawing from
    // `spectrum` (null: a channel that holds no spectrum yet) and `level`.
    static void reset(const float* spectrum, float level);

    // Frames 0 to last_frame through the shell's display step, read back
    // before each swap.
    static std::vector<frame_image> render(int last_frame);

    // The whole angle at which the silent scene (no spectrum, level 0)
    // looks most like `picture`, its frame there and how many pixels
    // differ; angle -1 when the rig does not open. A smaller picture is
    // the part of a window at (-1, -1) that shows on the screen.
    struct silent_match {
        int angle = -1;
        long differing = -1;
        frame_image frame;
    };
    static silent_match closest_silent_frame(const frame_image& picture);
};

// A spectrum of 512 bins; the lowest 64 carry the test shape.
std::vector<float> synthetic_spectrum();

#endif
