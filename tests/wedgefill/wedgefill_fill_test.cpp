// The fills through the public entry points: every listed shape in every
// vertex order, with the exact call list.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

#include "recorder.h"

namespace {

using wedgefill_test::Call;
using wedgefill_test::fill;
using wedgefill_test::render;

struct Shape {
  const char* name;
  std::vector<int> xy;  // x0, y0, x1, y1, ...
  const char* expected;
};

// Calls for the shape, one vertex order.
std::string fill_in_order(const Shape& s, const std::vector<int>& order) {
  std::vector<int> input{static_cast<int>(order.size())};
  for (int v : order) {
    input.push_back(s.xy[2 * v]);
    input.push_back(s.xy[2 * v + 1]);
  }
  return render(fill(input));
}

constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

const Shape kShapes[] = {
    {"flat-bottom triangle, lowest pixel twice",
     {0, 0, 4, 0, 0, 4},
     "0: 0e 1 2 3e 0e | 1: 0e 1 2e | 2: 0e 1e | 3: 0e"},
    {"general triangle",
     {0, 0, 6, 3, 2, 7},
     "0: 0e | 1: 1e | 2: 1e 2 3e | 3: 1e 2 3 4 5e | 4: 2e 3 4e | 5: 2e 3e | 6: 2e"},
    {"flat-top triangle",
     {5, 0, 0, 6, 10, 6},
     "0: 5e | 1: 5e | 2: 4e 5 6e | 3: 3e 4 5 6 7e | 4: 2e 3 4 5 6 7 8e | "
     "5: 1e 2 3 4 5 6 7 8 9e"},
    {"vertical right edge, empty row 1",
     {3, 0, 3, 5, 0, 5},
     "0: 3e | 2: 2e | 3: 2e | 4: 1e 2e"},
    {"collinear triangle", {0, 0, 1, 1, 2, 2}, "0: 0e"},
    {"vertical collinear triangle", {5, 0, 5, 3, 5, 7}, "0: 5e"},
    {"triangle on one row", {3, 2, 0, 2, 7, 2}, "2: 0e 1 2e"},
    {"three equal points", {4, 4, 4, 4, 4, 4}, ""},
    {"two equal points, one above", {2, 1, 2, 1, 6, 5}, "1: 2e"},
    // Slopes 5999/6001 and 6000/6002 round to the same float, so the edges keep
    // their order and the sliver loses the one lattice point it holds exactly
    // on its left edge, (3001, 3000).
    {"slopes tied in single precision", {0, 0, 6001, 5999, 6002, 6000}, "0: 0e"},
    // The same shape scaled down: the slopes differ in single precision too.
    {"slopes apart in single precision", {0, 0, 601, 599, 602, 600}, "0: 0e | 300: 301e"},
    // Deltas above 2^24: the right edge's slope rounds above the left one's,
    // and the exact order keeps the sliver's lattice points.
    {"slopes inverted in single precision",
     {0, 0, 145299307, 13, 156476177, 14},
     "0: 0e | 9: 100591828e | 13: 145299307e"},

    // At the ends of int: a right boundary on column INT_MIN ends its span at
    // INT_MIN - 1, which is empty, and the flat-bottom span of the triangle
    // ends one left of its second point.
    {"vertical triangle at INT_MIN", {kMin, 0, kMin, 3, kMin, 7}, "0: -2147483648e"},
    {"three equal points at INT_MIN", {kMin, 4, kMin, 4, kMin, 4}, ""},
    {"triangle on one row from INT_MIN", {kMin, 2, kMin + 1, 2, kMin + 3, 2},
     "2: -2147483648e"},
    {"right chain ending on INT_MIN",
     {kMin, 0, kMin + 3, 3, kMin, 6},
     "0: -2147483648e | 1: -2147483648e | 2: -2147483648e -2147483647e | "
     "3: -2147483648e -2147483647 -2147483646e | 4: -2147483648e -2147483647e | "
     "5: -2147483648e"},
    {"vertical triangle at INT_MAX", {kMax, 0, kMax, 3, kMax, 7}, "0: 2147483647e"},
    {"left chain ending on INT_MAX",
     {kMax, 0, kMax - 3, 3, kMax, 6},
     "0: 2147483647e | 1: 2147483646e | 2: 2147483645e 2147483646e | "
     "3: 2147483644e 2147483645 2147483646e | 4: 2147483645e 2147483646e | "
     "5: 2147483646e"},
    {"vertical triangle on the last rows", {0, kMax - 7, 0, kMax - 4, 0, kMax}, "2147483640: 0e"},

    {"rectangle, flat bottom and flat top",
     {0, 0, 10, 0, 0, 5, 10, 5},
     "0: 0e 1 2 3 4 5 6 7 8 9 10e 0e | 1: 0e 1 2 3 4 5 6 7 8 9e | "
     "2: 0e 1 2 3 4 5 6 7 8 9e | 3: 0e 1 2 3 4 5 6 7 8 9e | 4: 0e 1 2 3 4 5 6 7 8 9e"},
    {"flat-bottom quadrilateral",
     {0, 0, 10, 0, 12, 8, -2, 5},
     "0: 0e 1 2 3 4 5 6 7 8 9 10e 0e | 1: 0e 1 2 3 4 5 6 7 8 9 10e | "
     "2: 0e 1 2 3 4 5 6 7 8 9 10e | 3: -1e 0 1 2 3 4 5 6 7 8 9 10e | "
     "4: -1e 0 1 2 3 4 5 6 7 8 9 10e | 5: -2e -1 0 1 2 3 4 5 6 7 8 9 10 11e | "
     "6: 3e 4 5 6 7 8 9 10 11e | 7: 8e 9 10 11e"},
    {"general quadrilateral",
     {4, 0, 9, 3, 0, 5, 6, 9},
     "0: 4e | 1: 4e 5e | 2: 3e 4 5 6 7e | 3: 2e 3 4 5 6 7 8e | 4: 1e 2 3 4 5 6 7 8e | "
     "5: 0e 1 2 3 4 5 6 7e | 6: 2e 3 4 5 6 7e | 7: 3e 4 5 6e | 8: 5e 6e"},
    {"middle points on one row",
     {4, 0, 0, 5, 9, 5, 5, 9},
     "0: 4e | 1: 4e | 2: 3e 4 5e | 3: 2e 3 4 5 6e | 4: 1e 2 3 4 5 6 7e | "
     "5: 0e 1 2 3 4 5 6 7 8e | 6: 2e 3 4 5 6 7e | 7: 3e 4 5 6e | 8: 4e 5e"},
    {"lowest and highest neighbours, chains cross",
     {0, 0, 5, 4, 5, 6, 1, 10},
     "0: 0e | 1: 1e | 2: 2e | 3: 3e | 4: 4e"},
    {"quadrilateral on one row", {6, 3, 1, 3, 9, 3, 4, 3}, "3: 1e 2 3 4e"},
    {"four equal points", {2, 2, 2, 2, 2, 2, 2, 2}, "2: 2e"},
    {"vertical quadrilateral at INT_MIN", {kMin, 0, kMin, 2, kMin, 4, kMin, 6},
     "0: -2147483648e"},
    {"four equal points at INT_MIN", {kMin, 2, kMin, 2, kMin, 2, kMin, 2}, "2: -2147483648e"},
    {"quadrilateral closing on INT_MIN",
     {kMin, 0, kMin + 2, 2, kMin + 1, 3, kMin, 4},
     "0: -2147483648e | 2: -2147483647e"},
};

TEST(WedgefillFill, EveryShapeInEveryVertexOrder) {
  for (const Shape& s : kShapes) {
    std::vector<int> order(s.xy.size() / 2);
    std::iota(order.begin(), order.end(), 0);
    do {
      std::string orders;
      for (int v : order) orders += std::to_string(v);
      EXPECT_EQ(fill_in_order(s, order), s.expected) << s.name << ", vertex order " << orders;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST(WedgefillFill, EndFlagAndNullUserPointerOnEveryCall) {
  const std::vector<Call> calls = fill({3, 0, 0, 4, 0, 0, 4});
  const std::vector<Call> expected = {
      {0, 0, true, nullptr},  {1, 0, false, nullptr}, {2, 0, false, nullptr},
      {3, 0, true, nullptr},  {0, 0, true, nullptr},  {0, 1, true, nullptr},
      {1, 1, false, nullptr}, {2, 1, true, nullptr},  {0, 2, true, nullptr},
      {1, 2, true, nullptr},  {0, 3, true, nullptr},
  };
  EXPECT_EQ(calls, expected);
}

TEST(WedgefillFill, OtherCountsEmitNothingAndReadOnlyTheCount) {
  // One-element heap arrays: reading a vertex would overflow.
  for (int count : {0, 1, 2, 5, -3, 1 << 30}) {
    EXPECT_EQ(render(fill({count})), "") << "count " << count;
  }
}

TEST(WedgefillFill, ArrayIsLeftUnchanged) {
  const std::vector<int> quad{4, 6, 9, 4, 0, 0, 5, 9, 3};
  auto a = wedgefill_test::exact_array(quad);
  Set_draw_pixel_callback(wedgefill_test::record_call);
  Scan_convert_triangle_quad(a.get());
  EXPECT_EQ(std::vector<int>(a.get(), a.get() + quad.size()), quad);
}

// Fills without a callback must neither crash nor call a stale one.
TEST(WedgefillFill, NoCallbackInstalledEmitsNothing) {
  wedgefill_test::recorded().clear();
  Set_draw_pixel_callback(nullptr);
  int tri[] = {3, 0, 0, 6, 3, 2, 7};
  int quad[] = {4, 4, 0, 9, 3, 0, 5, 6, 9};
  Scan_convert_triangle_quad(tri);
  Scan_convert_triangle_quad(quad);
  EXPECT_TRUE(wedgefill_test::recorded().empty());
}

// A callback that swaps in another one, or none, mid-fill: the running fill
// finishes with the callback it started with; the next fill uses the new one.
std::vector<Call> second_callback_calls;
void second_callback(int x, int y, bool end, void* user) {
  second_callback_calls.push_back({x, y, end, user});
}
draw_pixel_func replacement = nullptr;
void replacing_callback(int x, int y, bool end, void* user) {
  wedgefill_test::record_call(x, y, end, user);
  Set_draw_pixel_callback(replacement);
}

TEST(WedgefillFill, CallbackReplacedDuringAFillTakesEffectOnTheNextFill) {
  int tri[] = {3, 0, 0, 4, 0, 0, 4};
  for (draw_pixel_func next : {static_cast<draw_pixel_func>(nullptr), &second_callback}) {
    wedgefill_test::recorded().clear();
    second_callback_calls.clear();
    replacement = next;
    Set_draw_pixel_callback(replacing_callback);
    Scan_convert_triangle_quad(tri);
    EXPECT_EQ(render(wedgefill_test::recorded()),
              "0: 0e 1 2 3e 0e | 1: 0e 1 2e | 2: 0e 1e | 3: 0e");
    EXPECT_TRUE(second_callback_calls.empty());
    Scan_convert_triangle_quad(tri);
    EXPECT_EQ(render(second_callback_calls),
              next ? "0: 0e 1 2 3e 0e | 1: 0e 1 2e | 2: 0e 1e | 3: 0e" : "");
  }
}

}  // namespace
