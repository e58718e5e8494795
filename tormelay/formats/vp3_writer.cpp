#include "tormelay/formats/vp3_writer.h"

#include <cstdint>
#include <limits>
#include <string>

#include "tormelay/exceptions.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace vp3_writer {

namespace {

constexpr std::uint8_t kFileTag = 0x02;
constexpr std::uint8_t kDesignTag = 0x03;
constexpr std::uint8_t kColorTag = 0x05;
constexpr std::uint8_t kStitchesTag = 0x01;
// The 16-bit colour block count of the design block bounds the blocks a file can hold.
constexpr std::size_t kMaxColorBlocks = 0xFFFF;

// Header positions and extents are signed 32-bit fields; a value beyond them is kept at the
// limit instead of wrapping round to the opposite side.
std::int64_t field32(std::int64_t v) {
    return machine::clamp_field(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}
// The whole part of v, then times the factor: the form of the design and colour block fields.
std::int64_t whole_times(double v, std::int64_t factor) { return field32(machine::whole(v) * factor); }

// Opens a block: its three-byte tag and a length of 0 that vp3_patch_byte_offset fills in once
// the block is complete. Gives the position of the length field.
std::size_t begin_block(ByteWriter& stream, std::uint8_t tag) {
    write_int_array_8(stream, {0x00, tag, 0x00});
    const std::size_t at = stream.tell();
    write_int_32be(stream, 0);
    return at;
}

// Writes the length of the block whose length field is at `offset`: the bytes from after the
// field up to the current position.
void vp3_patch_byte_offset(ByteWriter& stream, std::size_t offset) {
    const std::size_t end = stream.tell();
    stream.seek(offset);
    write_int_32be(stream, static_cast<std::int64_t>(end - offset - 4));
    stream.seek(end);
}

void vp3_write_thread(ByteWriter& stream, const EmbThread& thread) {
    write_int_array_8(stream, {0x01, 0x00});  // one colour, no transition
    write_int_24be(stream, thread.color() & 0xFFFFFF);
    write_int_array_8(stream, {0x00, 0x00, 0x00, 0x05, 0x28});  // parts, colour length, type, weight
    vp3_write_string_8(stream, thread.catalog_number.value_or(""));
    vp3_write_string_8(stream, thread.description ? *thread.description : thread.hex_color());
    vp3_write_string_8(stream, thread.brand.value_or(""));
}

// The records of one block as steps from the running position (x, y), which starts where the
// colour block's header places the block. Only stitches are written and move the running
// position: a jump is carried by the next stitch, and a record that writes nothing must not
// move it either, or every later stitch of the block would be read back shifted.
void write_stitches_block(ByteWriter& stream, std::span<const Record> records, double x, double y) {
    const std::size_t at = begin_block(stream, kStitchesTag);
    write_int_array_8(stream, {0x0A, 0xF6, 0x00});
    ByteSink out(stream);
    for (const Record& r : records) {
        const Word command = r.command & COMMAND_MASK;
        if (command == END) {
            out.put(0x80, 0x03);
            break;
        }
        if (command == TRIM) {
            out.put(0x80, 0x03);
            continue;
        }
        if (command != STITCH) continue;
        // A long stitch holds 16 bits a side. A step beyond that (only an unencoded design can
        // ask for one) is cut to the limit; the running position then stays where the file
        // puts it, and the next stitch makes up the rest.
        const std::int64_t dx = machine::clamp_field(machine::StepWalker::rounded_whole(r.x - x), -32767, 32767);
        const std::int64_t dy = machine::clamp_field(machine::StepWalker::rounded_whole(r.y - y), -32767, 32767);
        x += static_cast<double>(dx);
        y += static_cast<double>(dy);
        if (dx >= -127 && dx <= 127 && dy >= -127 && dy <= 127 && (r.command & 0xFF00) == 0) {
            out.put(static_cast<std::uint8_t>(dx & 0xFF), static_cast<std::uint8_t>(dy & 0xFF));
        } else {
            out.put(0x80, 0x01);
            out.put(static_cast<std::uint8_t>((dx >> 8) & 0xFF), static_cast<std::uint8_t>(dx & 0xFF));
            out.put(static_cast<std::uint8_t>((dy >> 8) & 0xFF), static_cast<std::uint8_t>(dy & 0xFF));
            out.put(0x80, 0x02);
        }
    }
    out.flush();
    vp3_patch_byte_offset(stream, at);
}

struct Frame {
    double max_x = 0;
    double max_y = 0;
    double width = 0;
    double height = 0;
    double center_x = 0;
    double center_y = 0;
};

void write_vp3_colorblock(ByteWriter& stream, const RecordBlock& block, bool first_block, const Frame& frame,
                          std::int64_t center_x_field, std::int64_t center_y_field) {
    const std::size_t at = begin_block(stream, kColorTag);
    const auto& records = block.stitches;
    double first_x = 0;
    double first_y = 0;
    if (!first_block && !records.empty()) {
        first_x = records.front().x;
        first_y = records.front().y;
    }
    const std::int64_t start_x = whole_times(first_x - frame.center_x, 100);
    const std::int64_t start_y = whole_times(-(first_y - frame.center_y), 100);
    write_int_32be(stream, start_x);
    write_int_32be(stream, start_y);
    static const EmbThread kBlack;
    vp3_write_thread(stream, block.thread ? *block.thread : kBlack);

    double last_x = 0;
    double last_y = 0;
    if (!records.empty()) {
        last_x = records.back().x;
        last_y = records.back().y;
    }
    write_int_32be(stream, whole_times(last_x - first_x, 100));
    write_int_32be(stream, whole_times(-(last_y - first_y), 100));

    // The stitches start where a reader places the block: the header's start plus the design's
    // centre, both in whole units (for the first block that is the origin).
    const double running_x = static_cast<double>(start_x + center_x_field) / 100.0;
    const double running_y = -static_cast<double>(start_y + center_y_field) / 100.0;
    write_stitches_block(stream, records, running_x, running_y);
    stream.put(0x00);
    vp3_patch_byte_offset(stream, at);
}

void write_design_block(ByteWriter& stream, const std::vector<RecordBlock>& blocks, const Frame& frame) {
    const std::size_t at = begin_block(stream, kDesignTag);
    const std::int64_t center_x_field = whole_times(frame.center_x, 100);
    const std::int64_t center_y_field = whole_times(frame.center_y, -100);
    write_int_32be(stream, center_x_field);
    write_int_32be(stream, center_y_field);
    write_int_array_8(stream, {0x00, 0x00, 0x00});
    write_int_32be(stream, whole_times(frame.width / 2, -100));
    write_int_32be(stream, whole_times(frame.width / 2, 100));
    write_int_32be(stream, whole_times(frame.height / 2, -100));
    write_int_32be(stream, whole_times(frame.height / 2, 100));
    write_int_32be(stream, whole_times(frame.width, 100));
    write_int_32be(stream, whole_times(frame.height, 100));
    vp3_write_string_16(stream, "");
    stream.write("dd");
    for (const std::int64_t v : {4096, 0, 0, 4096}) write_int_32be(stream, v);
    stream.write("xxPP");
    write_int_array_8(stream, {0x01, 0x00});
    vp3_write_string_16(stream, PRODUCER);
    write_int_16be(stream, static_cast<std::int64_t>(blocks.size()));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        write_vp3_colorblock(stream, blocks[i], i == 0, frame, center_x_field, center_y_field);
    }
    vp3_patch_byte_offset(stream, at);
}

void write_file(const EmbPattern& pattern, ByteWriter& stream) {
    const std::vector<RecordBlock> blocks = get_as_colorblocks(pattern);
    if (blocks.size() > kMaxColorBlocks) throw TooManyColorChangesError(blocks.size() - 1, kMaxColorBlocks - 1);

    const auto b = machine::finite_bounds(pattern);
    Frame frame;
    frame.max_x = b[2];
    frame.max_y = b[3];
    frame.width = b[2] - b[0];
    frame.height = b[3] - b[1];
    frame.center_x = frame.max_x - frame.width / 2;
    frame.center_y = frame.max_y - frame.height / 2;

    std::size_t records = 0;
    for (const Record& r : pattern.stitches) records += (r.command & COMMAND_MASK) != END;

    stream.reserve(stream.tell() + 256 + blocks.size() * 64 + pattern.stitches.size() * 2);
    stream.write(std::string_view("%vsm%\0", 6));
    vp3_write_string_16(stream, PRODUCER);
    const std::size_t at = begin_block(stream, kFileTag);
    vp3_write_string_16(stream, "");
    // The extents take the whole part after scaling, unlike the design block's fields.
    write_int_32be(stream, field32(machine::whole(b[2] * 100)));
    write_int_32be(stream, field32(machine::whole(b[1] * -100)));
    write_int_32be(stream, field32(machine::whole(b[0] * 100)));
    write_int_32be(stream, field32(machine::whole(b[3] * -100)));
    write_int_32be(stream, machine::clamp_field(static_cast<std::int64_t>(records), 0, 0xFFFFFFFF));
    write_int_array_8(stream, {0x00, static_cast<std::int64_t>(blocks.size() & 0xFF), 12, 0x00});
    write_int_8(stream, 1);  // one design
    write_design_block(stream, blocks, frame);
    vp3_patch_byte_offset(stream, at);
}

void write_vp3_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    pattern.fix_color_count();
    write_file(pattern, stream);
}

