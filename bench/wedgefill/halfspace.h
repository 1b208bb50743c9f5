// The comparison rasterizer: a plain half-space (edge-function) fill that
// tests every pixel of the bounding box against the edges of the shape, with
// the same fill rule and the same plot calls as wedgefill. It covers
// triangles and convex quadrilaterals (the figure lowest -> second -> highest
// -> third after sorting by y, then x).
//
// Fill rule: rows from the lowest y to the highest y - 1; a pixel is inside
// when it lies on or right of every left edge and strictly left of every
// right edge. The lowest row holds the flat-bottom span (triangle: lowest x to
// second x - 1; quadrilateral: lowest x to second x) and then, when the shape
// rises above it, the lowest vertex on its own.
#ifndef WEDGEFILL_HALFSPACE_H
#define WEDGEFILL_HALFSPACE_H

#include <algorithm>
#include <cstdint>

#include "wedgefill.h"

namespace halfspace {

struct Vertex {
  int x, y;
};

inline void span(draw_pixel_func plot, int left, int right, int y) {
  for (int x = left; x <= right; ++x) plot(x, y, x == left || x == right, nullptr);
}

// One edge function per non-horizontal edge, f = (x - a.x) * dy - (y - a.y) * dx
// with a the lower end: f >= 0 on or right of the edge. A right edge keeps
// -f - 1 instead, so that for every edge "inside" is g >= 0 and a pixel is
// inside when the OR of all g has its sign bit clear. Missing edges (a
// horizontal one) stay at g = 0 with step 0.
template <int N>
void fill_polygon(draw_pixel_func plot, const Vertex* v, int64_t twice_area) {
  int64_t row_g[N] = {}, step_x[N] = {}, step_y[N] = {};
  int minx = v[0].x, maxx = v[0].x, miny = v[0].y, maxy = v[0].y;
  for (int i = 0; i < N; ++i) {
    minx = std::min(minx, v[i].x);
    maxx = std::max(maxx, v[i].x);
    miny = std::min(miny, v[i].y);
    maxy = std::max(maxy, v[i].y);
  }
  for (int i = 0; i < N; ++i) {
    Vertex p = v[i], q = v[(i + 1) % N];
    if (p.y == q.y) continue;  // bounds only the lowest or the highest row
    // Walking counter-clockwise (y up), an edge that goes up has the inside on
    // its left, so it is a right boundary; one that goes down is a left one.
    const bool up = q.y > p.y;
    const bool left = (twice_area > 0) != up;
    if (!up) std::swap(p, q);
    const int64_t dx = q.x - p.x, dy = q.y - p.y;
    const int64_t f = (int64_t(minx) - p.x) * dy - (int64_t(miny) + 1 - p.y) * dx;
    row_g[i] = left ? f : -f - 1;
    step_x[i] = left ? dy : -dy;
    step_y[i] = left ? -dx : dx;
  }
  // The edge values live in locals rather than an array so that they stay in
  // registers across the plot calls.
  const int64_t s0 = step_x[0], s1 = step_x[1], s2 = step_x[2], s3 = N == 4 ? step_x[N - 1] : 0;
  for (int y = miny + 1; y < maxy; ++y) {
    int64_t g0 = row_g[0], g1 = row_g[1], g2 = row_g[2], g3 = N == 4 ? row_g[N - 1] : 0;
    int pending = 0;
    bool have = false, pending_first = false;
    for (int x = minx; x <= maxx; ++x) {
      const int64_t any = g0 | g1 | g2 | g3;
      g0 += s0;
      g1 += s1;
      g2 += s2;
      g3 += s3;
      if (any >= 0) {
        if (have) plot(pending, y, pending_first, nullptr);
        pending_first = !have;
        pending = x;
        have = true;
      } else if (have) {
        plot(pending, y, true, nullptr);
        have = false;
      }
    }
    if (have) plot(pending, y, true, nullptr);
    for (int i = 0; i < N; ++i) row_g[i] += step_y[i];
  }
}

// Same input as Scan_convert_triangle_quad.
inline void fill(draw_pixel_func plot, const int* array) {
  const int n = array[0];
  if (n != 3 && n != 4) return;
  Vertex v[4];
  for (int i = 0; i < n; ++i) v[i] = {array[1 + 2 * i], array[2 + 2 * i]};
  std::sort(v, v + n, [](Vertex p, Vertex q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
  const Vertex bottom = v[0], second = v[1], top = v[n - 1];
  if (bottom.y == second.y) span(plot, bottom.x, n == 3 ? second.x - 1 : second.x, bottom.y);
  if (top.y > bottom.y) plot(bottom.x, bottom.y, true, nullptr);

  // Outline order: lowest, second, highest, then (quadrilateral) third.
  Vertex outline[4] = {v[0], v[1], v[n - 1], v[2]};
  int64_t twice_area = 0;
  for (int i = 0; i < n; ++i) {
    const Vertex p = outline[i], q = outline[(i + 1) % n];
    twice_area += int64_t(p.x) * q.y - int64_t(q.x) * p.y;
  }
  if (twice_area == 0) return;  // no inside rows
  if (n == 3)
    fill_polygon<3>(plot, outline, twice_area);
  else
    fill_polygon<4>(plot, outline, twice_area);
}

}  // namespace halfspace

#endif
