// wedgefill: scan conversion of integer triangles and quadrilaterals.
//
// Sections, in order:
//   1. points and edges: `point`, `operator>`, `edge_t`
//   2. the plot callback and span emission: `drawscanline`
//   3. the edge walk: `scanconvert_left_edge`, `scanconvert_right_edge`
//   4. sorting and edge ordering: `bouble_point`, `SWAP`, `order_the_edges`
//   5. the fills: `Wedgefill`, `QuadScanline`
//   6. the two entry points
//
// Only the entry points have external linkage; everything else sits in the
// anonymous namespace so that the object can be linked into any extension
// without name clashes.

#include "wedgefill.h"

#include <limits>

// The edge ordering compares single-precision slopes, and near-equal slopes
// must tie exactly as IEEE single precision rounds them.
static_assert(std::numeric_limits<float>::is_iec559, "IEEE single precision needed");
#if defined(__FAST_MATH__)
#error "wedgefill must not be built with -ffast-math: the edge ordering relies on IEEE float"
#endif

namespace {

// --- 1. points and edges -----------------------------------------------------

struct point {
  int x;
  int y;

  point() : x(0), y(0) {}
  point(int x_, int y_) : x(x_), y(y_) {}
  point(const point& p) : x(p.x), y(p.y) {}
  point& operator=(const point& p) {
    x = p.x;
    y = p.y;
    return *this;
  }
  ~point() {}
};

// Scan-line order: y first, x breaks ties.
inline bool operator>(const point& p1, const point& p2) {
  return p1.y > p2.y || (p1.y == p2.y && p1.x > p2.x);
}

// One edge from its lower end a to its upper end b, and the state of walking
// it up one scan line at a time. xmin is the current x (the ceiling of the
// exact crossing), increment the error term of the walk.
struct edge_t {
  point a;
  point b;
  int deltax;
  int deltay;
  int xmin;
  int ymax;
  int increment;

  edge_t() : a(), b(), deltax(0), deltay(0), xmin(0), ymax(0), increment(0) {}
  edge_t(point a_, point b_)
      : a(a_), b(b_), deltax(b_.x - a_.x), deltay(b_.y - a_.y), xmin(a_.x), ymax(b_.y),
        increment(0) {
    set_increment();
  }
  edge_t(const edge_t& e) = default;
  edge_t& operator=(const edge_t& e) {
    a = e.a;
    b = e.b;
    deltax = e.deltax;
    deltay = e.deltay;
    xmin = e.xmin;
    ymax = e.ymax;
    increment = e.increment;
    return *this;
  }
  ~edge_t() {}

