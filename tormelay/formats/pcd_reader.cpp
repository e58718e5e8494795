/*
 * Decodes a colour table and then nine-byte records into stitches, colour changes and jumps at
 * absolute positions. read_pc_file consumes the header in file order, because the records start
 * wherever the colour table and stitch count end, and passes each scaled position to
 * pc_records::apply until that returns false or fewer than nine bytes remain. Both ways out lead
 * to END.
 */
#include "tormelay/formats/pcd_reader.h"

#include <cstdint>

namespace tormelay {

namespace pc_records {

bool apply(EmbPattern& pattern, double x, double y, std::uint8_t control) {
    if (control == 0) {
        pattern.stitch_abs(x, y);
    } else if (control & 0x01) {
        // Bit 0 is tested before bit 2, so control 5 changes colour and its position is dropped.
        pattern.color_change();
    } else if (control & 0x04) {
        pattern.move_abs(x, y);
    } else {
        return false;
    }
    return true;
}

}  // namespace pc_records

void read_pc_file(ReadCursor& stream, EmbPattern& pattern) {
    need(read_int_8(stream), "PC version");
    need(read_int_8(stream), "PC hoop size");
    const std::uint32_t declared = need(read_int_16le(stream), "PC colour count");
    const std::size_t colors = stream.checked_count(declared, 4, "PC colour");
    for (std::size_t i = 0; i < colors; ++i) {
        // The unchecked dereference relies on checked_count, which was given four bytes per entry:
        // three of colour and one skipped.
        pattern.add_thread(static_cast<std::int64_t>(*read_int_24be(stream)));
        stream.skip(1);
    }
    stream.skip(2);  // the stitch count, which the records need not agree with
    // A spare byte, x (24-bit little-endian), a spare byte, y likewise, the control byte.
    while (stream.remaining() >= 9) {
        const auto r = stream.read(9);
        const int x = signed24(r[1] | r[2] << 8 | r[3] << 16);
        const int y = signed24(r[5] | r[6] << 8 | r[7] << 16);
        if (!pc_records::apply(pattern, x * PC_SIZE_CONVERSION_RATIO, -y * PC_SIZE_CONVERSION_RATIO + 0.0, r[8])) break;
    }
    pattern.end();
}

namespace {

void read_pcd_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) { read_pc_file(stream, pattern); }

}  // namespace

const ReaderModule PcdReader{
    .name = "PcdReader",
    .read = &read_pcd_file,
};

}  // namespace tormelay
