// Picture tests of the sphere-ring scene, drawn by the shell's display step
// into a real freeglut window on a private Xvfb with Mesa's llvmpipe.

#include "gl_calls.h"
#include "reference_scene.h"
#include "scene_rig.h"
#include "shell.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <string>

namespace {

const long whole_frame = long(frame_w) * frame_h;
// The double-precision renderer rounds differently at sphere edges; faults
// change far more (a bin colour off by one step in 64: about 13 %).
const long rounding_budget = whole_frame / 200;

class ScenePicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Xvfb and Mesa are part of the build's dependencies: without them
        // the pictures are not checked, which must not read as a pass.
        ASSERT_TRUE(scene_rig::open()) << "no Xvfb with GLX";
        spectrum = synthetic_spectrum();
    }

    std::vector<float> spectrum;
};

struct rgb {
    int r, g, b;
};

rgb pixel(const frame_image& f, const pixel_pos& p)
{
    const std::uint8_t* v = f.at(int(p.col), int(p.row));
    return {v[0], v[1], v[2]};
}

bool at_least_everywhere(const frame_image& big, const frame_image& small)
{
    for (std::size_t k = 0; k < big.rgb.size(); ++k)
        if (big.rgb[k] < small.rgb[k])
            return false;
    return true;
}

// Reference frames are reviewed pictures kept beside the tests; with
// VORTAZ_WRITE_REFERENCE=1 the test writes what it rendered there instead.
void expect_matches_reference(const frame_image& frame, const std::string& name)
{
    const std::string path = std::string(VORTAZ_SCENE_REFERENCE_DIR) + "/" + name + ".png";
    if (std::getenv("VORTAZ_WRITE_REFERENCE")) {
        ASSERT_TRUE(write_png(path, frame)) << path;
        return;
    }
    frame_image reference;
    ASSERT_TRUE(read_png(path, reference)) << path;
    EXPECT_EQ(count_differing(frame, reference), 0) << name;
}

} // namespace

TEST_F(ScenePicture, FramesMatchReviewedPicturesAndSecondRenderer)
{
    struct take {
        const char* name;
        bool with_spectrum;
        float level;
    };
    const take takes[] = {{"silence", false, 0.0f}, {"spectrum", true, 4.5f}};
    for (const take& t : takes) {
        scene_rig::reset(t.with_spectrum ? spectrum.data() : nullptr, t.level);
        std::vector<frame_image> frames = scene_rig::render(30);
        ASSERT_EQ(frames.size(), 31u);
        for (int n : {0, 1, 30}) {
            SCOPED_TRACE(std::string(t.name) + " frame " + std::to_string(n));
            const std::string name = std::string(t.name) + "_" + std::to_string(n);
            // Two reviewed pictures are kept, the untilted silence and the
            // busiest frame (they are large); the second renderer checks all
            // six.
            if (name == "silence_0" || name == "spectrum_30")
                expect_matches_reference(frames[n], name);
            frame_image second = render_reference(n, t.with_spectrum ? spectrum.data() : nullptr, t.level);
            EXPECT_LT(count_differing(frames[n], second), rounding_budget);
        }
    }
}

TEST_F(ScenePicture, EachFrameTiltsOneDegreeMoreAndRepeatsAfter360)
{
    scene_rig::reset(spectrum.data(), 4.5f);
    std::vector<frame_image> frames = scene_rig::render(31);
    const frame_image at30 = render_reference(30, spectrum.data(), 4.5);
    const frame_image at31 = render_reference(31, spectrum.data(), 4.5);
    EXPECT_LT(count_differing(frames[30], at30), rounding_budget);
    EXPECT_LT(count_differing(frames[31], at31), rounding_budget);
    // One degree apart is far outside the rounding budget.
    EXPECT_GT(count_differing(frames[30], at31), 4 * rounding_budget);
    EXPECT_GT(count_differing(frames[31], at30), 4 * rounding_budget);

    scene_rig::reset(spectrum.data(), 4.5f);
    visualizer.angle = 360.0f;
    std::vector<frame_image> turned = scene_rig::render(0);
    EXPECT_EQ(visualizer.angle, 361.0f);
    EXPECT_LT(count_differing(turned[0], render_reference(0, spectrum.data(), 4.5)), rounding_budget);
}

