/*
 * Decodes DSZ records of y, x and control after the shared DST header has supplied metadata and
 * threads. The record loop is separate from the header step, so formats with another start can
 * position the cursor and call it directly.
 */
#include "tormelay/formats/dsz_reader.h"

#include "tormelay/formats/dst_reader.h"

namespace tormelay {

void z_stitch_encoding_read(ReadCursor& stream, EmbPattern& pattern) {
    for (;;) {
        const auto rec = stream.read(3);
        if (rec.size() < 3) break;
        const std::uint8_t control = rec[2];
        double dy = -static_cast<double>(rec[0]);
        double dx = rec[1];
        // Here 0x20 flips y and 0x40 flips x, the reverse of the DSB layout.
        if (control & 0x20) dy = -dy;
        if (control & 0x40) dx = -dx;
        if ((control & 0x1F) == 0) {
            pattern.stitch(dx, dy);
        } else if ((control & 0x1F) == 1) {
            pattern.move(dx, dy);
        } else if (control == 0x82) {
            pattern.stop();
        } else if (control == 0x9B) {
            pattern.trim();
        } else if (control >= 0x83 && control <= 0x9A) {
            // Two neighbouring codes share a needle number: 0x83 and 0x84 give 0, 0x99 and 0x9A
            // give 11.
            pattern.needle_change((control - 0x83) >> 1);
        } else {
            break;
        }
    }
    pattern.end();
}

namespace {

void read_dsz_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    dst_read_header(stream, pattern);
    z_stitch_encoding_read(stream, pattern);
}

}  // namespace

const ReaderModule DszReader{
    .name = "DszReader",
    .read = &read_dsz_file,
};

}  // namespace tormelay
