// wedgefill: integer scan conversion of triangles and quadrilaterals.
//
// Install a plot callback, then hand over a count-prefixed vertex array:
//
//     Set_draw_pixel_callback(plot);
//     int tri[] = {3, x0, y0, x1, y1, x2, y2};
//     Scan_convert_triangle_quad(tri);
//
// Every covered pixel reaches the callback before the fill returns, rows in
// increasing y and pixels in increasing x. `end` is true on the first and the
// last pixel of each span; `user` is always null. A count other than 3 or 4
// produces nothing, and so does a fill with no callback installed.
//
// Coordinates may be any int, shapes on column or row INT_MIN or INT_MAX
// included, as long as for every two vertices |x1 - x2| + |y1 - y2| is at
// most INT_MAX (2^31 - 1); vertices with |x| and |y| below 2^29 always are.
// Within that range no arithmetic overflows and every pixel reported lies in
// the shape's bounding box; beyond it the behaviour is undefined.
//
// The two entry points are the module's only exported symbols and have C++
// linkage: a caller may declare them itself, exactly as below, without this
// header. Not thread-safe: one callback is shared by all fills.
#ifndef WEDGEFILL_H
#define WEDGEFILL_H

// WEDGEFILL_VERSION ("0.1.0") and WEDGEFILL_VERSION_MAJOR, _MINOR, _PATCH.
#include "wedgefill_version.h"

typedef void (*draw_pixel_func)(int x, int y, bool end, void* user);

// Replaces the plot callback used by later fills; null is accepted.
void Set_draw_pixel_callback(void (*func)(int x, int y, bool end, void* user));

// array[0] is the vertex count n; x and y of vertex i follow at 1 + 2i and
// 2 + 2i. Reads 7 integers for n = 3, 9 for n = 4 and only array[0]
// otherwise; never writes.
void Scan_convert_triangle_quad(int* array);

#endif
