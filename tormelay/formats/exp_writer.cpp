/*
 * Turns pattern records into EXP bytes: two for a plain stitch, four for an escape, with y negated
 * as the reader expects.
 */
#include "tormelay/formats/exp_writer.h"

#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

void write_exp_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    // Four bytes is the longest record, so this is enough for the whole pattern.
    stream.reserve(pattern.stitches.size() * 4);
    machine::StepWalker walker;
    for (const Record& r : pattern.stitches) {
        const auto step = walker.next(r);
        const std::int64_t dx = step.dx;
        const std::int64_t dy = -step.dy;
        switch (r.command & COMMAND_MASK) {
            case STITCH:
                // A first byte of 0x80 would read back as an escape: such a stitch takes the
                // escaped stitch form instead.
                if ((dx & 0xFF) == 0x80) {
                    write_int_array_8(stream, {0x80, 0x02, dx, dy});
                } else {
                    write_int_array_8(stream, {dx, dy});
                }
                break;
            case JUMP: write_int_array_8(stream, {0x80, 0x04, dx, dy}); break;
            case TRIM: write_int_array_8(stream, {0x80, 0x80, 0x07, 0x00}); break;
            case COLOR_CHANGE:
            // Both commands share one escape, so a stop reads back as a colour change.
            case STOP: write_int_array_8(stream, {0x80, 0x01, 0x00, 0x00}); break;
            default: break;
        }
    }
}

}  // namespace

// A limit of 127 fits a signed byte and stays clear of -128, whose byte is 0x80, the escape mark.
const WriterModule ExpWriter{
    .name = "ExpWriter",
    .write = &write_exp_file,
    .MAX_JUMP_DISTANCE = 127,
    .MAX_STITCH_DISTANCE = 127,
    .FULL_JUMP = true,
    .ROUND = true,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_JUMP,
};

}  // namespace tormelay