TEST_F(ScenePicture, SilenceLaysRingZeroOnItsEdgesWithBinColours)
{
    scene_rig::reset(nullptr, 0.0f);
    frame_image f = scene_rig::render(0)[0];

    // Top and bottom edges of ring 0, untilted, facing the camera: rows of
    // spheres centred on image rows 34 and 463, from one end to the other.
    for (int row : {34, 463}) {
        const double y = row == 34 ? 3.5 : -3.5;
        for (int i : {1, 16, 40, 56}) {  // columns clear of the other rings
            for (double x : {-5.12 + 0.08 * i, 5.12 - 0.08 * i}) {
                const int col = int(project(x, y, 0).col);
                int top = row, bottom = row;
                ASSERT_FALSE(f.black(col, row)) << "bin " << i << " col " << col << " row " << row;
                while (top > 0 && !f.black(col, top - 1))
                    --top;
                while (bottom < frame_h - 1 && !f.black(col, bottom + 1))
                    ++bottom;
                EXPECT_LE(std::abs(top + bottom - 2 * row), 2) << "bin " << i << ": " << top << " to " << bottom;
                EXPECT_LE(bottom - top, 20);
            }
        }
    }
    for (int row : {34, 463}) {
        const double y = row == 34 ? 3.5 : -3.5;
        for (double x : {-5.12, 5.12}) {
            rgb bin0 = pixel(f, project(x, y, 0));
            EXPECT_GT(bin0.b, 40) << "bin 0 at x " << x << " row " << row;
            EXPECT_GT(bin0.b, 4 * bin0.r);
        }
        for (double x : {-0.08, 0.08}) {
            rgb bin63 = pixel(f, project(x, y, 0));
            EXPECT_GT(bin63.r, 20) << "bin 63 at x " << x << " row " << row;
            EXPECT_GT(bin63.r, 4 * bin63.b);
        }
        // Bin 32 halfway: red and blue alike.
        rgb bin32 = pixel(f, project(-2.56, y, 0));
        EXPECT_GT(bin32.r, 15);
        EXPECT_GT(bin32.b, 15);
        EXPECT_LT(std::abs(bin32.r - bin32.b), (bin32.r + bin32.b) / 4) << bin32.r << " " << bin32.b;
    }
    // Level 0: nothing at the centre.
    EXPECT_TRUE(f.black(320, 256));
    EXPECT_TRUE(f.black(320, 200));
}

TEST_F(ScenePicture, BinValueOfSevenHundredthsMovesItsSpheresOntoCentreLines)
{
    const int bin = 40;  // red 0.625, blue 0.375
    std::vector<float> one(512, 0.0f);
    one[bin] = 0.07f;
    scene_rig::reset(one.data(), 0.0f);
    frame_image moved = scene_rig::render(0)[0];
    scene_rig::reset(nullptr, 0.0f);
    frame_image silent = scene_rig::render(0)[0];

    const double u = -5.12 + 0.08 * bin, v = 5.12 - 0.08 * bin;
    // On the centre lines of ring 0: y = 0 for the bottom and top rows,
    // x = 0 for the left and right rows.
    const double on_lines[][2] = {{u, 0}, {v, 0}, {0, u}, {0, v}};
    for (const auto& p : on_lines) {
        rgb now = pixel(moved, project(p[0], p[1], 0));
        rgb before = pixel(silent, project(p[0], p[1], 0));
        EXPECT_GT(now.r, 30) << p[0] << "," << p[1];
        EXPECT_GT(now.r, now.b * 1.3) << p[0] << "," << p[1];
        EXPECT_LT(before.r, 10) << p[0] << "," << p[1];
    }
}

TEST_F(ScenePicture, GlowAddsUpAndNeverHidesARingSphere)
{
    auto draw_only = [&](std::function<bool(double, int)> keep) {
        scene_rig::reset(spectrum.data(), 4.5f);
        gl_calls::sphere_filter = keep;
        frame_image f = scene_rig::render(0)[0];
        gl_calls::sphere_filter = nullptr;
        return f;
    };
    auto ring = [](double, int slices) { return slices == 5; };
    auto disc = [](double radius, int slices) { return slices == 20 && radius == 1.0; };
    auto centre = [](double radius, int slices) { return slices == 20 && radius != 1.0; };

    const frame_image all = draw_only(nullptr);
    const frame_image rings = draw_only(ring);
    const frame_image discs = draw_only(disc);
    const frame_image middle = draw_only(centre);
    const frame_image glow = draw_only([&](double r, int s) { return disc(r, s) || centre(r, s); });

    EXPECT_TRUE(at_least_everywhere(all, rings));
    EXPECT_GT(count_differing(all, rings), 1000);
    EXPECT_TRUE(at_least_everywhere(glow, discs));
    EXPECT_TRUE(at_least_everywhere(glow, middle));
    // Where discs cross the centre sphere both colours show, brighter than
    // either alone.
    long brighter = 0;
    for (std::size_t k = 2; k < glow.rgb.size(); k += 3)
        brighter += glow.rgb[k] > discs.rgb[k] && glow.rgb[k] > middle.rgb[k];
    EXPECT_GT(brighter, 300);

    // Discs near the middle that reach out of the centre sphere towards the
    // camera: drawn before it, they still must not hide it.
    std::vector<float> wide(512, 0.0f);
    for (int i = 48; i < 64; ++i)
        wide[i] = 0.3f;  // h = 3.1, twice the centre sphere's radius
    spectrum = wide;
    const frame_image wide_discs = draw_only(disc);
    const frame_image wide_middle = draw_only(centre);
    const frame_image wide_glow = draw_only([&](double r, int s) { return disc(r, s) || centre(r, s); });
    EXPECT_TRUE(at_least_everywhere(wide_glow, wide_discs));
    EXPECT_TRUE(at_least_everywhere(wide_glow, wide_middle));
    EXPECT_GT(count_differing(wide_glow, wide_middle), 1000);
}

