/*
 * Turns a pattern into a 256-byte header, a run of stitch records and a colour table. Where the
 * records end is known only once they are written, so that header field starts as zero and is
 * patched by seeking back. Movement is stored as steps from StepWalker, with y negated because
 * XxxReader negates it again on the way in.
 */
#include "tormelay/formats/xxx_writer.h"

#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

void zeros(ByteWriter& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) s.put(0);
}

void write_xxx_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    const std::size_t start = stream.tell();
    const auto b = machine::finite_bounds(pattern);
    double last_x = 0;
    double last_y = 0;
    if (!pattern.stitches.empty()) {
        last_x = pattern.stitches.back().x;
        last_y = pattern.stitches.back().y;
    }
    // An estimate: short stitches take two bytes, but escapes take four or five. The 128 covers
    // the 96 bytes that follow the records when the table has 21 entries.
    stream.reserve(start + 256 + pattern.stitches.size() * 2 + 128);
    zeros(stream, 23);
    write_int_32le(stream, static_cast<std::int64_t>(pattern.stitches.size()) - 1);
    zeros(stream, 12);
    write_int_32le(stream, static_cast<std::int64_t>(pattern.threadlist.size()));
    write_int_16le(stream, 0);
    write_int_16le(stream, machine::clamp_field(machine::whole(b[2] - b[0]), 0, 0xFFFF));
    write_int_16le(stream, machine::clamp_field(machine::whole(b[3] - b[1]), 0, 0xFFFF));
    write_int_16le(stream, machine::int16_field(last_x));
    write_int_16le(stream, machine::int16_field(-last_y));
    write_int_16le(stream, machine::int16_field(-b[0]));
    write_int_16le(stream, machine::int16_field(b[3]));
    zeros(stream, 66);
    write_int_16le(stream, 0);
    write_int_16le(stream, 0);
    zeros(stream, 115);
    write_int_16le(stream, 0x20);
    zeros(stream, 8);
    const std::size_t end_offset_at = stream.tell();
    write_int_32le(stream, 0);  // the end of the records, filled in below

    machine::StepWalker walker;
    for (const Record& r : pattern.stitches) {
        const auto step = walker.next(r);
        const std::int64_t dx = step.dx;
        const std::int64_t dy = -step.dy;
        const Word command = r.command & COMMAND_MASK;
        if (command == END) break;
        switch (command) {
            case COLOR_CHANGE:
            case STOP: write_int_array_8(stream, {0x7F, 0x08, dx, dy}); break;
            case STITCH:
                // The short form holds every step up to the writer's limit of 124, including 124
                // itself; only a longer step takes the long form, which reads back as a jump.
                if (dx >= -124 && dx <= 124 && dy >= -124 && dy <= 124) {
                    // A first byte of at most 124 (0x7C) stays below 0x7D, 0x7E and 0x7F, which
                    // the reader takes as escapes.
                    write_int_array_8(stream, {dx, dy});
                } else {
                    write_int_8(stream, 0x7D);
                    write_int_16le(stream, dx);
                    write_int_16le(stream, dy);
                }
                break;
            case TRIM: write_int_array_8(stream, {0x7F, 0x03, dx, dy}); break;
            case JUMP: write_int_array_8(stream, {0x7F, 0x01, dx, dy}); break;
            default: break;
        }
    }
    const std::size_t end_of_records = stream.tell();
    stream.seek(end_offset_at);
    write_int_32le(stream, static_cast<std::int64_t>(end_of_records - start));
    // Without this return the end mark would land right behind the patched field, over the first
    // records.
    stream.seek(end_of_records);

    // The reader takes two bytes as the end mark and two as its argument, then skips two more
    // before the colours, so these six bytes belong together.
    write_int_array_8(stream, {0x7F, 0x7F, 0x02, 0x14});
    write_int_array_8(stream, {0x00, 0x00});
    for (const ThreadPtr& t : pattern.threadlist) {
        // A null thread still fills its four bytes, so the colours after it keep their places.
        write_int_32be(stream, t ? (t->color() & 0xFFFFFF) : 0);
    }
    // Three threads get 18 zero entries; a list of 21 or more gets none and is written whole.
    for (std::size_t i = pattern.threadlist.size(); i < 21; ++i) write_int_32be(stream, 0);
    write_int_32be(stream, 0x00FFFFFF);
    write_int_array_8(stream, {0x00, 0x01});
}

}  // namespace

const WriterModule XxxWriter{
    .name = "XxxWriter",
    .write = &write_xxx_file,
    .MAX_JUMP_DISTANCE = 124,
    .MAX_STITCH_DISTANCE = 124,
    .FULL_JUMP = false,
    .ROUND = true,
};

}  // namespace tormelay
