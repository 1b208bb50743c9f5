// The GL and GLUT calls the scene and the shell make, recorded without a
// window: counts, order, arguments, and the state they leave behind.

#include "gl_calls.h"
#include "shell.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test starts from a fresh visualizer and one fresh channel, with calls recorded but not
// forwarded, so the expected values below can assume angle 0 and a silent spectrum. A test usually
// writes a few bins, calls draw_once and then checks the log by name or by position.
class SceneCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        gl_calls::forwarding = false;
        gl_calls::recording = true;
        gl_calls::reset();
        visualizer = c_visualizer();
        drivers.clear();
        drivers.push_back(c_driver());
        spectrum.assign(512, 0.0f);
    }

    // One draw on channel 0 with the test spectrum and level.
    void draw_once(float level)
    {
        // The spectrum is attached here and not in SetUp, so a test can change bins first, and one
        // that bypasses this helper can draw a channel with none attached.
        drivers[0].spectrum = spectrum.data();
        drivers[0].level = level;
        // Clearing the log just before the draw makes index 0 the draw's first call, which the
        // position arithmetic in the tests relies on.
        gl_calls::log.clear();
        visualizer.draw(drivers[0]);
    }

    std::vector<float> spectrum;
};

// Arguments pass through float and print with six decimals, so 0.1 and 0.1f both read 0.100000.
// Enum arguments print the same way, as decimals. Tests that need exact values compare args
// directly.
std::string describe(const gl_call& c)
{
    std::string s = c.name + "(";
    for (std::size_t k = 0; k < c.args.size(); ++k)
        s += (k ? ", " : "") + std::to_string(float(c.args[k]));
    return s + ")";
}

// Stops at the end of the log, so asking for more calls than remain gives a shorter list instead
// of reading past it.
std::vector<std::string> describe(const std::vector<gl_call>& calls, std::size_t from, std::size_t n)
{
    std::vector<std::string> out;
    for (std::size_t k = from; k < from + n && k < calls.size(); ++k)
        out.push_back(describe(calls[k]));
    return out;
}

// Index of the n-th call named `name` in the log.
std::size_t nth(const std::string& name, long n)
{
    // n counts from zero. The && lowers it on a matching name alone, so other calls in between do
    // not use it up.
    for (std::size_t k = 0; k < gl_calls::log.size(); ++k)
        if (gl_calls::log[k].name == name && n-- == 0)
            return k;
    // Without such a call the result is one past the end; describe then returns an empty list and
    // the caller's comparison fails cleanly.
    return gl_calls::log.size();
}

const std::string emission_black = "glMaterialfv(1028.000000, 5632.000000, 0.000000, 0.000000, 0.000000, 1.000000)";
const std::string emission_glow = "glMaterialfv(1028.000000, 5632.000000, 0.000000, 0.000000, 0.300000, 0.600000)";
const std::string diffuse_glow = "glMaterialfv(1028.000000, 4609.000000, 0.000000, 0.000000, 0.800000, 0.600000)";

} // namespace

TEST_F(SceneCalls, OneDrawIssues1665SpheresWithBalancedMatrices)
{
    // The centre radius is level / 3, so 6 gives 2.0. A level of 3 would give 1.0 with 20 slices
    // and stacks, and the centre sphere would be counted as a disc.
    draw_once(6.0f);
    long ring = 0, disc = 0, centre = 0, other = 0;
    for (const gl_call& c : gl_calls::named("glutSolidSphere")) {
        if (c.args == std::vector<double>{0.1, 5, 5})
            ++ring;
        else if (c.args == std::vector<double>{1.0, 20, 20})
            ++disc;
        else if (c.args == std::vector<double>{2.0, 20, 20})
            ++centre;
        else
            ++other;
    }
    // 3 rings of 8 strips of 64 bins make 1536 spheres; two rows of 64 bins make the 128 discs.
    EXPECT_EQ(ring, 1536);
    EXPECT_EQ(disc, 128);
    EXPECT_EQ(centre, 1);
    EXPECT_EQ(other, 0);

    // Depth is counted from the start of the draw, so 0 stands for the matrix the caller had in
    // place.
    long depth = 0, lowest = 0, pushes = 0;
    for (const gl_call& c : gl_calls::log) {
        if (c.name == "glPushMatrix")
            ++depth, ++pushes;
        if (c.name == "glPopMatrix")
            --depth;
        // The lowest depth catches a pop that comes before its push, which a final depth of 0
        // would not show.
        lowest = std::min(lowest, depth);
        // Every sphere is drawn inside its own push.
        if (c.name == "glutSolidSphere") {
            // Exactly 1 also rules out nested pushes, where one sphere's transform would carry
            // over into the next.
            EXPECT_EQ(depth, 1);
        }
    }
    EXPECT_EQ(pushes, 1665);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(lowest, 0);
}

