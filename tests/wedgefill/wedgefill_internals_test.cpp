// The module's private layer: point order, the edge walk, span emission,
// sorting and edge ordering. The source is compiled into this test so the
// internal-linkage routines are reachable.
#include "wedgefill.cpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "recorder.h"

namespace {

using wedgefill_test::render;

// Steps one edge from just below a to b and collects what each step returns. The edge carries its
// position between calls, so the order of calls is the order of rows: the first value belongs to
// row a.y + 1, the last to row b.y. A horizontal edge has deltay 0 and gives an empty list.
std::vector<int> walk(point a, point b, bool right) {
  edge_t e(a, b);
  std::vector<int> xs;
  for (int k = 0; k < e.deltay; ++k)
    xs.push_back(right ? scanconvert_right_edge(e) : scanconvert_left_edge(e));
  return xs;
}

// The expected lists hold one x per row, deltay entries each, and every right entry is the left
// entry minus one, so that two shapes sharing an edge do not both cover its pixel.
struct EdgeCase {
  point a, b;
  std::vector<int> left, right;
};

TEST(WedgefillEdge, WalkTable) {
  // In the first case x grows by 0.3 a row: row 1 crosses at 0.3 and gives 1, row 4 at 1.2 gives
  // 2, row 10 lands exactly on 3. Ceilings of negative crossings go towards zero: with (-10, 3),
  // row 1 crosses at -3.33 and gives -3.
  const EdgeCase cases[] = {
      {{0, 0}, {3, 10}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 3}, {0, 0, 0, 1, 1, 1, 2, 2, 2, 2}},
      {{0, 0}, {10, 3}, {4, 7, 10}, {3, 6, 9}},
      {{0, 0}, {-10, 3}, {-3, -6, -10}, {-4, -7, -11}},
      {{0, 0}, {-3, 10}, {0, 0, 0, -1, -1, -1, -2, -2, -2, -3},
       {-1, -1, -1, -2, -2, -2, -3, -3, -3, -4}},
      {{2, 1}, {2, 5}, {2, 2, 2, 2}, {1, 1, 1, 1}},
      {{0, 0}, {4, 4}, {1, 2, 3, 4}, {0, 1, 2, 3}},
      {{0, 0}, {-4, 4}, {-1, -2, -3, -4}, {-2, -3, -4, -5}},
  };
  for (const EdgeCase& c : cases) {
    EXPECT_EQ(walk(c.a, c.b, false), c.left) << c.b.x << "," << c.b.y;
    EXPECT_EQ(walk(c.a, c.b, true), c.right) << c.b.x << "," << c.b.y;
  }
}

// Integer division truncates towards zero, which already is the ceiling of a negative quotient;
// only a positive one with a remainder needs the extra one. 10 / 3 gives 3, and 9 < 10 raises it
// to 4; -10 / 3 gives -3, and -9 < -10 is false, so it stays.
int ceil_div(long long num, long long den) {  // den > 0
  long long q = num / den;
  if (q * den < num) ++q;
  return static_cast<int>(q);
}

// Every edge in a window, walked to its end: step k lands on the ceiling of
// the exact crossing a.x + k*dx/dy, and the last step on b.x exactly.
TEST(WedgefillEdge, WalkLandsOnTheCeilingOfTheExactCrossing) {
  // Starts at 1 because dy is the divisor below.
  for (int dy = 1; dy <= 24; ++dy) {
    for (int dx = -60; dx <= 60; ++dx) {
      const point a(-7, 3);
      const point b(a.x + dx, a.y + dy);
      // Two separate copies, since each step advances the edge it is given.
      edge_t left(a, b), right(a, b);
      for (int k = 1; k <= dy; ++k) {
        // The start x is a whole number, so it can be added outside the ceiling: dx 10, dy 3, k 2
        // gives -7 + 7 = 0.
        const int ceiling = a.x + ceil_div(static_cast<long long>(k) * dx, dy);
        ASSERT_EQ(scanconvert_left_edge(left), ceiling) << dx << "/" << dy << " k=" << k;
        ASSERT_EQ(scanconvert_right_edge(right), ceiling - 1) << dx << "/" << dy << " k=" << k;
      }
      // Both walks end with the same stored x: the minus one of the right edge is only in the
      // returned value, not in the edge's state.
      ASSERT_EQ(left.xmin, b.x);
      ASSERT_EQ(right.xmin, b.x);
    }
  }
}

