// Test helpers: a plot callback that records every call, and the rendering
// of a call list as text, one group per row: "0: 0e 1 2 3e | 1: 0e 1e".
// "e" marks a call with the end flag; a call with a user pointer other than
// null shows as "!u". A row that comes back after another row starts a new
// group, so out-of-order rows show up in the text.
#ifndef WEDGEFILL_TEST_RECORDER_H
#define WEDGEFILL_TEST_RECORDER_H

#include <memory>
#include <string>
#include <vector>

#include "wedgefill.h"

namespace wedgefill_test {

struct Call {
  int x;
  int y;
  bool end;
  void* user;
  bool operator==(const Call& o) const {
    return x == o.x && y == o.y && end == o.end && user == o.user;
  }
};

inline std::vector<Call>& recorded() {
  static std::vector<Call> calls;
  return calls;
}

// Keeps the first million calls: a fill that runs away (a span wrapping
// from INT_MIN to INT_MAX is 2^32 calls) fails its comparison instead of
// exhausting memory.
inline void record_call(int x, int y, bool end, void* user) {
  if (recorded().size() < (1u << 20)) recorded().push_back({x, y, end, user});
}

inline std::string render(const std::vector<Call>& calls) {
  std::string out;
  bool first = true;
  int row = 0;
  for (const Call& c : calls) {
    if (first || c.y != row) {
      if (!first) out += " |";
      out += (first ? "" : " ") + std::to_string(c.y) + ":";
      row = c.y;
      first = false;
    }
    out += " " + std::to_string(c.x);
    if (c.end) out += "e";
    if (c.user != nullptr) out += "!u";
  }
  return out;
}

// The input as an exact-size heap array, so that a read past the count is a
// heap overflow under AddressSanitizer.
inline std::unique_ptr<int[]> exact_array(const std::vector<int>& values) {
  std::unique_ptr<int[]> a(new int[values.size()]);
  for (size_t i = 0; i < values.size(); ++i) a[i] = values[i];
  return a;
}

// Fills the count-prefixed input through the recording callback.
inline std::vector<Call> fill(const std::vector<int>& values) {
  auto a = exact_array(values);
  recorded().clear();
  Set_draw_pixel_callback(record_call);
  Scan_convert_triangle_quad(a.get());
  return recorded();
}

}  // namespace wedgefill_test

#endif