TEST_F(SceneCalls, EverySpectrumValueIsReadAnewWhereItIsUsed)
{
    // draw_once clears the call log but not this list of reads, so it has to be emptied
    // separately.
    gl_calls::spectrum_reads.clear();
    draw_once(0.0f);
    // One read per ring sphere (24 strips of bins 0 to 63), then two per glow
    // disc (its two scale factors), two rows of bins 0 to 63.
    std::vector<int> expected;
    for (int strip = 0; strip < 24; ++strip)
        for (int i = 0; i < 64; ++i)
            expected.push_back(i);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 64; ++i) {
            // The same bin is expected twice in a row because each of the two scale factors reads
            // it; keeping the first value in a local would break this.
            expected.push_back(i);
            expected.push_back(i);
        }
    // 1536 ring reads plus 2 * 64 * 2 = 256 disc reads.
    EXPECT_EQ(gl_calls::spectrum_reads.size(), 1792u);
    EXPECT_EQ(gl_calls::spectrum_reads, expected);
}

TEST_F(SceneCalls, RingSphereCallsInOrder)
{
    // 50 * 0.01 = 0.5, so the first sphere moves from y = -3.5 to the -3.0 expected below.
    spectrum[0] = 0.01f;
    draw_once(0.0f);
    const std::vector<std::string> first = {
        "glPushMatrix()",
        "glRotatef(0.000000, 1.000000, 0.000000, 0.000000)",
        "glRotatef(0.000000, 0.000000, 1.000000, 0.000000)",
        "glTranslatef(-5.120000, -3.000000, 0.000000)",
        emission_black,
        "glMaterialfv(1028.000000, 4609.000000, 0.000000, 0.000000, 1.000000, 1.000000)",
        "glutSolidSphere(0.100000, 5.000000, 5.000000)",
        "glPopMatrix()",
    };
    EXPECT_EQ(describe(gl_calls::log, 0, 8), first);
    // Ring 2, strip 8, bin 63: the last ring sphere.
    const std::vector<std::string> last = {
        "glPushMatrix()",
        "glRotatef(0.000000, 1.000000, 0.000000, 0.000000)",
        "glRotatef(120.000000, 0.000000, 1.000000, 0.000000)",
        "glTranslatef(3.500000, -0.080000, 0.000000)",
        emission_black,
        "glMaterialfv(1028.000000, 4609.000000, 0.984375, 0.000000, 0.015625, 1.000000)",
        "glutSolidSphere(0.100000, 5.000000, 5.000000)",
        "glPopMatrix()",
    };
    // nth counts from zero, so 1535 is the 1536th push. Bin 63 lies at -5.12 + 63 * 0.08 = -0.08
    // along its edge, and its red is 63 / 64 = 0.984375.
    EXPECT_EQ(describe(gl_calls::log, nth("glPushMatrix", 1535), 8), last);
}

TEST_F(SceneCalls, StripsPlaceEachBinOnItsHalfEdgeAndPushItIn)
{
    spectrum[10] = 0.02f;  // 50 s = 1: one unit in from the edge
    draw_once(0.0f);
    // u(10) = -4.32, v(10) = 4.32, d(10) = -2.5, e(10) = 2.5.
    const double expected[8][2] = {{-4.32, -2.5}, {4.32, -2.5}, {-4.32, 2.5}, {4.32, 2.5},
                                   {-2.5, 4.32},  {-2.5, -4.32}, {2.5, 4.32},  {2.5, -4.32}};
    // Ring spheres and discs are each translated once; the centre sphere is not, hence 1536 + 128
    // and not 1665.
    const std::vector<gl_call> moves = gl_calls::named("glTranslatef");
    ASSERT_EQ(moves.size(), 1536u + 128u);
    for (int r = 0; r < 3; ++r)
        for (int strip = 0; strip < 8; ++strip) {
            // Spheres come ring by ring, strip by strip, bin by bin: ring 1, strip index 2, bin 10
            // is move 512 + 128 + 10 = 650.
            const gl_call& t = moves[std::size_t(r * 512 + strip * 64 + 10)];
            EXPECT_NEAR(t.args[0], expected[strip][0], 1e-5) << "ring " << r << " strip " << strip + 1;
            EXPECT_NEAR(t.args[1], expected[strip][1], 1e-5) << "ring " << r << " strip " << strip + 1;
            EXPECT_EQ(t.args[2], 0.0);
        }
    const std::vector<gl_call> turns = gl_calls::named("glRotatef");
    ASSERT_EQ(turns.size(), 2u * 1536);
    // Each ring sphere makes two turns, the shared tilt and then the ring's own; the + 1 picks the
    // second. Sphere 100 stands for its whole ring.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(turns[std::size_t(2 * (r * 512 + 100) + 1)].args[0], 60.0 * r);
}

