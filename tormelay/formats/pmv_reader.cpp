/*
 * Turns byte pairs into absolute stitches: x adds up from step to step, while y is a fresh
 * position in each pair. The decoder works from wherever the cursor stands, so the file reader
 * first skips 100 bytes.
 */
#include "tormelay/formats/pmv_reader.h"

namespace tormelay {

namespace {

void read_pmv_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(100);
    read_pmv_stitches(stream, pattern);
}

}  // namespace

void read_pmv_stitches(ReadCursor& stream, EmbPattern& pattern) {
    double running_x = 0;
    for (;;) {
        const auto count = read_int_16le(stream);
        const auto length = read_int_16le(stream);
        if (!count || !length) return;  // cut short: no END
        // A length of 256 or more closes the pattern, whatever the count.
        if (*length >= 256) break;
        for (std::uint32_t i = 0; i < *count; ++i) {
            const auto xb = read_int_8(stream);
            const auto yb = read_int_8(stream);
            if (!xb || !yb) return;
            // x: a 6-bit step, y: a 5-bit sideways position counted upwards.
            const int x = *xb > 32 ? static_cast<int>(*xb) - 64 : static_cast<int>(*xb);
            // The byte 31 means -1 and gives y 2.5.
            const int y = *yb > 16 ? static_cast<int>(*yb) - 32 : static_cast<int>(*yb);
            const double step = x * 2.5;
            pattern.stitch_abs(running_x + step, y * -2.5 + 0.0);
            running_x += step;
        }
    }
    pattern.end();
}

const ReaderModule PmvReader{
    .name = "PmvReader",
    .read = &read_pmv_file,
};

}  // namespace tormelay
