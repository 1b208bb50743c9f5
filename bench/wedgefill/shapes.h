// The shapes the benchmark fills; the tests check that wedgefill and the
// half-space rasterizer give the same calls on every one of them.
#ifndef WEDGEFILL_BENCH_SHAPES_H
#define WEDGEFILL_BENCH_SHAPES_H

#include <array>
#include <random>
#include <vector>

namespace bench_shapes {

// A triangle spanning a 1000 x 1000 box (about 500,000 pixels).
inline std::vector<int> large_triangle() { return {3, 0, 0, 999, 300, 200, 999}; }

// A convex quadrilateral spanning a 1000 x 1000 box.
inline std::vector<int> large_quad() { return {4, 400, 0, 999, 350, 600, 999, 0, 700}; }

// 20,000 triangles of about 20 pixels each, scattered over a 1000 x 1000 area.
inline std::vector<std::array<int, 7>> small_triangles() {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pos(0, 990), off(0, 3);
  std::vector<std::array<int, 7>> out;
  out.reserve(20000);
  while (out.size() < 20000) {
    const int x = pos(rng), y = pos(rng);
    out.push_back({3, x + off(rng), y + off(rng), x + 7 + off(rng), y + 1 + off(rng),
                   x + 2 + off(rng), y + 7 + off(rng)});
  }
  return out;
}

}  // namespace bench_shapes

#endif