// UTF-8 text cut at a character boundary so that its encoded form, at most `growth` times as
// many bytes, still fits a 16-bit count.
std::string_view counted(std::string_view text, std::size_t growth) {
    return machine::utf8_prefix(text, 0xFFFF / growth);
}

}  // namespace

std::vector<RecordBlock> get_as_colorblocks(const EmbPattern& pattern) {
    std::vector<RecordBlock> out;
    const std::vector<Record>& records = pattern.stitches;
    std::size_t thread = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if ((records[i].command & COMMAND_MASK) != COLOR_CHANGE) continue;
        out.push_back(
            {std::span<const Record>(records.data() + start, i - start), pattern.get_thread_or_filler(thread++)});
        start = i;
    }
    out.push_back({std::span<const Record>(records.data() + start, records.size() - start),
                   pattern.get_thread_or_filler(thread)});
    return out;
}

void vp3_write_string_16(ByteWriter& stream, std::string_view text) {
    const std::string valid = machine::valid_utf8_only(text);
    // UTF-16 takes at most twice the bytes of UTF-8.
    ByteWriter encoded;
    write_string(encoded, counted(valid, 2), "utf-16be");
    write_int_16be(stream, static_cast<std::int64_t>(encoded.bytes().size()));
    stream.write(encoded.bytes());
}

void vp3_write_string_8(ByteWriter& stream, std::string_view text) {
    const std::string valid = machine::valid_utf8_only(text);
    const std::string_view cut = counted(valid, 1);
    write_int_16be(stream, static_cast<std::int64_t>(cut.size()));
    stream.write(cut);
}

}  // namespace vp3_writer

const WriterModule Vp3Writer{
    .name = "Vp3Writer",
    .write = &vp3_writer::write_vp3_file,
    .MAX_JUMP_DISTANCE = 3200,
    .MAX_STITCH_DISTANCE = 255,
    .FULL_JUMP = false,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_JUMP,
};

}  // namespace tormelay
