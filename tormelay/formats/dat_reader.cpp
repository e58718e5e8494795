/*
 * Decodes DAT data into pattern records, trying the Barudan coding first and falling back to
 * Sunstar when that attempt returns false. Sunstar data is three-byte records of x, y and control,
 * and END is appended whether a control code or short data stops the loop.
 */
#include "tormelay/formats/dat_reader.h"

#include "tormelay/formats/u01_reader.h"

namespace tormelay {

bool read_barudan_dat(ReadCursor& stream, EmbPattern& pattern) { return read_barudan_stitches(stream, pattern, true); }

void read_sunstar_dat_stitches(ReadCursor& stream, EmbPattern& pattern) {
    for (;;) {
        const auto rec = stream.read(3);
        if (rec.size() < 3) break;
        // Seven bits hold the size and the top bit the sign, so 0x85 gives -5 and a step spans
        // -127 to 127.
        double x = rec[0] & 0x7F;
        if (rec[0] & 0x80) x = -x;
        double y = rec[1] & 0x7F;
        if (rec[1] & 0x80) y = -y;
        y = -y;
        const std::uint8_t control = rec[2];
        const bool moves = x != 0 || y != 0;
        if (control == 0x07 || control == 0x84) {
            pattern.stitch(x, y);
        } else if (control == 0x04) {
            pattern.move(x, y);
        } else if (control == 0x80) {
            pattern.trim();
            // The trim's record may carry a movement too; a zero step adds no move.
            if (moves) pattern.move(x, y);
        } else if (control == 0x87) {
            pattern.color_change();
            if (moves) pattern.move(x, y);
        } else {
            break;
        }
    }
    pattern.end();
}

void read_sunstar_dat(ReadCursor& stream, EmbPattern& pattern, std::size_t start) {
    stream.seek(start + 256);
    read_sunstar_dat_stitches(stream, pattern);
}

namespace {

void read_dat_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    // Taken before the Barudan attempt reads from the stream, since the Sunstar offset counts from
    // here.
    const std::size_t start = stream.tell();
    if (!read_barudan_dat(stream, pattern)) read_sunstar_dat(stream, pattern, start);
}

}  // namespace

const ReaderModule DatReader{
    .name = "DatReader",
    .read = &read_dat_file,
};

}  // namespace tormelay
