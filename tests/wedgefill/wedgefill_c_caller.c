/* A C caller, as a C Tcl extension would be: the header compiles as C and the
 * archive links with the C toolchain. Exit status 0 when the calls match. */
#include <stdio.h>
#include <string.h>

#include "wedgefill.h"

struct call {
  int x, y, end;
};

static struct call calls[32];
static int ncalls;

static void plot(int x, int y, bool end, void* user) {
  if (ncalls < 32 && user == NULL) {
    calls[ncalls].x = x;
    calls[ncalls].y = y;
    calls[ncalls].end = end;
  }
  ++ncalls;
}

int main(void) {
  static const struct call expected[] = {
      {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {3, 0, 1}, {0, 0, 1}, {0, 1, 1},
      {1, 1, 0}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {0, 3, 1},
  };
  const int tri[] = {3, 0, 4, 4, 0, 0, 0};
  const int n = (int)(sizeof expected / sizeof expected[0]);
  Set_draw_pixel_callback(plot);
  Scan_convert_triangle_quad(tri);
  if (ncalls != n || memcmp(calls, expected, sizeof expected) != 0) {
    printf("got %d calls, expected %d\n", ncalls, n);
    return 1;
  }
  printf("%d calls as expected\n", ncalls);
  return 0;
}
