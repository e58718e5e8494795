/*
 * Writes up to 100 stitches and jumps as pairs of an x step and a sideways position, followed by a
 * closing block and two lookup tables. It goes over the records twice, because the point count,
 * the centre and the sideways scale must be known before the first pair is written. The second
 * pass also collects the range of written y values, which the width table needs.
 */
#include "tormelay/formats/pmv_writer.h"

#include <algorithm>
#include <limits>

#include "toolkit/number_text.h"

namespace tormelay {

namespace {

constexpr double kXScale = 0.4;

bool is_point(const Record& r) {
    const Word c = r.command & COMMAND_MASK;
    return c == STITCH || c == JUMP;
}

void write_pmv_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    // First pass: the sideways extent of the points that fit.
    std::size_t points = 0;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const Record& r : pattern.stitches) {
        if (points == PMV_MAX_PERMITTED_STITCHES) break;
        if (!is_point(r)) continue;
        ++points;
        low = std::min(low, -r.y);
        high = std::max(high, -r.y);
    }
    const double centre = points ? (low + high) / 2 : 0;
    // At the usual scale of 0.4 a half extent of 35 comes to 14, just inside the limit of 15. A
    // half extent of 70 gets the scale 14 / 70 = 0.2 and also ends at 14.
    const double half = points ? high - centre : 0;
    // Tall designs are squeezed into the 5-bit sideways range.
    const double y_scale = half > 35 ? 14 / half : 0.4;

    std::uint8_t head[100] = {};
    std::copy_n("#PMV0001", 8, head);
    std::fill(head + 8, head + 44, '.');
    for (const int at : {44, 57, 79, 97}) head[at] = 1;
    stream.write(std::span<const std::uint8_t>(head, sizeof head));
    write_int_16le(stream, static_cast<std::int64_t>(points));
    // Two bytes per point: 100 points give 200, which stays below the 256 that marks the closing
    // block.
    write_int_16le(stream, static_cast<std::int64_t>(points * 2));

    double running_x = 0;
    std::int64_t y_low = 0;
    std::int64_t y_high = 0;
    std::size_t written = 0;
    for (const Record& r : pattern.stitches) {
        if (written == points) break;
        // A step beyond the 6-bit range is written as far as it reaches; the running position
        // keeps the rest, so the next point catches up instead of the error adding up.
        const double dx = std::clamp(toolkit::round_half_even(r.x * kXScale - running_x), -31.0, 31.0);
        // A point at x 100 asks for 40 steps: 31 are written and running_x becomes 31, so a next
        // point at the same x writes the missing 9.
        running_x += dx;
        const auto y =
            static_cast<std::int64_t>(std::clamp(toolkit::round_half_even((-r.y - centre) * y_scale), -15.0, 15.0));
        if (!is_point(r)) continue;
        if (written == 0) {
            y_low = y_high = y;
        } else {
            y_low = std::min(y_low, y);
            y_high = std::max(y_high, y);
        }
        ++written;
        const auto x = static_cast<std::int64_t>(dx);
        // Negative values are stored modulo 64 for x and modulo 32 for y: a step of -5 becomes 59,
        // a position of -3 becomes 29.
        write_int_8(stream, x < 0 ? x + 64 : x);
        write_int_8(stream, y < 0 ? y + 32 : y);
    }

    write_int_16le(stream, 0);
    write_int_16le(stream, 256);
    write_int_array_8(stream, {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0});
    write_int_16le(stream, 256);
    write_int_8(stream, 0);
    write_int_8(stream, 0);
    write_length_lookup_table(stream, 0);
    write_width_lookup_table(stream, static_cast<double>(y_high - y_low));
    write_int_16le(stream, 18);
    for (int i = 0; i < 16; ++i) write_int_8(stream, 0);
}

}  // namespace

void write_length_lookup_table(ByteWriter& stream, double) {
    static constexpr int kTable[18][2] = {{0, 0},      {10, 71},    {20, 143},   {40, 214},   {60, 286},   {80, 357},
                                          {100, 429},  {120, 500},  {140, 571},  {160, 714},  {180, 786},  {200, 857},
                                          {250, 1000}, {300, 1286}, {350, 1429}, {400, 1571}, {450, 1786}, {500, 2000}};
    // The last index, then the number of pairs; the width table opens in the same way.
    write_int_8(stream, 17);
    write_int_8(stream, 18);
    for (const auto& [length, value] : kTable) {
        write_int_16le(stream, length);
        write_int_16le(stream, value);
    }
}

void write_width_lookup_table(ByteWriter& stream, double width_range) {
    // A flat line, a single point or no points at all give a range of 0, which the division below
    // could not take.
    if (width_range == 0) {
        write_int_8(stream, 0);
        write_int_8(stream, 1);
        write_int_16le(stream, 8192);
        write_int_16le(stream, 1000);
        return;
    }
    write_int_8(stream, 14);
    write_int_8(stream, 15);
    for (int i = 0; i < 15; ++i) {
        write_int_16le(stream, 50 * i);
        // The values rise evenly to 28000 / width_range: a range of 28 gives 500 at i = 7 and 1000
        // at i = 14.
        write_int_16le(stream, static_cast<std::int64_t>(toolkit::round_half_even(i * (28000.0 / width_range) / 14)));
    }
}

const WriterModule PmvWriter{
    .name = "PmvWriter",
    .write = &write_pmv_file,
    .MAX_STITCH_DISTANCE = 70,
};

}  // namespace tormelay
