/*
 * Sets and clears single pixels in packed one-bit icons, plots points into them and prints them as
 * text. Unscaled drawing goes through graphic_mark_bit, while scaled drawing computes one IconFit
 * from the extents and lets it place every point. Both paths check the column and the byte index
 * before writing, so points outside the icon are dropped. The caller owns the byte buffer, and
 * drawing only adds pixels to what it already holds.
 */
#include "tormelay/formats/pec_graphics.h"

#include <algorithm>
#include <cmath>

namespace tormelay::pec_graphics {

namespace {

// Index of the byte holding pixel (x, y), or nothing when the pixel lies outside the icon.
std::optional<std::size_t> pixel_byte(const Bytes& graphic, int x, int y, int stride) {
    // The column needs its own check: with a stride of 6, x = 48 would otherwise land in the first
    // byte of the next row. Pixel (13, 2) passes and gives byte 2 * 6 + 1 = 13, where the callers
    // use bit 13 % 8 = 5.
    if (stride <= 0 || x < 0 || y < 0 || x >= 8 * stride) return std::nullopt;
    const std::size_t index =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x / 8);
    if (index >= graphic.size()) return std::nullopt;
    return index;
}

int as_pixel(double v) { return IconFit::as_pixel(v); }

// These overloads let the templates below serve both Record and Point.
double px(const Record& r) { return r.x; }
double py(const Record& r) { return r.y; }
double px(const Point& p) { return p.first; }
double py(const Point& p) { return p.second; }

template <class P>
void draw_points(std::span<const P> points, Bytes& graphic, int stride) {
    for (const P& p : points) {
        // Truncation toward zero: -0.5 lands on pixel 0, as the picture expects.
        const double x = std::trunc(px(p));
        const double y = std::trunc(py(p));
        // Truncation has to come before as_pixel, which turns -0.5 into -1 but accepts the -0.0
        // that trunc makes of it.
        graphic_mark_bit(graphic, as_pixel(x), as_pixel(y), stride);
    }
}

template <class P>
void draw_points_scaled(const std::optional<Extents>& extends, std::span<const P> points, Bytes& graphic, int stride,
                        int buffer) {
    if (!extends) {
        draw_points(points, graphic, stride);
        return;
    }
    // IconFit::mark casts the stride to unsigned, so a negative one would become a huge row width
    // and defeat its column check.
    if (stride <= 0) return;
    const IconFit fit = IconFit::of(*extends, graphic.size(), stride, buffer);
    for (const P& p : points) fit.mark(graphic.data(), px(p), py(p));
}

}  // namespace

// The smaller of the two axis scales is used for both, which keeps the proportions and lets the
// tighter axis decide. Extents (0, 0, 860, 330) in a 48 x 38 icon with buffer 5 give min(43 / 860,
// 33 / 330) = 0.05, then tx = 24 - 21.5 = 2.5 and ty = 19 - 8.25 = 10.75.
IconFit IconFit::of(const Extents& extends, std::size_t size, int stride, int buffer) {
    const auto [left, top, right, bottom] = extends;
    double w = right - left;
    double h = bottom - top;
    // A design without width or height, such as a straight line, would divide by zero below.
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    const double width = 8.0 * stride;
    const double height = stride > 0 ? static_cast<double>(size / static_cast<std::size_t>(stride)) : 0.0;
    IconFit fit;
    fit.scale = std::min((width - buffer) / w, (height - buffer) / h);
    fit.tx = width / 2 - fit.scale * (left + right) / 2;
    fit.ty = height / 2 - fit.scale * (top + bottom) / 2;
    fit.stride = stride;
    fit.size = size;
    return fit;
}

Bytes get_blank() {
    Bytes g(PEC_ICON_SIZE, 0);
    auto row = [&](int y, std::array<std::uint8_t, 6> bytes) {
        for (int i = 0; i < 6; ++i)
            g[static_cast<std::size_t>(y * PEC_ICON_STRIDE + i)] = bytes[static_cast<std::size_t>(i)];
    };
    // Rows are written in pairs whose numbers add up to 37, so the top and bottom mirror each
    // other; a change to one row needs the same change to its partner.
    row(1, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    row(36, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    row(2, {0x08, 0, 0, 0, 0, 0x10});
    row(35, {0x08, 0, 0, 0, 0, 0x10});
    row(3, {0x04, 0, 0, 0, 0, 0x20});
    row(34, {0x04, 0, 0, 0, 0, 0x20});
    for (int y = 4; y <= 33; ++y) row(y, {0x02, 0, 0, 0, 0, 0x40});
    return g;
}

void graphic_mark_bit(Bytes& graphic, int x, int y, int stride) {
    // The shift is evaluated only after pixel_byte has accepted x, so x % 8 is never negative
    // here.
    if (const auto i = pixel_byte(graphic, x, y, stride)) graphic[*i] |= static_cast<std::uint8_t>(1u << (x % 8));
}

void graphic_unmark_bit(Bytes& graphic, int x, int y, int stride) {
    if (const auto i = pixel_byte(graphic, x, y, stride)) graphic[*i] &= static_cast<std::uint8_t>(~(1u << (x % 8)));
}

void draw(std::span<const Record> points, Bytes& graphic, int stride) { draw_points(points, graphic, stride); }
void draw(std::span<const Point> points, Bytes& graphic, int stride) { draw_points(points, graphic, stride); }

void draw_scaled(const std::optional<Extents>& extends, std::span<const Record> points, Bytes& graphic, int stride,
                 int buffer) {
    draw_points_scaled(extends, points, graphic, stride, buffer);
}
void draw_scaled(const std::optional<Extents>& extends, std::span<const Point> points, Bytes& graphic, int stride,
                 int buffer) {
    draw_points_scaled(extends, points, graphic, stride, buffer);
}

std::string get_graphic_as_string(const Bytes& graphic, std::string_view one, std::string_view zero, int stride) {
    std::string bits;
    bits.reserve(graphic.size() * 8 * std::max(one.size(), zero.size()));
    for (const std::uint8_t b : graphic) {
        // The lowest bit comes first because it is the leftmost pixel.
        for (int bit = 0; bit < 8; ++bit) bits += (b >> bit) & 1 ? one : zero;
    }
    if (stride <= 0) return bits;
    // Lines are cut by characters, not bytes, so that marks outside ASCII keep their width.
    const std::size_t line = 8 * static_cast<std::size_t>(stride);
    std::string out;
    out.reserve(bits.size() + bits.size() / line + 1);
    std::size_t column = 0;
    for (const char c : bits) {
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so they are
        // copied without advancing the column.
        const bool starts_character = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts_character) {
            // The break is written when the next character arrives, not when a line fills up,
            // which is why no line end follows the last line.
            if (column == line) {
                out += '\n';
                column = 0;
            }
            ++column;
        }
        out += c;
    }
    return out;
}

std::string get_graphic_as_string(const PecGraphic& graphic, std::string_view one, std::string_view zero) {
    return get_graphic_as_string(graphic.graphic, one, zero, graphic.stride);
}

}  // namespace tormelay::pec_graphics