// Edges at the edge of wedgefill.h's valid range, |dx| + dy = INT_MAX, from
// either end of int, in each case of the walk: the error terms reach
// INT_MAX and -INT_MAX without overflowing (UBSan in the address build), and
// the first steps land on the exact ceiling.
TEST(WedgefillEdge, WalkAtTheLimitOfTheValidRange) {
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  struct Row {
    point a;
    int dx, dy;
  };
  const Row rows[] = {
      {{kMin, 0}, 1, kMax - 1},                  // steep, right
      {{kMax, 0}, -1, kMax - 1},                 // steep, left
      {{kMin, kMin}, 1 << 30, (1 << 30) - 1},    // shallow, right
      {{kMax, kMin}, -(1 << 30), (1 << 30) - 1}, // shallow, left
  };
  for (const Row& r : rows) {
    const point b(r.a.x + r.dx, r.a.y + r.dy);
    edge_t left(r.a, b), right(r.a, b);
    for (int k = 1; k <= 8; ++k) {
      const long long ceiling = r.a.x + static_cast<long long>(
          ceil_div(static_cast<long long>(k) * r.dx, r.dy));
      ASSERT_EQ(scanconvert_left_edge(left), ceiling) << r.dx << "/" << r.dy << " k=" << k;
      ASSERT_EQ(scanconvert_right_edge(right), ceiling - 1) << r.dx << "/" << r.dy << " k=" << k;
    }
  }
}

TEST(WedgefillEdge, ConstructionTable) {
  struct Row {
    point a, b;
    int deltax, deltay, increment;
  };
  // The starting increment is deltay for vertical, steep right and shallow left edges, and 0 for
  // the others. This makes the two 45 degree rows differ: (3, 3) starts at 0, (-3, 3) at 3.
  const Row rows[] = {
      {{0, 0}, {3, 10}, 3, 10, 10},    // steep, right
      {{0, 0}, {2, 0}, 2, 0, 0},       // horizontal counts as shallow right
      {{0, 0}, {10, 3}, 10, 3, 0},     // shallow, right
      {{0, 0}, {3, 3}, 3, 3, 0},       // 45 degrees right is shallow
      {{0, 0}, {-10, 3}, -10, 3, 3},   // shallow, left
      {{0, 0}, {-3, 3}, -3, 3, 3},     // 45 degrees left is shallow
      {{0, 0}, {-3, 10}, -3, 10, 0},   // steep, left
      {{2, 1}, {2, 5}, 0, 4, 4},       // vertical
      {{5, 5}, {5, 5}, 0, 0, 0},       // one point
  };
  for (const Row& r : rows) {
    const edge_t e(r.a, r.b);
    EXPECT_EQ(e.deltax, r.deltax);
    EXPECT_EQ(e.deltay, r.deltay);
    EXPECT_EQ(e.increment, r.increment) << r.b.x << "," << r.b.y;
    EXPECT_EQ(e.xmin, r.a.x);
    EXPECT_EQ(e.ymax, r.b.y);
  }
  const edge_t zero;
  // The bitwise or is zero only if every field is zero, negative values included.
  EXPECT_EQ(zero.a.x | zero.a.y | zero.b.x | zero.b.y | zero.deltax | zero.deltay | zero.xmin |
                zero.ymax | zero.increment,
            0);
}

TEST(WedgefillPoint, OrderIsYThenX) {
  // The order is strict: y decides first, x only breaks ties, and a point is not greater than
  // itself.
  EXPECT_TRUE(point(1, 3) > point(5, 2));
  EXPECT_TRUE(point(5, 3) > point(1, 3));
  EXPECT_FALSE(point(1, 3) > point(1, 3));
  EXPECT_FALSE(point(5, 2) > point(1, 3));
  EXPECT_TRUE(point(0, -1) > point(0, -2));
  EXPECT_TRUE(point(-1, 0) > point(-2, 0));
  const point p;
  EXPECT_EQ(p.x | p.y, 0);
}

TEST(WedgefillSpan, CallsTable) {
  struct Row {
    int left, right, y;
    const char* expected;
  };
  // An "e" marks a pixel reported as a span end. A one-pixel span is a single call with that mark,
  // not two, and a span whose left exceeds its right makes no call.
  const Row rows[] = {
      {4, 5, 7, "7: 4e 5e"},
      {4, 7, 0, "0: 4e 5 6 7e"},
      {3, 3, 0, "0: 3e"},
      {5, 4, 0, ""},
      {-2, 1, -3, "-3: -2e -1 0 1e"},
      {0, 5, 1, "1: 0e 1 2 3 4 5e"},
      {-3, 3, 2, "2: -3e -2 -1 0 1 2 3e"},
      {10, 19, 4, "4: 10e 11 12 13 14 15 16 17 18 19e"},
      {0, 12, 5, "5: 0e 1 2 3 4 5 6 7 8 9 10 11 12e"},
  };
  for (const Row& r : rows) {
    // The recorder is shared by all rows and keeps adding calls, so it is emptied before each one.
    wedgefill_test::recorded().clear();
    drawscanline(wedgefill_test::record_call, r.left, r.right, r.y);
    EXPECT_EQ(render(wedgefill_test::recorded()), r.expected);
  }
}