TEST_F(SceneCalls, BinColoursRunFromBlueToRed)
{
    draw_once(0.0f);
    // Red is bin / 64 and blue is 1 - bin / 64. Both are exact in float, so these values can be
    // compared without a tolerance.
    const struct {
        int bin;
        float red, blue;
    } cases[] = {{0, 0.0f, 1.0f}, {32, 0.5f, 0.5f}, {63, 0.984375f, 0.015625f}};
    std::vector<gl_call> diffuse;
    for (const gl_call& c : gl_calls::named("glMaterialfv"))
        if (c.args[1] == GL_DIFFUSE)
            diffuse.push_back(c);
    // The 129 extra diffuse calls belong to the 128 discs and the centre sphere. They follow the
    // ring calls, so the index below stays within the first 1536.
    ASSERT_EQ(diffuse.size(), 1536u + 129u);
    for (const auto& c : cases)
        for (int strip = 0; strip < 24; ++strip) {
            const gl_call& m = diffuse[std::size_t(strip * 64 + c.bin)];
            // args[0] and args[1] hold the face and the parameter name, so the four colour
            // components start at args[2].
            EXPECT_EQ(float(m.args[2]), c.red) << c.bin;
            EXPECT_EQ(m.args[3], 0.0);
            EXPECT_EQ(float(m.args[4]), c.blue) << c.bin;
            EXPECT_EQ(m.args[5], 1.0);
        }
}

TEST_F(SceneCalls, GlowDiscsAndCentreSphereBlendWithoutDepthWrites)
{
    spectrum[5] = 0.05f;  // h = 10 s + 0.1 = 0.6
    // Level 1.5 gives the centre sphere the radius 0.5 expected below.
    draw_once(1.5f);
    auto disc = [](const std::string& x, const std::string& h) {
        return std::vector<std::string>{
            "glPushMatrix()",
            "glTranslatef(" + x + ", 0.000000, 0.000000)",
            "glScalef(0.000000, " + h + ", " + h + ")",
            emission_glow,
            diffuse_glow,
            "glEnable(3042.000000)",
            "glDepthMask(0.000000)",
            "glBlendFunc(770.000000, 1.000000)",
            "glutSolidSphere(1.000000, 20.000000, 20.000000)",
            "glDepthMask(1.000000)",
            "glDisable(3042.000000)",
            "glPopMatrix()",
        };
    };
    // Pushes 0 to 1535 belong to the ring spheres, so number 1536 opens the first disc and 1536 +
    // 64 the second row.
    const std::size_t first_disc = nth("glPushMatrix", 1536);
    // Row one runs from x = -5.12 up, row two from 5.12 down.
    EXPECT_EQ(describe(gl_calls::log, first_disc, 12), disc("-5.120000", "0.100000"));
    // Bin 5 lies at -5.12 + 5 * 0.08 = -4.72, and the second row mirrors it at 4.72.
    EXPECT_EQ(describe(gl_calls::log, nth("glPushMatrix", 1536 + 5), 12), disc("-4.720000", "0.600000"));
    EXPECT_EQ(describe(gl_calls::log, nth("glPushMatrix", 1536 + 64), 12), disc("5.120000", "0.100000"));
    EXPECT_EQ(describe(gl_calls::log, nth("glPushMatrix", 1536 + 64 + 5), 12), disc("4.720000", "0.600000"));
    const std::vector<std::string> centre = {
        "glPushMatrix()",
        emission_glow,
        diffuse_glow,
        "glEnable(3042.000000)",
        "glDepthMask(0.000000)",
        "glBlendFunc(770.000000, 1.000000)",
        "glutSolidSphere(0.500000, 20.000000, 20.000000)",
        "glDepthMask(1.000000)",
        "glDisable(3042.000000)",
        "glPopMatrix()",
    };
    // The centre sphere makes 10 calls, but 20 are requested: any call after its last pop would
    // lengthen the list and fail the comparison.
    EXPECT_EQ(describe(gl_calls::log, nth("glPushMatrix", 1664), 20), centre);
    // The glow stands still: no rotation after the last ring sphere.
    for (std::size_t k = first_disc; k < gl_calls::log.size(); ++k)
        EXPECT_NE(gl_calls::log[k].name, "glRotatef");
}

