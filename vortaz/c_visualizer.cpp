#include "c_visualizer.h"

#include "c_driver.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

namespace {

// Bin positions along an edge: the two halves of a row mirror each other,
// bin 0 at the far ends (-5.12 and 5.12), bin 63 next to the middle.
float u(int i) { return 0.08f * i - 5.12f; }
float v(int i) { return 5.12f - 0.08f * i; }

const GLfloat glow_emission[] = {0.0f, 0.0f, 0.3f, 0.6f};
const GLfloat glow_diffuse[] = {0.0f, 0.0f, 0.8f, 0.6f};

// Glow geometry writes no depth and adds its colour, so it never hides a
// ring sphere and overlapping discs brighten each other.
void begin_glow()
{
    glMaterialfv(GL_FRONT, GL_EMISSION, glow_emission);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, glow_diffuse);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

void end_glow()
{
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// One mesh of freeglut's, generated once: Mesa keeps its vertices and
// merges its strips, and the scene issues one call per sphere.
GLuint sphere_list(double radius, int slices_and_stacks)
{
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glutSolidSphere(radius, slices_and_stacks, slices_and_stacks);
    glEndList();
    return list;
}

} // namespace

void c_visualizer::draw(c_driver& channel)
{
    static const GLfloat ring_emission[] = {0.0f, 0.0f, 0.0f, 1.0f};

    if (!ring_sphere) {
        ring_sphere = sphere_list(0.1, 5);
        glow_sphere = sphere_list(1.0, 20);
    }

    // The spectrum is read anew for every sphere: the sound layer may refresh
    // it at any moment and the picture shows whatever it holds right then.
    for (int r = 0; r < 3; ++r) {
        for (int strip = 1; strip <= 8; ++strip) {
            for (int i = 0; i < 64; ++i) {
                glPushMatrix();
                glRotatef(angle, 1.0f, 0.0f, 0.0f);
                glRotatef(60.0f * r, 0.0f, 1.0f, 0.0f);
                // Every sphere leaves its edge of the square (side 7) towards
                // the centre line by 50 times its bin value.
                float x = 0.0f;
                float y = 0.0f;
                switch (strip) {
                case 1: x = u(i); y = 50.0f * channel.get_spectrum(i) - 3.5f; break;
                case 2: x = v(i); y = 50.0f * channel.get_spectrum(i) - 3.5f; break;
                case 3: x = u(i); y = 3.5f - 50.0f * channel.get_spectrum(i); break;
                case 4: x = v(i); y = 3.5f - 50.0f * channel.get_spectrum(i); break;
                case 5: x = 50.0f * channel.get_spectrum(i) - 3.5f; y = v(i); break;
                case 6: x = 50.0f * channel.get_spectrum(i) - 3.5f; y = u(i); break;
                case 7: x = 3.5f - 50.0f * channel.get_spectrum(i); y = v(i); break;
                default: x = 3.5f - 50.0f * channel.get_spectrum(i); y = u(i); break;
                }
                glTranslatef(x, y, 0.0f);
                const GLfloat diffuse[] = {i / 64.0f, 0.0f, 1.0f - i / 64.0f, 1.0f};
                glMaterialfv(GL_FRONT, GL_EMISSION, ring_emission);
                glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
                glCallList(ring_sphere);
                glPopMatrix();
            }
        }
    }

    angle += 1.0f;

    // The glow rows stand still on the x axis, under the camera alone; the
    // zero x scale flattens each sphere into a disc facing along x.
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 64; ++i) {
            glPushMatrix();
            glTranslatef(row == 0 ? u(i) : v(i), 0.0f, 0.0f);
            glScalef(0.0f, 10.0f * channel.get_spectrum(i) + 0.1f,
                     10.0f * channel.get_spectrum(i) + 0.1f);
            begin_glow();
            glCallList(glow_sphere);
            end_glow();
            glPopMatrix();
        }
    }

    glPushMatrix();
    begin_glow();
    glutSolidSphere(channel.get_level() / 3.0f, 20, 20);
    end_glow();
    glPopMatrix();
}
