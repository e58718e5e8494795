#pragma once
// A picture of the stitches as a PNG image: one pixel per pattern unit (0.1 mm after the
// export's scale), each stitch a line of a few pixels in its thread's colour, optionally shaded
// darker towards its ends, on a transparent or plain background, with optional rulers. The
// rasteriser, the digit glyphs and the PNG chunks are the package's own; zlib gives the deflate
// stream and the CRC-32.
//
// Settings: `guides` (rulers along the top and left edges), `fancy` (shading), `background`
// (a 0xRRGGBB whole number or a colour text; the canvas is filled opaque with it) and
// `linewidth` (a whole number of pixels from 1 to 10; other kinds of value are not taken).

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule PngWriter;

// The largest canvas side the writer draws. A design wider or taller than this many pattern
// units (1.6 m at 0.1 mm) is refused instead of allocating a picture without bound.
inline constexpr int kMaxPngSide = 16384;

// Memory that comes zeroed from the system and is not cleared again: most pages of a large
// canvas are never drawn on, and the compressor only reads them.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        void* p = std::calloc(n, sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    // Value-initialised elements are zero already.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const {
        return true;
    }
};

// The RGBA canvas: rows from the top, each pixel red, green, blue, alpha; transparent black at
// the start. Drawing keeps a one-pixel margin: the point (x, y) lands on column x + 1, row y + 1.
class PngBuffer {
public:
    // std::invalid_argument unless both sides lie within 1 to kMaxPngSide.
    PngBuffer(int width, int height);

    int width;
    int height;
    std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> buf;
    int line_width = 3;
    bool fancy = true;

    // Threads this close to black are drawn in a dark grey instead, so they stay visible.
    void set_color(int r, int g, int b, int a = 255);
    // Fills every pixel.
    void background(int r, int g, int b, int a);
    // Overwrites the pixel of point (x, y) with the current colour times `v`; off-canvas points
    // are left out.
    void plot(int x, int y, double v);
    // A Bresenham line of the current width between whole-pixel end points, shaded along its
    // length when `fancy` is set.
    void draw_line(int x0, int y0, int x1, int y1);
    // The cross-section of the line at one of its points: `line_width` pixels across the line,
    // stacked vertically for a line that runs mostly along x, horizontally otherwise.
    void line_for_point(int x, int y, bool x_major, double v);
    // The brightness factor at a position from 0 (start) to 1 (end) of a stitch, within 0 to 1.
    double gradient(double position) const;
    // Digits, "-" and "m" in black ink over what is there; 11 pixels per character, to the right,
    // or downwards when `rotate` (glyphs turned a quarter clockwise).
    void draw_text(int x, int y, std::string_view text, bool rotate = false);
    void modify_gradient(double shade_ends = 0.65, double shade_edge = 1.1, double shade_center = 1.55,
                         double color_position1 = 0.4, double color_position2 = 0.5, double color_position3 = 0.7);

    int red() const { return red_; }
    int green() const { return green_; }
    int blue() const { return blue_; }
    int alpha() const { return alpha_; }
    double distance_from_black() const { return distance_from_black_; }

private:
    using Pixel = std::array<std::uint8_t, 4>;
    Pixel ink(double v) const;
    void put(std::int64_t column, std::int64_t row, const Pixel& pixel) {
        if (column < 0 || row < 0 || column >= width || row >= height) return;
        std::uint8_t* p =
            buf.data() +
            (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)) * 4;
        p[0] = pixel[0];
        p[1] = pixel[1];
        p[2] = pixel[2];
        p[3] = pixel[3];
    }

    int red_ = 0;
    int green_ = 0;
    int blue_ = 0;
    int alpha_ = 255;
    double distance_from_black_ = 0;
    double gradient_shade_ends_ = 0.65;
    double gradient_shade_edge_ = 1.1;
    double gradient_shade_center_ = 1.55;
    double gradient_color_position1_ = 0.4;
    double gradient_color_position2_ = 0.5;
    double gradient_color_position3_ = 0.7;
};

// The bytes of a PNG file (8-bit RGBA, one IDAT chunk compressed at level 9) of an RGBA buffer.
// std::invalid_argument when the buffer does not hold width x height pixels.
std::vector<std::uint8_t> write_png(std::span<const std::uint8_t> buffer, int width, int height);

// Rulers along the top and left edges every 5 mm, labelled in whole millimetres of the design
// whose bounds (min x, min y, max x, max y) are given.
void draw_guides(PngBuffer& canvas, const std::array<double, 4>& extents);

}  // namespace tormelay
