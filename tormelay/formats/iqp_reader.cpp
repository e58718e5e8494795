/*
 * Checks the opening text, then walks blocks that each start with a type and a length. Coordinate
 * blocks become stitches at absolute positions, all in a single thread. Reading ends at a block of
 * type 2 or when no further type can be read.
 */
#include "tormelay/formats/iqp_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include "tormelay/formats/quilting_lines.h"

namespace tormelay {

namespace {

float float_le(const std::uint8_t* p) {
    // Putting the bits together byte by byte gives the same result on any host byte order, and
    // memcpy avoids an unaligned or aliased read. The bytes 00 00 80 3F give 1.0.
    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void read_iqp_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    const auto magic = stream.read(8);
    for (const std::uint8_t b : magic) {
        if (b >= 0x80) throw FormatError("IQP: the file does not begin with ASCII text");
    }
    if (std::string_view(reinterpret_cast<const char*>(magic.data()), magic.size()) != "StitchV2") {
        throw FormatError("Invalid file format");
    }
    stream.skip(16);
    pattern.add_thread(EmbThread(0));
    for (;;) {
        const auto type = read_int_32le(stream);
        if (!type || static_cast<std::int32_t>(*type) == 2) break;
        const auto raw_length = read_int_32le(stream);
        // Running out of data before a type is a normal end, but a type without its length is an
        // error.
        if (!raw_length) throw FormatError("Unexpected end of file while reading length");
        const std::int32_t length = static_cast<std::int32_t>(*raw_length);
        switch (static_cast<std::int32_t>(*type)) {
            case 4:
            case 8:
                if (length < 0) throw FormatError("IQP: a block length is negative");
                stream.skip(static_cast<std::size_t>(length));
                break;
            case 7: {
                if (length < 0) throw FormatError("IQP: a block length is negative");
                // Here the length counts units of two bytes, and a pair of floats takes 8 bytes or
                // 4 units. A length of 10 means 20 bytes: two pairs and one value left over.
                const std::size_t bytes = 2 * static_cast<std::size_t>(length);
                // The loop below reads through a bare pointer, so the whole block must be there
                // first.
                if (stream.remaining() < bytes) throw FormatError("Unexpected end of file while reading coordinates");
                const std::uint8_t* p = stream.read(bytes).data();
                // Values come in x, y pairs; an odd value left over has no partner and is dropped.
                const std::size_t pairs = static_cast<std::size_t>(length) / 4;
                for (std::size_t i = 0; i < pairs; ++i, p += 8) {
                    const double x = float_le(p);
                    const double y = float_le(p + 4);
                    // A value that is no number cannot be a position; it would poison the design.
                    if (!std::isfinite(x) || !std::isfinite(y)) continue;
                    // Inches become tenths of a millimetre and y changes sign. Adding 0.0 turns a
                    // -0.0 into plain 0.
                    pattern.stitch_abs(x * quilting::kTenthMmPerInch + 0.0, -y * quilting::kTenthMmPerInch + 0.0);
                }
                break;
            }
            default: break;
        }
    }
    pattern.end();
}

}  // namespace

const ReaderModule IqpReader{
    .name = "IqpReader",
    .read = &read_iqp_file,
};

}  // namespace tormelay
