// Cost of the visualizer's frame loop under Xvfb with Mesa's llvmpipe:
//   scene/immediate     one frame of the shell's display step (clear, camera,
//                       the sphere-ring scene in immediate mode, swap), ms
//   scene/display_list  the same frame replayed from a display list compiled
//                       once: the geometry cost without any CPU-side work
//   idle_step/N         one idle step over N capture channels on the NoSound
//                       output (rate correction, level, meter line), per
//                       channel in the counter us_per_channel
// Each frame ends with glFinish, so the time is the GPU's (here the CPU
// rasteriser's) as well. Run: build/normal/bench/vortaz/scene/vortaz_scene_bench

#include "shell.h"
#include "xvfb_display.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::vector<float> spectrum(512, 0.0f);

void no_display() {}

void frame_immediate(benchmark::State& state)
{
    drivers.resize(1);
    drivers[0].spectrum = spectrum.data();
    drivers[0].level = 6.0f;
    for (auto _ : state) {
        on_display();
        glFinish();
    }
}

void frame_display_list(benchmark::State& state)
{
    drivers.resize(1);
    drivers[0].spectrum = spectrum.data();
    drivers[0].level = 6.0f;
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    visualizer.draw(drivers[0]);
    glEndList();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(0.0, 1.0, 10.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
        glCallList(list);
        glutSwapBuffers();
        glFinish();
    }
    glDeleteLists(list, 1);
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

} // namespace

BENCHMARK(frame_immediate)->Name("scene/immediate")->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(40)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", [](const std::vector<double>& v) {
        double m = v[0];
        for (double x : v) m = std::min(m, x);
        return m;
    })->ComputeStatistics("max", [](const std::vector<double>& v) {
        double m = v[0];
        for (double x : v) m = std::max(m, x);
        return m;
    });
BENCHMARK(frame_display_list)->Name("scene/display_list")->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(40)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", [](const std::vector<double>& v) {
        double m = v[0];
        for (double x : v) m = std::min(m, x);
        return m;
    })->ComputeStatistics("max", [](const std::vector<double>& v) {
        double m = v[0];
        for (double x : v) m = std::max(m, x);
        return m;
    });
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
