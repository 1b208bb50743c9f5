// Cost of the mixer and the spectrum analysis per second of audio, with
// 1, 4 and 16 channels playing, on the non-realtime output (no device, no
// thread: only the core's work is timed). Each iteration mixes one second
// and, as the visualizer's frames do, asks for the spectrum every 25 ms of
// it, where the transform of each block handed over runs; the "realtime"
// counter is seconds of audio per second of CPU. And the pace of the
// NoSound output's own mixer thread against the wall clock ("pace":
// seconds mixed per second, 1 when it keeps up).
#include "fsound.h"
#include "fsound_testing.h"
#include "mixer_work.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

void mix_one_second(benchmark::State &state) {
  if (!mixer_work::start(static_cast<int>(state.range(0)), state.range(1) != 0)) {
    state.SkipWithError("FSOUND_Init failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(mixer_work::one_second());
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  FSOUND_Close();
}

BENCHMARK(mix_one_second)
    ->ArgNames({"channels", "fft"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond);

// Half a second of wall time on the NoSound output, a channel playing.
void nosound_pace(benchmark::State &state) {
  FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND);
  if (!FSOUND_Init(44100, 64, FSOUND_INIT_ACCURATEVULEVELS)) {
    state.SkipWithError("FSOUND_Init failed");
    return;
  }
  FSOUND_SAMPLE *s = FSOUND_Sample_Alloc(FSOUND_UNMANAGED, 44100, 80, 44100, 255, 128, 255);
  FSOUND_Sample_SetMode(s, FSOUND_LOOP_NORMAL);
  FSOUND_PlaySound(FSOUND_FREE, s);
  double mixed = 0, wall = 0;
  for (auto _ : state) {
    const uint64_t before = fsound::frames_mixed();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    mixed += static_cast<double>(fsound::frames_mixed() - before) / 44100;
  }
  state.counters["pace"] = mixed / wall;
  FSOUND_Close();
}

BENCHMARK(nosound_pace)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
