#include "tormelay/formats/max_reader.h"

#include <cstdint>

namespace tormelay {

namespace {

std::int32_t le24(std::span<const std::uint8_t> b) { return signed24(b[0] | b[1] << 8 | b[2] << 16); }

void read_max_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(213);
    const std::uint32_t count = need(read_int_32le(stream), "MAX record count");
    // x (24-bit little-endian) and a spare byte, then y likewise; y counts downwards.
    for (std::uint32_t i = 0; i < count && stream.remaining() >= 8; ++i) {
        const auto r = stream.read(8);
        pattern.stitch_abs(le24(r.subspan(0, 3)) * MAX_SIZE_CONVERSION_RATIO,
                           le24(r.subspan(4, 3)) * MAX_SIZE_CONVERSION_RATIO);
    }
    pattern.end();
}

}  // namespace

const ReaderModule MaxReader{
    .name = "MaxReader",
    .read = &read_max_file,
};

}  // namespace tormelay
