#ifndef VORTAZ_TEST_REFERENCE_SCENE_H
#define VORTAZ_TEST_REFERENCE_SCENE_H

// A second renderer of the sphere-ring picture, written apart from the
// scene: it works out every sphere's whole transform itself in double
// precision and loads it as one matrix, with its own camera, projection and
// colour table. Rounding differs from the scene's float steps in a few
// hundred pixels at most; a fault in a transform, a colour, a bin or a blend
// setting changes thousands.

#include "frame_image.h"

#include <array>

using mat4 = std::array<double, 16>;  // column-major, as GL loads it

mat4 camera_matrix();       // eye (0, 1, 10) towards the origin, y up
mat4 projection_matrix();   // 45 degrees, 640 / 512, 0.1 to 100

struct pixel_pos {
    double col;  // from the left edge
    double row;  // from the top edge
};

// Where a scene point lands in the 640 x 512 picture.
pixel_pos project(double x, double y, double z);

// A point in ring r's own plane, turned as the rings are at `angle`.
void ring_point(int r, double angle, double x, double y, double out[3]);

// Draws the whole picture into the current context (fixed state already
// set) and reads it back; `spectrum` holds at least 64 values or is null.
frame_image render_reference(double angle, const float* spectrum, double level);

#endif