TEST_F(SceneCalls, AngleGrowsOneDegreePerDrawAfterTheRings)
{
    // 400 draws run past 360, which shows that the angle keeps growing and is not wrapped to 0.
    for (int n = 0; n < 400; ++n) {
        draw_once(0.0f);
        const std::vector<gl_call> turns = gl_calls::named("glRotatef");
        ASSERT_EQ(turns.size(), 2u * 1536);
        EXPECT_EQ(turns.front().args[0], double(n));
        // The tilt of the last ring sphere equals that of the first, so the angle must not change
        // until all ring spheres are drawn.
        EXPECT_EQ(turns[2 * 1535].args[0], double(n));
        EXPECT_EQ(visualizer.angle, float(n + 1));
    }
}

TEST_F(SceneCalls, ChannelWithoutSpectrumDrawsSilence)
{
    drivers[0] = c_driver();
    gl_calls::log.clear();
    visualizer.draw(drivers[0]);
    const std::vector<gl_call> moves = gl_calls::named("glTranslatef");
    ASSERT_EQ(moves.size(), 1536u + 128u);
    EXPECT_NEAR(moves[0].args[1], -3.5, 1e-6);
    // Move 4 * 64 is bin 0 of the fifth strip, the first one on a side edge, so here the silent
    // distance shows in x instead of y.
    EXPECT_NEAR(moves[4 * 64].args[0], -3.5, 1e-6);
    const std::vector<gl_call> spheres = gl_calls::named("glutSolidSphere");
    EXPECT_EQ(spheres.back().args[0], 0.0);
    // A silent bin still leaves a disc of height 10 * 0 + 0.1, so the scale factor does not fall
    // to zero.
    EXPECT_EQ(gl_calls::named("glScalef")[0].args[1], float(0.1f));
}

TEST_F(SceneCalls, ReshapeSetsViewportAndPerspective)
{
    const struct {
        int width, height;
        double viewport_height, aspect;
    } cases[] = {
        {640, 512, 512, 1.25},
        {640, 0, 1, 640.0},   // dragged to zero height: drawn with height 1
        {300, 600, 600, 0.5}, // a real division, not an integer one
        {1, 3, 3, 1.0 / 3},
    };
    for (const auto& c : cases) {
        gl_calls::log.clear();
        on_reshape(c.width, c.height);
        ASSERT_EQ(gl_calls::log.size(), 6u);
        EXPECT_EQ(describe(gl_calls::log[0]),
                  describe(gl_call{"glViewport", {0, 0, double(c.width), c.viewport_height}}));
        EXPECT_EQ(describe(gl_calls::log[1]), "glMatrixMode(5889.000000)");
        // gluPerspective multiplies the current matrix, so without this reset each resize would
        // pile another projection onto the last.
        EXPECT_EQ(gl_calls::log[2].name, "glLoadIdentity");
        EXPECT_EQ(gl_calls::log[3].name, "gluPerspective");
        // The aspect is compared exactly as a double, so a quotient rounded to float would fail
        // the 1 by 3 case.
        EXPECT_EQ(gl_calls::log[3].args, (std::vector<double>{45.0, c.aspect, 0.1, 100.0}));
        EXPECT_EQ(describe(gl_calls::log[4]), "glMatrixMode(5888.000000)");
        EXPECT_EQ(gl_calls::log[5].name, "glLoadIdentity");
    }
}

TEST_F(SceneCalls, DisplayClearsPlacesTheCameraDrawsChannelZeroAndSwaps)
{
    drivers.push_back(c_driver());
    // On channel 1 each bin would move its spheres in by 50 * 0.02 = 1, to -2.5, so drawing the
    // wrong channel shows up in the first translation.
    std::vector<float> loud(512, 0.02f);
    drivers[1].spectrum = loud.data();
    drivers[0].spectrum = spectrum.data();
    gl_calls::log.clear();
    on_display();
    ASSERT_GT(gl_calls::log.size(), 4u);
    EXPECT_EQ(describe(gl_calls::log[0]), "glClear(16640.000000)");
    EXPECT_EQ(gl_calls::log[1].name, "glLoadIdentity");
    EXPECT_EQ(gl_calls::log[2].name, "gluLookAt");
    EXPECT_EQ(gl_calls::log[2].args, (std::vector<double>{0, 1, 10, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(gl_calls::log.back().name, "glutSwapBuffers");
    EXPECT_EQ(gl_calls::count("glutSolidSphere"), 1665);
    EXPECT_EQ(gl_calls::count("glutSwapBuffers"), 1);
    // Channel 0 is drawn, not channel 1: its silent rows stay on the edges.
    EXPECT_NEAR(gl_calls::named("glTranslatef")[0].args[1], -3.5, 1e-6);
    // One display step advances the angle by one degree, so the scene was drawn once.
    EXPECT_EQ(visualizer.angle, 1.0f);
}