TEST(WedgefillSort, AscendingByYThenX) {
  // Two points share y 2 and stand in descending x, so the tie on y must be settled by x: -4 comes
  // before 3.
  point p[4] = {{3, 2}, {1, 5}, {-4, 2}, {0, 0}};
  bouble_point(p, 4);
  const int expected[8] = {0, 0, -4, 2, 3, 2, 1, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p[i].x, expected[2 * i]);
    EXPECT_EQ(p[i].y, expected[2 * i + 1]);
  }
}

// order_the_edges on two edges from (0,0): exchanged when the second is the
// left one; vertical is +inf, a point edge has no slope, equal slopes stay.
TEST(WedgefillOrder, ExchangeTable) {
  struct Row {
    point a_end, b_end;
    bool exchanged;
    const char* why;
  };
  const Row rows[] = {
      {{0, 4}, {-1, 4}, true, "A vertical, B leans left"},
      {{0, 4}, {1, 4}, false, "A vertical, B leans right"},
      {{1, 4}, {0, 4}, true, "B vertical, A leans right"},
      {{-1, 4}, {0, 4}, false, "B vertical, A leans left"},
      {{0, 4}, {0, 9}, false, "both vertical"},
      {{6, 3}, {2, 7}, true, "both right, B steeper"},
      {{2, 7}, {6, 3}, false, "both right, A steeper"},
      {{-6, 3}, {-2, 7}, false, "both left, B steeper"},
      {{-2, 7}, {-6, 3}, true, "both left, A steeper"},
      {{3, 5}, {-3, 5}, true, "B left, A right"},
      {{-3, 5}, {3, 5}, false, "A left, B right"},
      {{4, 0}, {1, 5}, true, "A horizontal, B right"},
      {{4, 0}, {-1, 5}, true, "A horizontal, B left"},
      {{4, 0}, {9, 0}, false, "both horizontal"},
      {{2, 2}, {4, 4}, false, "collinear"},
      {{0, 0}, {-1, 5}, true, "A a point, B left"},
      {{0, 0}, {1, 5}, false, "A a point, B right"},
      {{0, 0}, {0, 5}, false, "A a point, B vertical"},
      {{0, 0}, {0, 0}, false, "both points"},
      {{6001, 5999}, {6002, 6000}, false, "slopes equal in single precision"},
      {{601, 599}, {602, 600}, true, "slopes apart in single precision"},
      // Deltas above 2^24 round: B's slope is the larger, its float the smaller.
      {{269365198, 373414}, {510826068, 708145}, true, "slopes inverted in single precision"},
      {{510826068, 708145}, {269365198, 373414}, false, "slopes inverted, the other way"},
      {{-269365198, 373414}, {-510826068, 708145}, false, "slopes inverted, leaning left"},
  };
  for (const Row& r : rows) {
    // xmin tags the edges (the decision reads only the deltas), so that an
    // exchange of two equal edges still shows.
    edge_t A(point(0, 0), r.a_end), B(point(0, 0), r.b_end);
    A.xmin = 111;
    B.xmin = 222;
    int a = 1, b = 2;
    order_the_edges(A, B, a, b);
    EXPECT_EQ(A.xmin == 222 && B.xmin == 111, r.exchanged) << r.why;
    EXPECT_EQ(a == 2 && b == 1, r.exchanged) << r.why;
    edge_t A2(point(0, 0), r.a_end), B2(point(0, 0), r.b_end);
    A2.xmin = 111;
    B2.xmin = 222;
    order_the_edges(A2, B2);
    EXPECT_EQ(A2.xmin == 222 && B2.xmin == 111, r.exchanged) << r.why;
  }
}

TEST(WedgefillOrder, SwapExchangesEveryField) {
  edge_t A(point(1, 2), point(9, 4)), B(point(-3, 0), point(-1, 8));
  // One step moves A away from its constructed state, so a swap that merely rebuilt the edges from
  // their end points would show in xmin.
  scanconvert_left_edge(A);
  const edge_t a0 = A, b0 = B;
  SWAP(A, B);
  // Each edge is compared with the copy taken of the other one before the swap.
  const edge_t* pairs[2][2] = {{&A, &b0}, {&B, &a0}};
  for (auto& p : pairs) {
    EXPECT_EQ(p[0]->a.x, p[1]->a.x);
    EXPECT_EQ(p[0]->a.y, p[1]->a.y);
    EXPECT_EQ(p[0]->b.x, p[1]->b.x);
    EXPECT_EQ(p[0]->b.y, p[1]->b.y);
    EXPECT_EQ(p[0]->deltax, p[1]->deltax);
    EXPECT_EQ(p[0]->deltay, p[1]->deltay);
    EXPECT_EQ(p[0]->xmin, p[1]->xmin);
    EXPECT_EQ(p[0]->ymax, p[1]->ymax);
    EXPECT_EQ(p[0]->increment, p[1]->increment);
  }
}

}  // namespace
