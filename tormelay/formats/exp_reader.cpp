/*
 * Decodes EXP records into relative stitches, moves, trims and colour changes.
 */
#include "tormelay/formats/exp_reader.h"

namespace tormelay {

void read_exp_stitches(ReadCursor& stream, EmbPattern& pattern) {
    for (;;) {
        const auto rec = stream.read(2);
        if (rec.size() < 2) break;
        // A plain record is a signed x and y step. The y sign is turned round, so 05 FB gives x 5
        // and y 5.
        if (rec[0] != 0x80) {
            pattern.stitch(signed8(rec[0]), -signed8(rec[1]));
            continue;
        }
        const std::uint8_t control = rec[1];
        // The two argument bytes are read before the control is looked at, so an escape takes four
        // bytes even where, as for a trim, they go unused.
        const auto arg = stream.read(2);
        if (arg.size() < 2) break;
        const double x = signed8(arg[0]);
        const double y = -signed8(arg[1]);
        if (control == 0x80) {
            pattern.trim();
        } else if (control == 0x02) {
            pattern.stitch(x, y);
        } else if (control == 0x04) {
            pattern.move(x, y);
        } else if (control == 0x01) {
            pattern.color_change();
            // A colour change may carry a step; a zero one adds no move.
            if (x != 0 || y != 0) pattern.move(x, y);
        } else {
            break;
        }
    }
    pattern.end();
}

namespace {

void read_exp_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    read_exp_stitches(stream, pattern);
}

}  // namespace

const ReaderModule ExpReader{
    .name = "ExpReader",
    .read = &read_exp_file,
};

}  // namespace tormelay
