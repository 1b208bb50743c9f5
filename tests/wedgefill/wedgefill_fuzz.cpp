// libFuzzer target: count-prefixed inputs with coordinates inside the valid
// range of wedgefill.h: a shared offset anywhere in int, or pinned to INT_MIN
// or INT_MAX, plus extents up to 2^15 per vertex, clamped to int, so shapes
// on the first and last columns and rows are common. Fails on a crash, a
// hang, a read past the count, an overflow (under UBSan), or calls that break
// the plot contract: more calls than the bounding box holds, a pixel outside
// it, rows out of order, a non-null user pointer, or end flags that do not
// mark span ends.
//
// Every input also gives two edges with deltas up to 2^30, far above 2^24
// where single-precision slopes round, whose left-right order must be the
// exact one unless their slopes tie in single precision. The module is
// compiled in, for its edge ordering.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "wedgefill.cpp"

namespace {

struct Box {
  long long minx, miny, maxx, maxy;
};
Box box;
long long calls, limit;
bool have_last;
int last_x, last_y;
bool last_end, need_next;

void fail(const char* why) {
  __builtin_printf("contract broken: %s (call %lld)\n", why, calls);
  std::abort();
}

void plot(int x, int y, bool end, void* user) {
  if (++calls > limit) fail("more calls than the bounding box holds");
  if (user != nullptr) fail("user pointer not null");
  if (x < box.minx || x > box.maxx || y < box.miny || y > box.maxy) fail("pixel outside the box");
  if (have_last && y < last_y) fail("rows out of order");
  const bool follows = have_last && y == last_y && x == last_x + 1LL;
  if (need_next && !follows) fail("span interrupted before its end pixel");
  if (!end && !follows) fail("span starts without the end flag");
  need_next = !end;
  have_last = true;
  last_x = x;
  last_y = y;
  last_end = end;
}

int32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}
int16_t read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return static_cast<int16_t>(v);
}

// Two bits of the first byte choose where a shape's coordinates sit.
long long offset(int mode, int32_t raw) {
  switch (mode & 3) {
    case 0: return raw;
    case 1: return std::numeric_limits<int>::min();
    case 2: return std::numeric_limits<int>::max();
    default: return raw >> 4;
  }
}

int clamp(long long v) {
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// --- the edge order at large coordinates --------------------------------------

// Two edges up from one vertex, deltas up to 2^30 (|dx| + dy within
// INT_MAX), dy >= 1: B is the left one when its x falls behind A's on the
// rows above, dxB/dyB < dxA/dyA, exactly. Their single-precision slopes
// may tie, and a tie keeps A on the left (wedgefill.h); any other answer
// is the exact one. Filling such a shape walks some 2^25 columns, too slow
// for a fuzz run: the decision is checked on its own.
void check_large_edge_order(const uint8_t* data) {
  const long long dyA = 1 + (static_cast<uint32_t>(read32(data)) >> 2);
  const long long dyB = 1 + (static_cast<uint32_t>(read32(data + 4)) >> 2);
  const long long dxA = read32(data + 8) >> 1, dxB = read32(data + 12) >> 1;
  if (std::llabs(dxA) + dyA > std::numeric_limits<int>::max() ||
      std::llabs(dxB) + dyB > std::numeric_limits<int>::max())
    return;
  edge_t A(point(0, 0), point(static_cast<int>(dxA), static_cast<int>(dyA)));
  edge_t B(point(0, 0), point(static_cast<int>(dxB), static_cast<int>(dyB)));
  A.xmin = 1;  // tags the edges, which the decision does not read
  B.xmin = 2;
  order_the_edges(A, B);
  const bool exchanged = A.xmin == 2;
  const float slopeA = static_cast<float>(dyA) / static_cast<float>(dxA);
  const float slopeB = static_cast<float>(dyB) / static_cast<float>(dxB);
  const bool tie = dxA != 0 && dxB != 0 && slopeA == slopeB;
  const bool b_left = dxB * dyA < dxA * dyB;
  if (tie ? exchanged : exchanged != b_left) fail("large edges in the wrong order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 16) check_large_edge_order(data);
  if (size < 9) return 0;
  // Mostly triangles and quadrilaterals, sometimes any count at all.
  const int count = data[0] < 224 ? 3 + (data[0] & 1) : read32(data + 1);
  const long long ox = offset(data[0] >> 1, read32(data + 1));
  const long long oy = offset(data[0] >> 3, read32(data + 5));
  data += 9;
  size -= 9;

  const int n = count == 3 || count == 4 ? count : 0;
  if (size < size_t(4 * n)) return 0;
  std::unique_ptr<int[]> array(new int[1 + 2 * n]);  // exact size
  array[0] = count;
  box = {ox, oy, ox, oy};
  for (int i = 0; i < n; ++i) {
    const int x = clamp(ox + read16(data + 4 * i)), y = clamp(oy + read16(data + 4 * i + 2));
    array[1 + 2 * i] = x;
    array[2 + 2 * i] = y;
    if (i == 0) box = {x, y, x, y};
    if (x < box.minx) box.minx = x;
    if (x > box.maxx) box.maxx = x;
    if (y < box.miny) box.miny = y;
    if (y > box.maxy) box.maxy = y;
  }
  // Keep each run short: skip shapes whose box holds more than 2^18 pixels.
  const long long pixels = (box.maxx - box.minx + 1) * (box.maxy - box.miny + 1);
  if (pixels > (1LL << 18)) return 0;

  limit = n ? pixels : 0;
  calls = 0;
  have_last = need_next = false;
  Set_draw_pixel_callback(plot);
  Scan_convert_triangle_quad(array.get());
  if (need_next) fail("fill ended inside a span");
  return 0;
}
