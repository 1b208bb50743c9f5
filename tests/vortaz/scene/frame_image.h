#ifndef VORTAZ_TEST_FRAME_IMAGE_H
#define VORTAZ_TEST_FRAME_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

// An RGB picture stored top row first, as it appears on screen.
struct frame_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
    bool black(int x, int y) const
    {
        const std::uint8_t* p = at(x, y);
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
};

// The current read buffer of the GL context, flipped to top row first.
frame_image read_gl_frame(int width, int height);

bool write_png(const std::string& path, const frame_image& image);
bool read_png(const std::string& path, frame_image& image);

// Pixels that differ in any channel by any amount; sizes must match.
long count_differing(const frame_image& a, const frame_image& b);

#endif