  // Starting error term per case; together with the comparisons of the walk
  // each case lands on the ceiling of the exact crossing.
  void set_increment() {
    if (deltax >= 0)
      increment = deltax < deltay ? deltay : 0;
    else
      increment = -deltax >= deltay ? deltay : 0;
  }
};

// --- 2. the plot callback and span emission ---------------------------------

draw_pixel_func draw_pixel_callback = nullptr;

// Emits left_x..right_end on row y, end flag on the first and the last pixel;
// an empty span (left_x > right_end) emits nothing.
//
// The pixels between the ends go four calls per loop test: a span costs its
// plot calls, and fewer loop tests fill large shapes faster (bench/README.md,
// "wedgefill").
//
// right_end is 64-bit: a boundary at column INT_MIN ends its span at
// INT_MIN - 1, which must stay empty rather than wrap to INT_MAX. A span that
// is not empty ends within int.
inline void drawscanline(draw_pixel_func plot, int left_x, long long right_end, int y) {
  if (left_x > right_end) return;
  const int right_x = static_cast<int>(right_end);
  plot(left_x, y, true, nullptr);
  if (left_x == right_x) return;
  int x = left_x + 1;
  for (; right_x - x > 3; x += 4) {
    plot(x, y, false, nullptr);
    plot(x + 1, y, false, nullptr);
    plot(x + 2, y, false, nullptr);
    plot(x + 3, y, false, nullptr);
  }
  for (; x < right_x; ++x) plot(x, y, false, nullptr);
  plot(right_x, y, true, nullptr);
}

// --- 3. the edge walk ----------------------------------------------------------

// One scan line up; integer additions and comparisons only. Defined for
// deltay > 0 and at most deltay steps (a horizontal edge is never stepped).
inline void step_edge(edge_t& e) {
  const int dx = e.deltax;
  const int dy = e.deltay;
  if (dx >= 0) {
    if (dx >= dy) {  // shallow: at least one column per line
      e.increment += dy;
      while (e.increment < dx) {
        ++e.xmin;
        e.increment += dy;
      }
      ++e.xmin;
      e.increment -= dx;
    } else {  // steep, or vertical
      e.increment += dx;
      if (e.increment > dy) {
        ++e.xmin;
        e.increment -= dy;
      }
    }
  } else {
    if (-dx >= dy) {  // shallow
      e.increment += dy;
      while (e.increment <= -dx) {
        --e.xmin;
        e.increment += dy;
      }
      --e.xmin;
      e.increment += dx;
    } else {  // steep: increment runs negative
      e.increment += dx;
      if (-e.increment >= dy) {
        --e.xmin;
        e.increment += dy;
      }
    }
  }
}

// First column at or right of the edge on the next scan line.
inline int scanconvert_left_edge(edge_t& e) {
  step_edge(e);
  return e.xmin;
}

// Last column strictly left of the edge on the next scan line; xmin itself
// stays on the true position so later steps are not skewed. 64-bit: an edge
// at column INT_MIN gives INT_MIN - 1.
inline long long scanconvert_right_edge(edge_t& e) {
  step_edge(e);
  return e.xmin - 1LL;
}

// --- 4. sorting and edge ordering ----------------------------------------------

// Bubble sort by operator>; equal points keep their order.
inline void bouble_point(point* x, int n) {
  bool switched = true;
  for (int pass = 0; pass < n - 1 && switched; ++pass) {
    switched = false;
    for (int j = 0; j < n - pass - 1; ++j) {
      if (x[j] > x[j + 1]) {
        point hold = x[j];
        x[j] = x[j + 1];
        x[j + 1] = hold;
        switched = true;
      }
    }
  }
}

inline void SWAP(edge_t& A, edge_t& B) {
  edge_t e_temp;
  e_temp = A;
  A = B;
  B = e_temp;
}

inline void SWAP(edge_t& A, edge_t& B, int& a, int& b) {
  int i_temp = a;
  a = b;
  b = i_temp;
  SWAP(A, B);
}

// A and B start at the same, lowest vertex: true when B is the left one.
// The slopes are single-precision on purpose; a vertical edge is +inf, a
// zero-length edge is NaN and fails every comparison.
inline bool b_is_left(const edge_t& A, const edge_t& B) {
  if (A.deltax == 0 && B.deltax < 0) return true;
  if (B.deltax == 0 && A.deltax > 0) return true;
  const float slopeA = static_cast<float>(A.deltay) / static_cast<float>(A.deltax);
  const float slopeB = static_cast<float>(B.deltay) / static_cast<float>(B.deltax);
  if ((slopeA >= 0 && slopeB >= 0) || (slopeA < 0 && slopeB < 0)) return slopeB > slopeA;
  return slopeB < 0;
}

// Inline, as everything a fill calls: an edge whose address reached a call
// out of line would live in memory across the plot calls of the walk, which
// is slower (bench/README.md, "wedgefill").
inline void order_the_edges(edge_t& A, edge_t& B) {
  if (b_is_left(A, B)) SWAP(A, B);
}

inline void order_the_edges(edge_t& A, edge_t& B, int& a, int& b) {
  if (b_is_left(A, B)) SWAP(A, B, a, b);
}

// --- 5. the fills ------------------------------------------------------------------

// Walks rows from Y while both edges continue. minL and minR carry over when
// an edge is replaced: the old edge's last step already produced the shared
// vertex's column.
inline void walk_pass(draw_pixel_func plot, edge_t& A, edge_t& B, int& Y, int& minL,
                      long long& minR) {
  while (A.ymax > Y && B.ymax > Y) {
    drawscanline(plot, minL, minR, Y);
    minL = scanconvert_left_edge(A);
    minR = scanconvert_right_edge(B);
    Y += 1;
  }
}

void Wedgefill(draw_pixel_func plot, point* varray) {
  bouble_point(varray, 3);
  const int bottom = 0, middle = 1, top = 2;
  edge_t A(varray[bottom], varray[middle]);
  edge_t B(varray[bottom], varray[top]);
  order_the_edges(A, B);

  int i;
  if (varray[bottom].y == varray[middle].y) {
    drawscanline(plot, varray[bottom].x, varray[middle].x - 1LL, varray[bottom].y);
    i = 2;
  } else if (varray[middle].y == varray[top].y) {
    i = 1;
  } else {
    i = 2;
  }

  int Y = varray[bottom].y;
  int minL = A.xmin;
  long long minR = B.xmin;
  while (i > 0) {
    walk_pass(plot, A, B, Y, minL, minR);
    if (A.ymax == Y) A = edge_t(varray[middle], varray[top]);
    if (B.ymax == Y) B = edge_t(varray[middle], varray[top]);
    --i;
  }
}

// Fills the figure bottom -> a -> top -> b: the lowest and the highest point
// are opposite corners, the two middle points are the side corners.
void QuadScanline(draw_pixel_func plot, point* varray) {
  bouble_point(varray, 4);
  const int bottom = 0, top = 3;
  int a = 1, b = 2;
  edge_t A(varray[bottom], varray[a]);
  edge_t B(varray[bottom], varray[b]);

  if (varray[bottom].y == varray[a].y)
    drawscanline(plot, varray[bottom].x, varray[a].x, varray[bottom].y);
  int i = varray[top].y == varray[b].y ? 2 : 3;

  order_the_edges(A, B, a, b);

  int Y = varray[bottom].y;
  int minL = A.xmin;
  long long minR = B.xmin;
  while (i > 0) {
    walk_pass(plot, A, B, Y, minL, minR);
    if (A.ymax == Y) A = edge_t(varray[a], varray[top]);
    if (B.ymax == Y) B = edge_t(varray[b], varray[top]);
    --i;
  }
}

}  // namespace

// --- 6. entry points -----------------------------------------------------------------

void Set_draw_pixel_callback(void (*func)(int, int, bool, void*)) { draw_pixel_callback = func; }

void Scan_convert_triangle_quad(int* array) {
  // One fill uses the callback that was installed when it started, so a
  // callback that installs another (or null) cannot pull it away mid-fill.
  const draw_pixel_func plot = draw_pixel_callback;
  if (plot == nullptr) return;
  const int n = array[0];
  if (n == 3) {
    point triangle_alpha[3] = {point(array[1], array[2]), point(array[3], array[4]),
                               point(array[5], array[6])};
    Wedgefill(plot, triangle_alpha);
  } else if (n == 4) {
    point quad_alpha[4] = {point(array[1], array[2]), point(array[3], array[4]),
                           point(array[5], array[6]), point(array[7], array[8])};
    QuadScanline(plot, quad_alpha);
  }
}
