/*
 * Draws the expected picture of the scene with matrices worked out here on the CPU, to compare
 * with what the scene itself draws. render_reference builds a full model matrix for each sphere,
 * and sphere_at loads it together with the camera's. project and ring_point use the same matrices
 * without any GL call, so a test can tell at which pixel a point should appear. Matrices are
 * column-major, as glLoadMatrixd expects: the element at row r and column c is at index c * 4 + r.
 */
#include "reference_scene.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cmath>

namespace {

const double pi = 3.14159265358979323846;

mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The product applies b first and then a, in the order of successive GL matrix calls.
mat4 mul(const mat4& a, const mat4& b)
{
    mat4 c{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[col * 4 + k];
            c[col * 4 + row] = sum;
        }
    return c;
}

mat4 translation(double x, double y, double z)
{
    mat4 m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// A positive angle turns +y towards +z: at 90 degrees (0, 1, 0) becomes (0, 0, 1).
mat4 about_x(double degrees)
{
    double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    mat4 m = identity();
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    return m;
}

// A positive angle turns +z towards +x: at 90 degrees (1, 0, 0) becomes (0, 0, -1).
mat4 about_y(double degrees)
{
    double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    mat4 m = identity();
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
    return m;
}

mat4 scaling(double x, double y, double z)
{
    mat4 m = identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

// in and out must be different arrays, as in is still read after out[0] is written.
void apply(const mat4& m, const double in[4], double out[4])
{
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
}

void sphere_at(const mat4& view, const mat4& model, const float emission[4], const float diffuse[4],
               double radius, int slices)
{
    // Loading replaces the modelview matrix, so nothing accumulates from one sphere to the next
    // and no push or pop is needed.
    glLoadMatrixd(mul(view, model).data());
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glutSolidSphere(radius, slices, slices);
}

} // namespace

// The view from (0, 1, 10) towards the origin, as gluLookAt builds it. The origin ends up at about
// (0, 0, -10.05) in eye space.
mat4 camera_matrix()
{
    const double eye[3] = {0, 1, 10};
    double f[3] = {-eye[0], -eye[1], -eye[2]};
    double n = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f)
        v /= n;
    const double up[3] = {0, 1, 0};
    double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    // The up vector isn't perpendicular to the line of sight, so the cross product is shorter than
    // 1 and has to be normalised.
    n = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s)
        v /= n;
    double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    mat4 m = identity();
    for (int k = 0; k < 3; ++k) {
        m[k * 4 + 0] = s[k];
        m[k * 4 + 1] = u[k];
        // Eye space looks along -z, hence the minus sign.
        m[k * 4 + 2] = -f[k];
    }
    return mul(m, translation(-eye[0], -eye[1], -eye[2]));
}

mat4 projection_matrix()
{
    const double aspect = 640.0 / 512.0, znear = 0.1, zfar = 100.0;
    const double f = 1.0 / std::tan(45.0 / 2 * pi / 180);
    mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zfar + znear) / (znear - zfar);
    // Makes clip w the distance in front of the eye, by which project divides.
    m[11] = -1;
    m[14] = 2 * zfar * znear / (znear - zfar);
    return m;
}

// Pixels count from the top left, so y is flipped. The origin lands at (320, 256). The point must
// lie in front of the camera.
pixel_pos project(double x, double y, double z)
{
    const double in[4] = {x, y, z, 1};
    double eye[4], clip[4];
    apply(camera_matrix(), in, eye);
    apply(projection_matrix(), eye, clip);
    return {(clip[0] / clip[3] + 1) / 2 * 640, 512 - (clip[1] / clip[3] + 1) / 2 * 512};
}

// Gives world coordinates with the same turn as a ring in render_reference: r = 1 at angle 0 takes
// (1, 0) to about (0.5, 0, -0.87).
void ring_point(int r, double angle, double x, double y, double out[3])
{
    const double in[4] = {x, y, 0, 1};
    double p[4];
    apply(mul(about_x(angle), about_y(60.0 * r)), in, p);
    for (int k = 0; k < 3; ++k)
        out[k] = p[k];
}

// Needs a current GL context with a 640x512 viewport; lighting and depth test are used as the
// caller left them. The spectrum must hold at least 64 values, or be null for silence.
frame_image render_reference(double angle, const float* spectrum, double level)
{
    auto s = [spectrum](int i) { return spectrum ? double(spectrum[i]) : 0.0; };
    const mat4 view = camera_matrix();

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixd(projection_matrix().data());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const float black[4] = {0, 0, 0, 1};
    for (int r = 0; r < 3; ++r) {
        const mat4 tumble = mul(about_x(angle), about_y(60.0 * r));
        // Strip by strip, each a half edge: where bin i's sphere sits in the
        // ring's plane, pushed in from its edge at +-3.5 by 50 s(i).
        for (int strip = 0; strip < 8; ++strip)
            for (int i = 0; i < 64; ++i) {
                // The two halves run from the ends towards the middle: bin 0 is at -5.12 and 5.12,
                // bin 63 at -0.08 and 0.08.
                const double along_neg = -5.12 + 0.08 * i, along_pos = 5.12 - 0.08 * i;
                // A value of 0.01 moves the sphere in by 0.5, from 3.5 to 3.0.
                const double inward = 50 * s(i);
                double x, y;
                switch (strip) {
                case 0: x = along_neg; y = -3.5 + inward; break;
                case 1: x = along_pos; y = -3.5 + inward; break;
                case 2: x = along_neg; y = 3.5 - inward; break;
                case 3: x = along_pos; y = 3.5 - inward; break;
                case 4: x = -3.5 + inward; y = along_pos; break;
                case 5: x = -3.5 + inward; y = along_neg; break;
                case 6: x = 3.5 - inward; y = along_pos; break;
                default: x = 3.5 - inward; y = along_neg; break;
                }
                // Bin 0 is pure blue, bin 32 half red and half blue.
                const float colour[4] = {float(i) / 64, 0, 1 - float(i) / 64, 1};
                sphere_at(view, mul(tumble, translation(x, y, 0)), black, colour, 0.1, 5);
            }
    }

    const float glow_emission[4] = {0, 0, 0.3f, 0.6f};
    const float glow_diffuse[4] = {0, 0, 0.8f, 0.6f};
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // The glow spheres overlap and add up. If they wrote depth, the nearer ones could hide those
    // drawn later.
    glDepthMask(GL_FALSE);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 64; ++i) {
            const double x = row == 0 ? -5.12 + 0.08 * i : 5.12 - 0.08 * i;
            const double h = 10 * s(i) + 0.1;
            // The x scale of 0 flattens the sphere into a disc facing along x. Its radius is 0.1
            // in silence and 0.6 for a value of 0.05. The tumble is left out, so the glow doesn't
            // turn with the rings.
            sphere_at(view, mul(translation(x, 0, 0), scaling(0, h, h)), glow_emission, glow_diffuse, 1.0, 20);
        }
    sphere_at(view, identity(), glow_emission, glow_diffuse, level / 3, 20);
    // glClear obeys the depth mask, so leaving it off would keep old depth values in the next
    // frame.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);

    glFinish();
    // The picture is taken from the back buffer and never swapped to the screen.
    glReadBuffer(GL_BACK);
    frame_image image = read_gl_frame(640, 512);
    // The modelview stack is still current here, so it is popped first and the projection after
    // it.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return image;
}
