// draw_icon OUTPUT SIZE: vortaz's icon (vortaz.svg, the same numbers) as an
// RGBA PNG of SIZE x SIZE pixels, drawn here so that the build needs no
// SVG renderer. Each pixel averages 4 x 4 samples of the picture.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Channels run from 0 to 1 and are not multiplied by alpha, so over() and the averaging in main()
// do that weighting themselves.
struct Colour {
    double r, g, b, a;
};

// Takes 0xRRGGBB and gives an opaque colour: 0x4068ff becomes 64/255, 104/255 and 1.
Colour hex(unsigned rgb) {
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, 1.0};
}

// Linear from a (t = 0) to b (t = 1). Alpha is ignored and t is not clamped, so the caller keeps
// it in range.
Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0};
}

// Source over, straight alpha.
Colour over(Colour top, Colour under) {
    double a = top.a + under.a * (1 - top.a);
    // Two fully transparent colours would otherwise make channel() divide by zero.
    if (a == 0) return {0, 0, 0, 0};
    auto channel = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {channel(top.r, under.r), channel(top.g, under.g), channel(top.b, under.b), a};
}

struct Point {
    double x, y;
};

constexpr double pi = 3.14159265358979323846;
constexpr double centre = 32, half_side = 18, sphere_step = 4.5, sphere_radius = 1.4;

// The spheres of one ring: the square's outline from its top-left corner,
// clockwise, one every sphere_step, turned by degrees about the centre.
std::vector<Point> ring(double degrees) {
    std::vector<Point> out;
    // y grows downwards in the picture, so a positive angle turns the ring clockwise.
    double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    const double side = 2 * half_side;
    const std::array<Point, 4> corner{{{-half_side, -half_side}, {half_side, -half_side},
                                       {half_side, half_side}, {-half_side, half_side}}};
    for (int edge = 0; edge < 4; ++edge) {
        Point a = corner[edge], b = corner[(edge + 1) % 4];
        // 36 / 4.5 gives 8 spheres an edge, 32 a ring. The far corner belongs to the next edge,
        // and the 1e-9 keeps rounding from placing it twice.
        for (double d = 0; d < side - 1e-9; d += sphere_step) {
            double x = a.x + (b.x - a.x) * d / side, y = a.y + (b.y - a.y) * d / side;
            out.push_back({centre + x * c - y * s, centre + x * s + y * c});
        }
    }
    return out;
}

struct Ring {
    std::vector<Point> spheres;
    Colour colour;
};

// Takes a point of the 64 x 64 picture. The answer is either opaque or fully transparent; soft
// edges come only from the averaging in main().
Colour sample(double x, double y, const std::vector<Ring>& rings) {
    // The background: a square with corners rounded by 10.
    double qx = std::fabs(x - 32) - 22, qy = std::fabs(y - 32) - 22;
    // Both are positive only in the four corner areas, where the distance to the rounding's centre
    // decides: (3, 3) gives 49 + 49 = 98 and is inside, (2, 2) gives 128 and is cut off.
    if (qx > 0 && qy > 0 && qx * qx + qy * qy > 100) return {0, 0, 0, 0};
    if (x < 0 || y < 0 || x > 64 || y > 64) return {0, 0, 0, 0};
    Colour c = hex(0x06061a);
    for (const Ring& r : rings)
        for (Point p : r.spheres)
            if ((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) <= sphere_radius * sphere_radius)
                c = over(r.colour, c);
    double dx = x - centre, dy = y - centre;
    if (dx * dx + dy * dy <= 7.5 * 7.5) {
        // The glow: a radial gradient about (29, 29), radius 9.
        double t = std::hypot(x - 29, y - 29) / 9;
        Colour inner = hex(0xb4c8ff), middle = hex(0x3050e0), outer = hex(0x0a1478);
        // Both halves meet at middle when t = 0.45, so no seam shows. The disc's centre is not the
        // glow's, so t reaches about 1.3 at the far rim and fmin holds the blend at outer.
        c = t < 0.45 ? mix(inner, middle, t / 0.45) : mix(middle, outer, std::fmin((t - 0.45) / 0.55, 1));
    }
    return c;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return crc ^ 0xffffffffu;
}

// Most significant byte first, as PNG fields and the zlib checksum need: 258 becomes 00 00 01 02.
void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 255);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, hence the separate body. Exactly
    // four characters of type are read.
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, crc32(body));
}

// A zlib stream of stored (uncompressed) blocks: small enough at icon sizes.
std::string zlib_stored(const std::string& raw) {
    std::string z = "\x78\x01";
    std::size_t pos = 0;
    do {
        // A stored block has a 16-bit length. At size 256 raw holds 262400 bytes: four full blocks
        // and a last one of 260.
        std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
        // Bit 0 marks the last block; the zero bits above it mean "stored".
        z += static_cast<char>(pos + n == raw.size() ? 1 : 0);
        z += static_cast<char>(n & 255);
        z += static_cast<char>(n >> 8);
        // The length is repeated as its complement: 260 is written 04 01 FB FE.
        z += static_cast<char>(~n & 255);
        z += static_cast<char>((~n >> 8) & 255);
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes, which ends the stream.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, so the lower bound rejects that too.
    if (argc != 3 || std::atoi(argv[2]) < 1 || std::atoi(argv[2]) > 1024) {
        std::fprintf(stderr, "usage: draw_icon OUTPUT SIZE (1 to 1024)\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    // Drawn in order: the blue ring under the purple under the red.
    const std::vector<Ring> rings{{ring(60), hex(0x4068ff)}, {ring(30), hex(0xa048d8)},
                                  {ring(0), hex(0xf03040)}};
    std::string raw;
    const int n = 4;
    for (int py = 0; py < size; ++py) {
        raw += '\0';  // filter type: none
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid in the pixel, scaled to picture
                    // units: at size 32 the first lies at 0.25.
                    Colour c = sample((px + (sx + 0.5) / n) * 64 / size,
                                      (py + (sy + 0.5) / n) * 64 / size, rings);
                    // Weighted by alpha, so transparent samples do not darken the pixels along the
                    // rounded corners.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            auto byte = [](double v) { return static_cast<char>(std::lround(std::fmin(std::fmax(v, 0), 1) * 255)); };
            // Dividing by the summed alpha gives back straight colour; a pixel with no covered
            // sample has nothing to divide by.
            raw += a > 0 ? byte(r / a) : '\0';
            raw += a > 0 ? byte(g / a) : '\0';
            raw += a > 0 ? byte(b / a) : '\0';
            // Alpha averages over all 16 samples: 4 covered ones give 0.25, stored as 64.
            raw += byte(a / (n * n));
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<std::uint32_t>(size));
    put32(header, static_cast<std::uint32_t>(size));
    // The explicit length keeps the zero bytes, the first of which would otherwise end the string.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", "");
    std::FILE* f = std::fopen(argv[1], "wb");
    // fclose is checked as well, since buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
