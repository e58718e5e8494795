#pragma once
// The one-bit preview icons of a PEC block: 38 rows of 48 pixels, stored row by row with a
// byte stride of 6; bit 0 of a byte is its leftmost pixel and a set bit is a drawn pixel.

#include <array>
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

// The picture as text: `one` for a set pixel, `zero` for a clear one, lines of 8 x stride
// characters joined by "\n" with no line end after the last.
std::string get_graphic_as_string(const Bytes& graphic, std::string_view one = "#", std::string_view zero = " ",
                                  int stride = PEC_ICON_STRIDE);
// An icon record carries its own stride.
std::string get_graphic_as_string(const PecGraphic& graphic, std::string_view one = "#", std::string_view zero = " ");

}  // namespace tormelay::pec_graphics