TEST_F(ScenePicture, CentreSphereRadiusFollowsLevel)
{
    // Radius level / 3 on the camera axis: its outline spans
    // f tan(asin(R / d)) pixels from the picture's centre, with
    // f = 256 / tan(22.5 degrees) and d = sqrt(101).
    const struct {
        float level;
        int radius_px;
    } cases[] = {{0.0f, 0}, {3.0f, 62}, {6.0f, 125}};
    for (const auto& c : cases) {
        scene_rig::reset(nullptr, c.level);
        frame_image f = scene_rig::render(0)[0];
        int top = 256;
        while (top > 56 && !f.black(320, top - 1))
            --top;
        EXPECT_NEAR(256 - top, c.radius_px, 1) << "level " << c.level;
        EXPECT_EQ(f.black(320, 256), c.level == 0.0f);
    }
}

TEST_F(ScenePicture, BinsFromSixtyFourUpNeverChangeThePicture)
{
    std::vector<float> loud_top = spectrum;
    for (int i = 64; i < 512; ++i)
        loud_top[i] = 1.0f;
    std::vector<float> quiet_top = spectrum;
    for (int i = 64; i < 512; ++i)
        quiet_top[i] = 0.0f;
    scene_rig::reset(loud_top.data(), 4.5f);
    std::vector<frame_image> a = scene_rig::render(1);
    scene_rig::reset(quiet_top.data(), 4.5f);
    std::vector<frame_image> b = scene_rig::render(1);
    EXPECT_EQ(count_differing(a[1], b[1]), 0);
}

TEST_F(ScenePicture, DrawLeavesMatrixBlendAndDepthWritesAsTheShellExpects)
{
    scene_rig::reset(spectrum.data(), 4.5f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 1, 10, 0, 0, 0, 0, 1, 0);
    GLdouble before[16], after[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, before);
    GLint depth_before = 0, depth_after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
    visualizer.draw(drivers[0]);
    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(before[k], after[k]) << k;
    EXPECT_EQ(depth_before, depth_after);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(depth_writes, GL_TRUE);
    GLfloat emission[4], diffuse[4];
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    const GLfloat glow_emission[4] = {0, 0, 0.3f, 0.6f}, glow_diffuse[4] = {0, 0, 0.8f, 0.6f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(emission[k], glow_emission[k]);
        EXPECT_EQ(diffuse[k], glow_diffuse[k]);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ScenePicture, ShellSetsTheFixedLightMaterialAndFogState)
{
    GLfloat v[4];
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 0.15f);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
    EXPECT_EQ(v[0], 100.0f);
    // Given with the identity on the matrix: eye space, from up right front.
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 0.0f);
    for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_DEPTH_TEST, GL_FOG})
        EXPECT_EQ(glIsEnabled(cap), GL_TRUE) << cap;
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    GLint i = 0;
    glGetIntegerv(GL_SHADE_MODEL, &i);
    EXPECT_EQ(i, GL_SMOOTH);
    glGetIntegerv(GL_FOG_MODE, &i);
    EXPECT_EQ(i, GL_EXP);
    glGetIntegerv(GL_FOG_HINT, &i);
    EXPECT_EQ(i, GL_DONT_CARE);
    glGetFloatv(GL_FOG_DENSITY, v);
    EXPECT_EQ(v[0], 0.05f);
    glGetFloatv(GL_FOG_COLOR, v);
    EXPECT_EQ(v[0] + v[1] + v[2], 0.0f);
    EXPECT_EQ(v[3], 1.0f);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, v);
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0.0f);
}
