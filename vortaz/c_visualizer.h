#ifndef VORTAZ_C_VISUALIZER_H
#define VORTAZ_C_VISUALIZER_H

class c_driver;

// The picture of one capture channel: three tumbling rings of lit spheres
// pushed in by the lowest 64 spectrum bins, two rows of glow discs along the
// x axis that follow the same bins, and a glow sphere at the centre that
// follows the VU level.
class c_visualizer {
public:
    c_visualizer() = default;

    // Expects the camera transform on the model-view matrix and the fixed
    // lighting, depth and fog state of the shell; leaves the matrix as it
    // found it, blending off and depth writes on.
    void draw(c_driver& channel);

    // Tumble angle of the rings in degrees; one more after every draw, never
    // wrapped (the rotation repeats every 360 frames anyway).
    float angle = 0.0f;

private:
    // Display lists of the ring sphere and the glow sphere, made by the
    // first draw in the current GL context (not while another list is being
    // compiled); 0 until then. Every sphere but the centre one, whose radius
    // changes from frame to frame, is drawn from them.
    unsigned int ring_sphere = 0;
    unsigned int glow_sphere = 0;
};

#endif
