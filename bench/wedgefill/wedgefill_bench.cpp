// Fill rate of wedgefill against a plain half-space rasterizer over the
// bounding box, both through the same trivial plot callback and on the same
// shapes (the tests check that both produce the same calls). Compare each
// pair within one run with repetitions in random order
// (--benchmark_repetitions=15 --benchmark_enable_random_interleaving=true),
// so that both see the same load.
#include <benchmark/benchmark.h>

#include <vector>

#include "halfspace.h"
#include "shapes.h"
#include "wedgefill.h"

namespace {

// The trivial callback sets the pixel in a 1024 x 1024 frame (coordinates
// wrap, so any shape stays in bounds): one store, no dependency from one call
// to the next, so the rasterizer's own cost per pixel is what shows.
unsigned char frame[1024 * 1024];
void trivial_plot(int x, int y, bool end, void*) {
  frame[(unsigned(y) & 1023u) * 1024u + (unsigned(x) & 1023u)] = end ? 2 : 1;
}

long long pixels_of(const std::vector<int*>& shapes) {
  long long n = 0;
  static long long counted;
  counted = 0;
  Set_draw_pixel_callback([](int, int, bool, void*) { ++counted; });
  for (int* s : shapes) Scan_convert_triangle_quad(s);
  n = counted;
  return n;
}

template <bool Wedge>
void run(benchmark::State& state, const std::vector<int*>& shapes) {
  const long long pixels = pixels_of(shapes);
  Set_draw_pixel_callback(trivial_plot);
  for (auto _ : state) {
    for (int* s : shapes) {
      if (Wedge)
        Scan_convert_triangle_quad(s);
      else
        halfspace::fill(trivial_plot, s);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["ns_per_pixel"] = benchmark::Counter(
      double(pixels), benchmark::Counter::kIsIterationInvariantRate |
                                 benchmark::Counter::kInvert);
  state.counters["pixels"] = double(pixels);
}

std::vector<int> large_triangle = bench_shapes::large_triangle();
std::vector<int> large_quad = bench_shapes::large_quad();
std::vector<std::array<int, 7>> small = bench_shapes::small_triangles();

std::vector<int*> small_ptrs() {
  std::vector<int*> v;
  for (auto& t : small) v.push_back(t.data());
  return v;
}

template <bool Wedge>
void LargeTriangle(benchmark::State& s) { run<Wedge>(s, {large_triangle.data()}); }
template <bool Wedge>
void SmallTriangles(benchmark::State& s) { run<Wedge>(s, small_ptrs()); }
template <bool Wedge>
void LargeQuad(benchmark::State& s) { run<Wedge>(s, {large_quad.data()}); }

BENCHMARK_TEMPLATE(LargeTriangle, true)->Name("wedgefill/large_triangle");
BENCHMARK_TEMPLATE(LargeTriangle, false)->Name("halfspace/large_triangle");
BENCHMARK_TEMPLATE(SmallTriangles, true)->Name("wedgefill/small_triangles_20000");
BENCHMARK_TEMPLATE(SmallTriangles, false)->Name("halfspace/small_triangles_20000");
BENCHMARK_TEMPLATE(LargeQuad, true)->Name("wedgefill/large_quad");
BENCHMARK_TEMPLATE(LargeQuad, false)->Name("halfspace/large_quad");

}  // namespace

BENCHMARK_MAIN();
