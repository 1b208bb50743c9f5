/*
 * Moves pictures between the GL read buffer, PNG files and memory, and compares them. The
 * functions share the layout of frame_image: tightly packed 8-bit RGB, top row first, so a picture
 * read from GL can be written, read back and compared byte by byte with no conversion.
 */
#include "frame_image.h"

#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <cstring>

frame_image read_gl_frame(int width, int height)
{
    frame_image image;
    image.width = width;
    image.height = height;
    std::vector<std::uint8_t> bottom_up(std::size_t(width) * height * 3);
    // GL pads rows to 4 bytes by default: 639 pixels take 1917 bytes but would be written 1920
    // apart, past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    image.rgb.resize(bottom_up.size());
    const std::size_t row = std::size_t(width) * 3;
    // GL returns the bottom row first, so with a height of 512 row 0 is copied from row 511.
    for (int y = 0; y < height; ++y)
        std::memcpy(&image.rgb[std::size_t(y) * row], &bottom_up[std::size_t(height - 1 - y) * row], row);
    return image;
}

bool write_png(const std::string& path, const frame_image& image)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in the calls below jumps back to here and takes the failure path. png and
    // info don't change after setjmp, so they are still valid for the clean-up.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.at(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may be written only now, so a failing close counts as a failed write.
    return std::fclose(f) == 0;
}

bool read_png(const std::string& path, frame_image& image)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // Other formats are refused before image is touched, since the rows below are read as 3 bytes
    // per pixel.
    bool ok = png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB;
    if (ok) {
        image.width = int(png_get_image_width(png, info));
        image.height = int(png_get_image_height(png, info));
        image.rgb.assign(std::size_t(image.width) * image.height * 3, 0);
        for (int y = 0; y < image.height; ++y)
            png_read_row(png, &image.rgb[std::size_t(y) * image.width * 3], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

long count_differing(const frame_image& a, const frame_image& b)
{
    // Sizes that differ give the pixels of both pictures together, more than a real comparison of
    // either could: 640x512 against 639x511 gives 654209.
    if (a.width != b.width || a.height != b.height)
        return long(a.width) * a.height + long(b.width) * b.height;
    long count = 0;
    for (std::size_t p = 0; p < a.rgb.size(); p += 3)
        if (std::memcmp(&a.rgb[p], &b.rgb[p], 3) != 0)
            ++count;
    return count;
}
