#pragma once
// The one-bit preview icons of a PEC block: 38 rows of 48 pixels, stored row by row with a
// byte stride of 6; bit 0 of a byte is its leftmost pixel and a set bit is a drawn pixel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "tormelay/emb_pattern.h"
#include "tormelay/value.h"

namespace tormelay::pec_graphics {

inline constexpr int PEC_ICON_WIDTH = 48;
inline constexpr int PEC_ICON_HEIGHT = 38;
inline constexpr int PEC_ICON_STRIDE = PEC_ICON_WIDTH / 8;
inline constexpr std::size_t PEC_ICON_SIZE = PEC_ICON_STRIDE * PEC_ICON_HEIGHT;

// (left, top, right, bottom).
using Extents = std::array<double, 4>;
using Point = std::pair<double, double>;

// A new copy of the blank icon: a frame with rounded corners, rows 0 and 37 clear.
Bytes get_blank();

// Pixels outside the icon (or beyond the bytes given) are left alone.
void graphic_mark_bit(Bytes& graphic, int x, int y, int stride = PEC_ICON_STRIDE);
void graphic_unmark_bit(Bytes& graphic, int x, int y, int stride = PEC_ICON_STRIDE);

// Marks each point at its coordinates truncated toward zero, unscaled.
void draw(std::span<const Record> points, Bytes& graphic, int stride = PEC_ICON_STRIDE);
void draw(std::span<const Point> points, Bytes& graphic, int stride = PEC_ICON_STRIDE);

// Fits the points into the icon, the extents' centre at the icon's centre and `buffer` pixels
// kept free in width and height; without extents the points are drawn unscaled.
void draw_scaled(const std::optional<Extents>& extends, std::span<const Record> points, Bytes& graphic,
                 int stride = PEC_ICON_STRIDE, int buffer = 5);
void draw_scaled(const std::optional<Extents>& extends, std::span<const Point> points, Bytes& graphic,
                 int stride = PEC_ICON_STRIDE, int buffer = 5);

// Where draw_scaled puts a point: pixel (floor(x * scale + tx), floor(y * scale + ty)) of an icon
// of `columns` pixels a row and `size` bytes. Writers that draw several icons in one walk over
// the records place each point with it, so their pixels are the ones draw_scaled would set.
struct IconFit {
    double scale = 1;
    double tx = 0;
    double ty = 0;
    int stride = PEC_ICON_STRIDE;
    std::size_t size = PEC_ICON_SIZE;

    static IconFit of(const Extents& extends, std::size_t size, int stride, int buffer);

    // Sets the pixel of (x, y) in the icon starting at `icon` (nothing outside the icon).
    void mark(std::uint8_t* icon, double x, double y) const {
        // Pixels that are none (-1) turn into huge unsigned numbers and fail the column check.
        const auto px = static_cast<unsigned>(as_pixel(x * scale + tx));
        const auto py = static_cast<unsigned>(as_pixel(y * scale + ty));
        if (px >= 8 * static_cast<unsigned>(stride)) return;
        const std::size_t i = std::size_t{py} * static_cast<std::size_t>(stride) + px / 8;
        if (i < size) icon[i] |= static_cast<std::uint8_t>(1u << (px % 8));
    }

    // A coordinate as a pixel number; values that cannot be a pixel of any icon (non-finite or
    // far outside) become -1 so that the bounds check skips them. Truncation is the floor for
    // every value kept (negative ones are no pixel either way).
    static int as_pixel(double v) {
        if (!(v >= 0) || v >= 1.0e6) return -1;
        return static_cast<int>(v);
    }
};

// The picture as text: `one` for a set pixel, `zero` for a clear one, lines of 8 x stride
// characters joined by "\n" with no line end after the last.
std::string get_graphic_as_string(const Bytes& graphic, std::string_view one = "#", std::string_view zero = " ",
                                  int stride = PEC_ICON_STRIDE);
// An icon record carries its own stride.
std::string get_graphic_as_string(const PecGraphic& graphic, std::string_view one = "#", std::string_view zero = " ");

}  // namespace tormelay::pec_graphics
