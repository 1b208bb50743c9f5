// Built by install_test.sh with nothing but `pkg-config --cflags --libs
// wedgefill`: fills a triangle, prints the header's version and the number
// of pixels covered.
#include <wedgefill.h>

#include <cstdio>
#include <set>
#include <utility>

namespace {
std::set<std::pair<int, int>> pixels;
void plot(int x, int y, bool, void*) { pixels.insert({x, y}); }
}  // namespace

int main()
{
    Set_draw_pixel_callback(plot);
    int triangle[] = {3, 8, 8, 40, 8, 8, 40};
    Scan_convert_triangle_quad(triangle);
    std::printf("%s %zu\n", WEDGEFILL_VERSION, pixels.size());
    return 0;
}
