#include "tormelay/formats/u01_writer.h"

#include "tormelay/emb_functions.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

constexpr std::int64_t kFastCode = 2;
constexpr std::int64_t kSlowCode = 4;

// Speed changes wait for the next stitch or jump and ride on its code. Two pending changes
// cannot share one record (their codes add up to the trim code), and a code on a record
// without movement reads back as the speed change alone; in those cases a change is written
// as a record of its own without movement, which reads back as just that change.
class PendingSpeeds {
public:
    void add(std::int64_t code) {
        if (code == first_) return;
        if (code == second_) {
            second_ = first_;
            first_ = code;
            return;
        }
        if (first_ != 0) second_ = first_;
        first_ = code;  // the latest change
    }
    // Writes what cannot ride on the record; returns the code that does.
    std::int64_t flush(ByteWriter& stream, bool moves) {
        std::int64_t riding = 0;
        if (second_ != 0) write_alone(stream, second_);
        if (first_ != 0) {
            if (moves) {
                riding = first_;
            } else {
                write_alone(stream, first_);
            }
        }
        first_ = second_ = 0;
        return riding;
    }

private:
    static void write_alone(ByteWriter& stream, std::int64_t code) {
        write_int_array_8(stream, {0x80 | 0x40 | 0x20 | code, 0, 0});
    }
    std::int64_t first_ = 0;   // the latest pending change
    std::int64_t second_ = 0;  // an earlier one of the other kind
};

void write_u01_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    const std::size_t start = stream.tell();
    stream.reserve(start + 256 + pattern.stitches.size() * 3 + 3);
    for (int i = 0; i < 128; ++i) stream.put('0');
    if (pattern.stitches.empty()) return;

    const auto b = machine::finite_bounds(pattern);
    const Record& last = pattern.stitches.back();
    write_int_16le(stream, machine::int16_field(b[0]));
    write_int_16le(stream, machine::int16_field(-b[3]));
    write_int_16le(stream, machine::int16_field(b[2]));
    write_int_16le(stream, machine::int16_field(-b[1]));
    write_int_32le(stream, 0);
    write_int_32le(stream, static_cast<std::int64_t>(pattern.stitches.size()) + 1);
    write_int_16le(stream, machine::int16_field(last.x));
    write_int_16le(stream, machine::int16_field(-last.y));
    while (stream.tell() < start + 256) stream.put(0);

    machine::StepWalker walker;
    PendingSpeeds speeds;
    for (const Record& r : pattern.stitches) {
        const auto step = walker.next(r);
        const std::int64_t dx = step.dx;
        const std::int64_t dy = step.dy;
        const Word command = r.command & COMMAND_MASK;
        if (command == SLOW) {
            speeds.add(kSlowCode);
            continue;
        }
        if (command == FAST) {
            speeds.add(kFastCode);
            continue;
        }
        if (command == END) break;
        std::int64_t control = 0x80;
        if (dy >= 0) control |= 0x40;
        if (dx <= 0) control |= 0x20;
        const bool moves = dx != 0 || dy != 0;
        switch (command) {
            case STITCH: control |= speeds.flush(stream, moves); break;
            case JUMP: control |= speeds.flush(stream, moves) | 1; break;
            case STOP: control |= 8; break;
            case TRIM: control |= 7; break;
            case NEEDLE_SET: {
                std::int64_t needle = decode_embroidery_command(r.command).needle.value_or(0);
                if (needle >= 15) needle = (needle % 15) + 1;
                control |= 8 + needle;
                break;
            }
            default: continue;
        }
        write_int_array_8(stream, {control, dy < 0 ? -dy : dy, dx < 0 ? -dx : dx});
    }
    write_int_array_8(stream, {0xF8, 0x00, 0x00});
}

}  // namespace

const WriterModule U01Writer{
    .name = "U01Writer",
    .write = &write_u01_file,
    .MAX_JUMP_DISTANCE = 127,
    .MAX_STITCH_DISTANCE = 127,
    .FULL_JUMP = false,
    .WRITES_SPEEDS = true,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_JUMP,
    .THREAD_CHANGE_COMMAND = NEEDLE_SET,
};

}  // namespace tormelay
