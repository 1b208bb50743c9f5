// A user's hand on the visualizer's window, for the demo and for manual
// runs on a headless display:
//   vortaz_window_tool shot FILE.png [TIMEOUT_MS]   picture of the window
//   vortaz_window_tool close [TIMEOUT_MS]           press its close button

#include "x_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const std::string title = "---===VORTAZ: Live music visualiation===---";
    if (argc >= 3 && std::strcmp(argv[1], "shot") == 0) {
        unsigned long w = find_window(title, argc > 3 ? std::atoi(argv[3]) : 5000);
        frame_image image;
        if (!w || !grab_window(w, image) || !write_png(argv[2], image)) {
            std::fprintf(stderr, "vortaz_window_tool: no picture of the window\n");
            return 1;
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "close") == 0) {
        unsigned long w = find_window(title, argc > 2 ? std::atoi(argv[2]) : 5000);
        if (!w || !close_window(w)) {
            std::fprintf(stderr, "vortaz_window_tool: no window to close\n");
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: vortaz_window_tool shot FILE.png [TIMEOUT_MS] | close [TIMEOUT_MS]\n");
    return 2;
}
