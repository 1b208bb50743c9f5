// Fills of random small shapes against two references written from the
// geometry: an exact per-row model of the fill rule, and the half-space
// rasterizer of the benchmark.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "halfspace.h"
#include "shapes.h"
#include "recorder.h"

namespace {

using wedgefill_test::Call;
using wedgefill_test::fill;
using wedgefill_test::render;

struct P {
  long long x, y;
};

long long floor_div(long long n, long long d) {  // d > 0
  long long q = n / d;
  if (q * d > n) --q;
  return q;
}
long long ceil_div(long long n, long long d) { return -floor_div(-n, d); }

// Ceiling of the chain's exact x on row y, for chain[0].y < y < chain.back().y.
long long chain_ceiling(const std::vector<P>& chain, long long y) {
  size_t s = 0;
  while (chain[s + 1].y < y) ++s;
  const P a = chain[s], b = chain[s + 1];
  return a.x + ceil_div((y - a.y) * (b.x - a.x), b.y - a.y);
}

void push_span(std::vector<Call>& out, long long left, long long right, long long y) {
  for (long long x = left; x <= right; ++x)
    out.push_back({int(x), int(y), x == left || x == right, nullptr});
}

// The fill rule: each row from the lowest y + 1 to the highest y - 1 holds
// the pixels from the ceiling of the left boundary's exact x to the ceiling of
// the right boundary's exact x minus one. The two boundaries are the chains
// lowest -> second -> highest and lowest -> (third ->) highest; the left one
// is the chain whose first edge leaves the lowest point further left (a
// first edge of zero length counts as pointing straight up, ties keep the
// chain through the second point on the left). The lowest row holds the
// flat-bottom span and then the lowest point on its own if the shape rises.
std::vector<Call> model(std::vector<P> v) {
  std::stable_sort(v.begin(), v.end(),
                   [](P p, P q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
  const bool quad = v.size() == 4;
  const P bottom = v[0], second = v[1], top = v.back();
  std::vector<P> chain1{bottom, second, top};
  std::vector<P> chain2 = quad ? std::vector<P>{bottom, v[2], top} : std::vector<P>{bottom, top};

  std::vector<Call> out;
  if (bottom.y == second.y) push_span(out, bottom.x, quad ? second.x : second.x - 1, bottom.y);
  if (top.y == bottom.y) return out;
  out.push_back({int(bottom.x), int(bottom.y), true, nullptr});

  P d1{chain1[1].x - bottom.x, chain1[1].y - bottom.y};
  if (d1.x == 0 && d1.y == 0) d1.y = 1;
  const P d2{chain2[1].x - bottom.x, chain2[1].y - bottom.y};
  const bool chain2_left = d2.x * d1.y < d1.x * d2.y;
  const std::vector<P>& left = chain2_left ? chain2 : chain1;
  const std::vector<P>& right = chain2_left ? chain1 : chain2;
  for (long long y = bottom.y + 1; y < top.y; ++y)
    push_span(out, chain_ceiling(left, y), chain_ceiling(right, y) - 1, y);
  return out;
}

std::vector<int> input_of(const std::vector<P>& v) {
  std::vector<int> in{int(v.size())};
  for (P p : v) {
    in.push_back(int(p.x));
    in.push_back(int(p.y));
  }
  return in;
}

std::string describe(const std::vector<P>& v) {
  std::string s;
  for (P p : v) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return s;
}

// Random shapes with small coordinates; a share made degenerate on purpose
// (repeated points, collinear points, points on one row or column).
std::vector<P> random_shape(std::mt19937& rng, int n) {
  const int ranges[] = {1, 3, 6, 12, 30};
  const int r = ranges[rng() % 5];
  std::uniform_int_distribution<int> c(-r, r);
  std::vector<P> v(n);
  for (P& p : v) p = {c(rng), c(rng)};
  switch (rng() % 8) {
    case 0:
      v[rng() % n] = v[rng() % n];
      break;
    case 1: {  // third point on the line through the first two
      const long long k = int(rng() % 5) - 2;
      v[2] = {v[0].x + k * (v[1].x - v[0].x), v[0].y + k * (v[1].y - v[0].y)};
      break;
    }
    case 2:
      v[1].y = v[0].y;
      break;
    case 3:
      v[1].x = v[0].x;
      break;
    default:
      break;
  }
  return v;
}

TEST(WedgefillGeometry, RandomTrianglesMatchTheExactModel) {
  std::mt19937 rng(20261220);
  for (int t = 0; t < 30000; ++t) {
    const std::vector<P> v = random_shape(rng, 3);
    ASSERT_EQ(render(fill(input_of(v))), render(model(v))) << describe(v);
  }
}

TEST(WedgefillGeometry, RandomQuadrilateralsMatchTheExactModel) {
  std::mt19937 rng(7);
  for (int t = 0; t < 30000; ++t) {
    const std::vector<P> v = random_shape(rng, 4);
    ASSERT_EQ(render(fill(input_of(v))), render(model(v))) << describe(v);
  }
}

std::vector<Call> halfspace_fill(const std::vector<int>& input) {
  auto a = wedgefill_test::exact_array(input);
  wedgefill_test::recorded().clear();
  halfspace::fill(wedgefill_test::record_call, a.get());
  return wedgefill_test::recorded();
}

// The benchmark compares rates, which only means something if both
// rasterizers produce the same calls.
TEST(WedgefillGeometry, HalfSpaceRasterizerProducesTheSameCalls) {
  std::mt19937 rng(11);
  for (int t = 0; t < 20000; ++t) {
    const std::vector<P> v = random_shape(rng, 3);
    const std::vector<int> in = input_of(v);
    ASSERT_EQ(render(halfspace_fill(in)), render(fill(in))) << describe(v);
  }
  int convex = 0;
  for (int t = 0; t < 200000 && convex < 20000; ++t) {
    std::vector<P> v = random_shape(rng, 4);
    std::vector<P> s = v;
    std::stable_sort(s.begin(), s.end(),
                     [](P p, P q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
    const P o[4] = {s[0], s[1], s[3], s[2]};
    int sign = 0;
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
      const P a = o[i], b = o[(i + 1) % 4], c = o[(i + 2) % 4];
      const long long cr = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
      const int sg = cr > 0 ? 1 : cr < 0 ? -1 : 0;
      if (sg == 0 || (sign != 0 && sg != sign)) ok = false;
      sign = sg;
    }
    if (!ok) continue;
    ++convex;
    const std::vector<int> in = input_of(v);
    ASSERT_EQ(render(halfspace_fill(in)), render(fill(in))) << describe(v);
  }
  EXPECT_EQ(convex, 20000);
}

TEST(WedgefillGeometry, HalfSpaceRasterizerMatchesOnTheBenchmarkShapes) {
  std::vector<std::vector<int>> shapes{bench_shapes::large_triangle(), bench_shapes::large_quad()};
  for (const auto& t : bench_shapes::small_triangles()) shapes.emplace_back(t.begin(), t.end());
  for (const std::vector<int>& in : shapes) {
    const std::vector<Call> calls = fill(in);
    ASSERT_EQ(halfspace_fill(in), calls) << in[1] << "," << in[2];
    ASSERT_FALSE(calls.empty());
  }
}

}  // namespace
