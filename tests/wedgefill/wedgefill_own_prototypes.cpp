// A caller that declares the entry points itself, as a source written
// against the module's documented prototypes does, and includes no header
// of the module: it must link against the archive. Exit status 0 when the
// calls match.
#include <cstdio>
#include <vector>

void Set_draw_pixel_callback(void (*)(int, int, bool, void*));
void Scan_convert_triangle_quad(int*);

namespace {

struct Call {
  int x, y;
  bool end;
  bool operator==(const Call& o) const { return x == o.x && y == o.y && end == o.end; }
};

std::vector<Call> calls;

void plot(int x, int y, bool end, void* user) {
  if (user == nullptr) calls.push_back({x, y, end});
}

}  // namespace

int main() {
  const std::vector<Call> expected = {
      {0, 0, true}, {1, 0, false}, {2, 0, false}, {3, 0, true}, {0, 0, true}, {0, 1, true},
      {1, 1, false}, {2, 1, true}, {0, 2, true}, {1, 2, true}, {0, 3, true},
  };
  int tri[] = {3, 0, 4, 4, 0, 0, 0};
  Set_draw_pixel_callback(plot);
  Scan_convert_triangle_quad(tri);
  if (calls != expected) {
    std::printf("got %zu calls, expected %zu\n", calls.size(), expected.size());
    return 1;
  }
  std::printf("%zu calls as expected\n", calls.size());
  return 0;
}
