#include "tormelay/formats/sew_writer.h"

#include <stdexcept>
#include <string_view>

#include "tormelay/formats/janome_common.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

// The SEW index a thread names by its catalogue number: the number read as a whole decimal
// number, kept to its low 16 bits. A thread without one, or with one that is not a whole
// number (letters in it), stores 0.
std::int64_t color_entry(const ThreadPtr& thread) {
    if (!thread || !thread->catalog_number) return 0;
    std::string_view text = *thread->catalog_number;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = (value * 10 + static_cast<std::uint32_t>(c - '0')) & 0xFFFF;
    }
    if (negative) value = (0x10000 - value) & 0xFFFF;
    return value;
}

void write_sew_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    const std::size_t start = stream.tell();
    stream.reserve(start + sew_writer::HEADER_SIZE + pattern.stitches.size() * 2 + 2);
    stream.seek(start + sew_writer::HEADER_SIZE - 1);
    stream.put(0);  // the header's zero bytes, up to the records
    stream.seek(start);

    if (pattern.threadlist.size() > sew_writer::MAX_COLORS) {
        throw std::runtime_error("Cannot store more than 12 colors in SEW format");
    }
    write_int_16le(stream, static_cast<std::int64_t>(pattern.threadlist.size()));
    for (const ThreadPtr& t : pattern.threadlist) write_int_16le(stream, color_entry(t));

    // One count per colour block while there is room before the records; a count beyond 16 bits
    // stays at the largest the field holds instead of wrapping to a small number.
    stream.seek(start + sew_writer::STITCH_COUNT_OFFSET);
    for (const RecordBlock& block : pattern.get_as_colorblocks()) {
        if (stream.tell() + 2 > start + sew_writer::HEADER_SIZE) break;
        std::int64_t count = 0;
        for (const Record& r : block.stitches) {
            if ((r.command & COMMAND_MASK) != COLOR_CHANGE) ++count;
        }
        write_int_16le(stream, machine::clamp_field(count, 0, 0xFFFF));
    }

    stream.seek(start + sew_writer::HEADER_SIZE);
    machine::StepWalker walker;
    ByteSink out(stream);
    for (const Record& r : pattern.stitches) {
        const auto [dx, dy] = walker.next(r);
        const Word command = r.command & COMMAND_MASK;
        if (command == END) break;
        switch (command) {
            case STITCH: out.put(janome::step_byte(dx, 'x'), janome::step_byte(-dy, 'y')); break;
            case COLOR_CHANGE:
                out.put(janome::ESCAPE, janome::CONTROL_CHANGE);
                out.put(0x00, 0x00);
                break;
            case TRIM:
                out.put(janome::ESCAPE, janome::CONTROL_JUMP);
                out.put(0x00, 0x00);
                break;
            case JUMP:
                out.put(janome::ESCAPE, janome::CONTROL_JUMP);
                out.put(janome::step_byte(dx, 'x'), janome::step_byte(-dy, 'y'));
                break;
            default: break;  // a stop has no record of its own in this format
        }
    }
    out.put(janome::ESCAPE, janome::CONTROL_END);
    out.flush();
}

}  // namespace

const WriterModule SewWriter{
    .name = "SewWriter",
    .write = &write_sew_file,
    .MAX_JUMP_DISTANCE = 127,
    .MAX_STITCH_DISTANCE = 127,
};

}  // namespace tormelay
