/*
 * Decodes three-byte records of control, y and x into commands and relative moves. One decoder
 * serves two uses: the U01 path skips a 256-byte header and accepts any control byte, while a
 * caller that requires bit 7 learns from a false result that the data is something else.
 */
#include "tormelay/formats/u01_reader.h"

namespace tormelay {

bool read_barudan_stitches(ReadCursor& stream, EmbPattern& pattern, bool require_control_bit) {
    for (;;) {
        const auto rec = stream.read(3);
        if (rec.size() < 3) break;
        const std::uint8_t control = rec[0];
        if (require_control_bit && (control & 0x80) == 0) return false;
        // The bytes hold sizes and the control bits the signs: E0 05 03 has bits 6 and 5 set,
        // giving dy 5 and dx -3.
        double dy = rec[1];
        double dx = rec[2];
        if ((control & 0x40) == 0) dy = -dy;
        if (control & 0x20) dx = -dx;
        const bool moves = dx != 0 || dy != 0;
        const int code = control & 0x1F;
        if (code == 0) {
            pattern.stitch(dx, dy);
        } else if (code == 1) {
            pattern.move(dx, dy);
        } else if (code == 2 || code == 4) {
            if (code == 2) {
                pattern.add_stitch_relative(FAST);
            } else {
                pattern.add_stitch_relative(SLOW);
            }
            // Without movement the record is the speed change alone; a stitch here would add a
            // needle point in place.
            if (moves) pattern.stitch(dx, dy);
        } else if (code == 3 || code == 5) {
            if (code == 3) {
                pattern.add_stitch_relative(FAST);
            } else {
                pattern.add_stitch_relative(SLOW);
            }
            if (moves) pattern.move(dx, dy);
        } else if (code == 6 || code == 7) {
            pattern.trim();
            if (moves) pattern.move(dx, dy);
        } else if (code == 8) {
            pattern.stop();
            if (moves) pattern.move(dx, dy);
        } else if (code >= 9 && code <= 23) {
            // Codes 9 to 23 name needles 1 to 15; 24 and above end the records.
            pattern.needle_change(code - 8);
            if (moves) pattern.move(dx, dy);
        } else {
            break;
        }
    }
    pattern.end();
    return true;
}

void read_u01_stitches(ReadCursor& stream, EmbPattern& pattern) { read_barudan_stitches(stream, pattern, false); }

namespace {

void read_u01_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    stream.skip(256);
    read_u01_stitches(stream, pattern);
}

}  // namespace

const ReaderModule U01Reader{
    .name = "U01Reader",
    .read = &read_u01_file,
};

}  // namespace tormelay
