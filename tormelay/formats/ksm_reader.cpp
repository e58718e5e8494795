/*
 * Decodes fixed three-byte records into relative stitches, jumps and commands. A record's movement
 * is added before its code is acted on, so a code changes the state only for the records after it.
 * An unknown code ends reading, and the pattern is still closed.
 */
#include "tormelay/formats/ksm_reader.h"

namespace tormelay {

namespace {

void read_ksm_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(512);
    // After a trim the machine travels: movements are jumps until a code ends that state.
    bool trimmed = false;
    // Set by the first stitch and never cleared; trims before it add no command.
    bool stitching = false;
    while (stream.remaining() >= 3) {
        const auto r = stream.read(3);
        const std::uint8_t control = r[2];
        double dy = -static_cast<double>(r[0]);
        double dx = r[1];
        if (control & 0x20) dy = -dy;
        if (control & 0x40) dx = -dx;
        // Bytes 5, 10, 0x40 give (-10, -5). Adding 0.0 turns a dy of -0.0 into plain zero.
        if (dx != 0 || dy != 0) {
            if (trimmed) {
                pattern.move(dx, dy + 0.0);
            } else {
                pattern.stitch(dx, dy + 0.0);
                stitching = true;
            }
        }
        const int code = control & 0x1F;
        if (code == 0) continue;
        if (code == 7 || code == 19 || code == 29) {
            if (stitching) pattern.trim();
            trimmed = true;
        } else if ((code >= 23 && code <= 25) || code == 27) {
            // Codes 11 to 18 select needles 1 to 8.
            trimmed = false;
        } else if (code >= 11 && code <= 18) {
            pattern.needle_change(code - 10);
            trimmed = true;
        } else if (code == 5) {
            pattern.stop();
        } else {
            break;
        }
    }
    pattern.end();
}

}  // namespace

const ReaderModule KsmReader{
    .name = "KsmReader",
    .read = &read_ksm_file,
};

}  // namespace tormelay
