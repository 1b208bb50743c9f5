#ifndef VORTAZ_TEST_GL_CALLS_H
#define VORTAZ_TEST_GL_CALLS_H

// Test builds link the scene and the shell with -Wl,--wrap for the GL, GLU
// and GLUT calls below, so every such call lands here first: it is recorded,
// and passed on to the real library only when forwarding is on (with no
// window, the draw-call tests record without any GL context).

#include "frame_image.h"

#include <functional>
#include <string>
#include <vector>

struct gl_call {
    std::string name;
    std::vector<double> args;
};

namespace gl_calls {

extern std::vector<gl_call> log;
extern bool recording;
extern bool forwarding;
// Frames read back from the back buffer right before each forwarded swap.
extern bool capture_swaps;
extern std::vector<frame_image> swapped;
extern int frame_width;
extern int frame_height;
// Forwarded spheres are drawn only where this says so (all when empty).
extern std::function<bool(double radius, int slices)> sphere_filter;

// Told of every recorded call as it is made, to put it in order with
// other logs (none when empty).
extern std::function<void(const std::string& name)> observer;

// Bins read through c_driver::get_spectrum, in order.
extern std::vector<int> spectrum_reads;

void reset();
long count(const std::string& name);
std::vector<gl_call> named(const std::string& name);

} // namespace gl_calls

#endif
