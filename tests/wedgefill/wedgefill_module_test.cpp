// The module object linked into a shared library and loaded at run time, the
// way a Tcl extension uses it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "recorder.h"

namespace {

TEST(WedgefillModule, SharedLibraryExportsTheEntryPointsAndFills) {
  void* handle = dlopen(WEDGEFILL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // The entry points by their C++ names.
  auto set = reinterpret_cast<decltype(&Set_draw_pixel_callback)>(
      dlsym(handle, "_Z23Set_draw_pixel_callbackPFviibPvE"));
  auto fill = reinterpret_cast<decltype(&Scan_convert_triangle_quad)>(
      dlsym(handle, "_Z26Scan_convert_triangle_quadPi"));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(fill, nullptr);

  wedgefill_test::recorded().clear();
  set(wedgefill_test::record_call);
  int tri[] = {3, 5, 0, 0, 6, 10, 6};
  fill(tri);
  EXPECT_EQ(wedgefill_test::render(wedgefill_test::recorded()),
            "0: 5e | 1: 5e | 2: 4e 5 6e | 3: 3e 4 5 6 7e | 4: 2e 3 4 5 6 7 8e | "
            "5: 1e 2 3 4 5 6 7 8 9e");
  dlclose(handle);
}

}  // namespace
