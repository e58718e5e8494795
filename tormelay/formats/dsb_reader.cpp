/*
 * Reads the shared DST header for metadata and threads, then decodes three-byte records until an
 * end code, an unlisted code or short data, and appends END. The header must be read first, as it
 * leaves the cursor at the records.
 */
#include "tormelay/formats/dsb_reader.h"

#include "tormelay/formats/dst_reader.h"

namespace tormelay {

namespace {

void read_dsb_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    dst_read_header(stream, pattern);
    for (;;) {
        const auto rec = stream.read(3);
        if (rec.size() < 3) break;
        const std::uint8_t control = rec[0];
        // y counts as negative unless 0x40 is set: bytes 0x60, 10, 20 stitch by dx -20, dy 10.
        double dy = -static_cast<double>(rec[1]);
        double dx = rec[2];
        if (control & 0x40) dy = -dy;
        if (control & 0x20) dx = -dx;
        if ((control & 0x1F) == 0) {
            pattern.stitch(dx, dy);
        } else if ((control & 0x1F) == 1) {
            pattern.move(dx, dy);
        } else if (control == 0xF8) {
            break;
        } else if (control == 0xE7) {
            pattern.trim();
        } else if (control == 0xE8) {
            pattern.stop();
        } else if (control >= 0xE9 && control <= 0xF7) {
            // Codes 0xE9 to 0xF7 give needles 1 to 15.
            pattern.needle_change(control - 0xE8);
        } else {
            break;
        }
    }
    pattern.end();
}

}  // namespace

const ReaderModule DsbReader{
    .name = "DsbReader",
    .read = &read_dsb_file,
};

}  // namespace tormelay
