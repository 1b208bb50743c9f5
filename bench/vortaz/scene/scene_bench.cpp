// Cost of the visualizer's frame loop under Xvfb with Mesa's llvmpipe:
//   scene/immediate     one frame of the shell's display step (clear, camera,
//                       the sphere-ring scene as the program draws it: its
//                       transforms and materials in immediate mode, each
//                       sphere from the scene's own mesh lists; swap), ms
//   scene/display_list  the same frame replayed from a display list compiled
//                       once (at tilt 0): Mesa's stored geometry, without the
//                       scene's or freeglut's code running
//   scene/interleaved   one frame of each in turn at the same tilt (every
//                       30 degrees of the tumble in turn, one display list
//                       per tilt), which one goes first swapped every round,
//                       so that the load of other processes falls on both
//                       alike; counters give each one's median in ms and the
//                       median of the pairwise ratios immediate / display
//                       list
//   idle_step/N         one idle step over N capture channels on the NoSound
//                       output (rate correction, level, meter line), per
//                       channel in the counter per_channel
// Each frame ends with glFinish, so the time is the GPU's (here the CPU
// rasteriser's) as well; a few frames of each kind run unmeasured first.
// Run: build/normal/bench/vortaz/scene/vortaz_scene_bench

#include "frame_image.h"
#include "shell.h"
#include "xvfb_display.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::vector<float> spectrum(512, 0.0f);

void no_display() {}

const int warm_up_frames = 5;

void use_test_channel()
{
    drivers.resize(1);
    drivers[0].spectrum = spectrum.data();
    drivers[0].level = 6.0f;
}

// The display step with the scene taken from `list`: everything but the
// scene as on_display does it.
void display_list_frame(GLuint list)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0.0, 1.0, 10.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glCallList(list);
    glutSwapBuffers();
}

// The scene as drawn at `tilt`, compiled into a new display list. The
// scene's own sphere lists are made by a draw before: no list is made while
// another is compiled.
GLuint compile_scene(float tilt)
{
    visualizer.draw(drivers[0]);
    const GLuint list = glGenLists(1);
    visualizer.angle = tilt;
    glNewList(list, GL_COMPILE);
    visualizer.draw(drivers[0]);
    glEndList();
    return list;
}

void frame_immediate(benchmark::State& state)
{
    use_test_channel();
    for (int k = 0; k < warm_up_frames; ++k)
        on_display();
    glFinish();
    for (auto _ : state) {
        on_display();
        glFinish();
    }
}

void frame_display_list(benchmark::State& state)
{
    use_test_channel();
    const GLuint list = compile_scene(0.0f);
    for (int k = 0; k < warm_up_frames; ++k)
        display_list_frame(list);
    glFinish();
    for (auto _ : state) {
        display_list_frame(list);
        glFinish();
    }
    glDeleteLists(list, 1);
}

// The back buffer after `scene` has drawn under the camera.
template <typename Scene>
frame_image picture(Scene scene)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0.0, 1.0, 10.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    scene();
    glFinish();
    glReadBuffer(GL_BACK);
    return read_gl_frame(640, 512);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void frames_interleaved(benchmark::State& state)
{
    // The whole tumble, one display list per tilt; pair k draws tilt k % 12
    // both ways.
    const int tilts = 12;
    use_test_channel();
    std::vector<GLuint> lists;
    for (int t = 0; t < tilts; ++t)
        lists.push_back(compile_scene(30.0f * t));
    auto release = [&] {
        for (GLuint list : lists)
            glDeleteLists(list, 1);
    };
    // Both must be the same picture, or the comparison means nothing.
    for (int t = 0; t < tilts; ++t) {
        const frame_image immediate = picture([&] {
            visualizer.angle = 30.0f * t;
            visualizer.draw(drivers[0]);
        });
        if (count_differing(immediate, picture([&] { glCallList(lists[std::size_t(t)]); })) != 0) {
            state.SkipWithError("the display list draws a different picture");
            release();
            return;
        }
    }
    int pair = 0;
    auto immediate = [&] {
        visualizer.angle = 30.0f * (pair % tilts);
        on_display();
    };
    auto replay = [&] { display_list_frame(lists[std::size_t(pair % tilts)]); };
    for (pair = 0; pair < warm_up_frames; ++pair) {
        immediate();
        replay();
    }
    glFinish();
    auto timed_ms = [](auto frame) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        glFinish();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> immediate_ms, list_ms, ratios;
    pair = 0;
    for (auto _ : state) {
        // Which one goes first alternates within each tilt's run of pairs.
        double a, b;
        if ((pair / tilts) % 2 == 0) {
            a = timed_ms(immediate);
            b = timed_ms(replay);
        } else {
            b = timed_ms(replay);
            a = timed_ms(immediate);
        }
        ++pair;
        immediate_ms.push_back(a);
        list_ms.push_back(b);
        ratios.push_back(a / b);
    }
    release();
    state.counters["immediate_ms"] = median(immediate_ms);
    state.counters["display_list_ms"] = median(list_ms);
    state.counters["ratio"] = median(ratios);
}

bool sound_started = false;

// Channels capturing on the NoSound output, which records silence from its
// one input and mixes on its own thread in real time.
void start_channels(int n)
{
    if (!sound_started) {
        FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND);
        FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS);
        FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1);
        sound_started = true;
    }
    while (int(drivers.size()) > 1)
        drivers.pop_back();
    drivers[0] = c_driver();
    drivers.resize(std::size_t(n));
    for (c_driver& d : drivers) {
        d.record_driver = 0;
        d.sample = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 220500, FSOUND_16BITS | FSOUND_STEREO, 44100, 255, 128, 255);
        d.set_record_driver();
        d.start_capture();
    }
}

void idle_step(benchmark::State& state)
{
    const int n = int(state.range(0));
    start_channels(n);
    // The meter lines go nowhere while measured (the cost of writing them
    // stays counted); the report needs standard output back afterwards.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state)
        on_idle();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    glutMainLoopEvent();  // takes the folded redisplay requests
    for (c_driver& d : drivers) {
        FSOUND_StopSound(d.channel);
        FSOUND_Sample_Free(d.sample);
    }
    FSOUND_Record_Stop();
    state.counters["per_channel"] = benchmark::Counter(double(state.iterations()) * n,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Median, spread and extremes of the repetitions.
void frame_statistics(benchmark::internal::Benchmark* b)
{
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(7)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

} // namespace

BENCHMARK(frame_immediate)->Name("scene/immediate")->Apply(frame_statistics);
BENCHMARK(frame_display_list)->Name("scene/display_list")->Apply(frame_statistics);
BENCHMARK(frames_interleaved)->Name("scene/interleaved")->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(240);
BENCHMARK(idle_step)->Name("idle_step")->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    xvfb_display display;
    if (!display.ok()) {
        std::fprintf(stderr, "vortaz_scene_bench: no Xvfb\n");
        return 1;
    }
    // A spectrum like music's: strong low bins, ripples, nothing above 0.1.
    for (int i = 0; i < 64; ++i)
        spectrum[std::size_t(i)] = float(0.09 * std::exp(-i / 24.0) * (0.65 + 0.35 * std::cos(i * 0.9)));
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(640, 512);
    const int window = glutCreateWindow("---===VORTAZ: Live music visualiation===---");
    glutDisplayFunc(no_display);
    glutReshapeFunc(on_reshape);
    set_scene_state();
    on_reshape(640, 512);
    for (int i = 0; i < 50; ++i)
        glutMainLoopEvent();
    drivers.push_back(c_driver());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FSOUND_Close();
    glutDestroyWindow(window);
    glutExit();
    return 0;
}
