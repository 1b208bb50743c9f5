// A user's hand on the visualizer's window, for the demo and for manual
// runs on a headless display:
//   vortaz_window_tool shot FILE.png [TIMEOUT_MS]   picture of the window
//   vortaz_window_tool small FILE.png [TIMEOUT_MS]  the same at half size
//   vortaz_window_tool close [TIMEOUT_MS]           press its close button
//   vortaz_window_tool key KEYSYM [TIMEOUT_MS]      press a key in it (Escape, q, f)

#include "x_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Each pixel the mean of a 2 x 2 block: a small picture for documents.
frame_image half_size(const frame_image& in)
{
    frame_image out;
    out.width = in.width / 2;
    out.height = in.height / 2;
    out.rgb.resize(std::size_t(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb[(std::size_t(y) * out.width + x) * 3 + c] = std::uint8_t(
                    (in.at(2 * x, 2 * y)[c] + in.at(2 * x + 1, 2 * y)[c] + in.at(2 * x, 2 * y + 1)[c] +
                     in.at(2 * x + 1, 2 * y + 1)[c] + 2) / 4);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string title = "---===VORTAZ: Live music visualiation===---";
    const bool small = argc >= 3 && std::strcmp(argv[1], "small") == 0;
    if (argc >= 3 && (small || std::strcmp(argv[1], "shot") == 0)) {
        unsigned long w = find_window(title, argc > 3 ? std::atoi(argv[3]) : 5000);
        frame_image image;
        if (w && grab_window(w, image) && small)
            image = half_size(image);
        if (!w || image.rgb.empty() || !write_png(argv[2], image)) {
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
    if (argc >= 3 && std::strcmp(argv[1], "key") == 0) {
        unsigned long w = find_window(title, argc > 3 ? std::atoi(argv[3]) : 5000);
        if (!w || !press_key(w, argv[2])) {
            std::fprintf(stderr, "vortaz_window_tool: no window, or no such key\n");
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: vortaz_window_tool shot|small FILE.png [TIMEOUT_MS] | close [TIMEOUT_MS]"
                         " | key KEYSYM [TIMEOUT_MS]\n");
    return 2;
}
