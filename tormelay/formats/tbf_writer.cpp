/*
 * Writes a pattern as a header of fixed offsets followed by three-byte records, and can write a
 * companion layout of needle settings to a second file. Both take their needles from the same scan
 * of the NEEDLE_SET records, so the n-th table entry belongs to the n-th 0x81 record. When the
 * "ct0" setting is present the companion is written first, and a failure there stops the export
 * before the main stream gets a byte. Padding only fills forward, so a field must end before the
 * next offset.
 */
#include "tormelay/formats/tbf_writer.h"

#include <vector>

#include "tormelay/atomic_file.h"
#include "tormelay/emb_functions.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

using machine::padded_number;

constexpr std::size_t kNeedleTableSize = 256;
constexpr std::size_t kMaxThreads = 72;      // 526 + 5 x 72 = 886
// Each needle takes two bytes after the six of NS1:11 at 264: 264 + 6 + 2 x 255 = 780, while 256
// needles would reach 782 and push the CR off 781.
constexpr std::size_t kCt0MaxNeedles = 255;  // what the NS1 and NS2 areas hold

// Fills with blanks up to `offset` (relative to the start of the file).
void pad_to(ByteWriter& s, std::size_t start, std::size_t offset) {
    while (s.tell() < start + offset) s.put(' ');
}

void text(ByteWriter& s, std::string_view t) { s.write(t); }
void text_line(ByteWriter& s, std::string_view t) {
    s.write(t);
    s.put('\r');
}

// The needle of every NEEDLE_SET record, in record order (0 where a record names none).
std::vector<int> needle_selections(const EmbPattern& pattern) {
    std::vector<int> needles;
    for (const Record& r : pattern.stitches) {
        if ((r.command & COMMAND_MASK) != NEEDLE_SET) continue;
        needles.push_back(decode_embroidery_command(r.command).needle.value_or(0));
    }
    return needles;
}

// Written whole or not at all, as every file the package writes.
void write_ct0_file(const std::string& path, const ByteWriter& data) {
    if (path.empty()) throw IoError("The CT0 file needs a file name.");
    write_file_atomically(path, data.bytes());
}

void write_tbf_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    if (const Value* ct0 = settings.find("ct0")) {
        if (!ct0->is_string()) throw IoError("The CT0 file needs a file name.");
        write_ct0(pattern, ct0->as_string());
    }

    const std::size_t start = stream.tell();
    const std::vector<int> needles = needle_selections(pattern);
    const auto b = machine::finite_bounds(pattern);
    const auto magnitude = [](double v) {
        const std::int64_t w = machine::whole(v);
        return w < 0 ? -w : w;
    };
    std::int64_t ax = 0;
    std::int64_t ay = 0;
    if (!pattern.stitches.empty()) {
        ax = machine::whole(pattern.stitches.back().x);
        ay = -machine::whole(pattern.stitches.back().y);
    }
    stream.reserve(start + 1536 + pattern.stitches.size() * 3 + 1);

    // Every field keeps its width (texts cut at a character boundary, numbers saturated), so the
    // fixed offsets of the layout always hold.
    text(stream, "3.00");
    pad_to(stream, start, 128);
    // LA: fills 128 to 130, so the 16 bytes of the name start at 131, where the TBF reader looks
    // for them.
    const std::string name = machine::header_safe(machine::metadata_text(pattern, "name").value_or("Untitled"));
    text_line(stream, "LA:" + machine::fixed_field(name, 16));
    text_line(stream, "ST:" + padded_number(static_cast<std::int64_t>(pattern.stitches.size()), 7));
    text_line(stream, "CO:" + padded_number(static_cast<std::int64_t>(needles.size()), 3));
    // The label carries the sign and the digits the size: a left edge of -120 goes out under -X as
    // 120.
    text_line(stream, "+X:" + padded_number(magnitude(b[2]), 5));
    text_line(stream, "-X:" + padded_number(magnitude(b[0]), 5));
    text_line(stream, "+Y:" + padded_number(magnitude(b[3]), 5));
    text_line(stream, "-Y:" + padded_number(magnitude(b[1]), 5));
    text_line(stream, "AX:" + machine::signed_field(ax));
    text_line(stream, "AY:" + machine::signed_field(ay));
    const std::string tp = machine::header_safe(machine::metadata_text(pattern, "tp").value_or("EG/"));
    text_line(stream, "TP:" + machine::fixed_field(tp, 32));
    text_line(stream, "JC:3");
    text(stream, "DO:");
    // The table keeps its 256 bytes whatever the number of selections. Unused entries are 0, and
    // selections beyond it still get their 0x81 record below.
    for (std::size_t i = 0; i < kNeedleTableSize; ++i) {
        write_int_8(stream, i < needles.size() ? needles[i] : 0);
    }
    stream.put('\r');
    text(stream, "DA:");
    std::size_t written_threads = 0;
    // Colour 0xFF8000 becomes 45 FF 80 00 20, and a null thread counts as black. Threads past 72
    // are dropped, as they would run over the bytes at 886.
    for (const ThreadPtr& t : pattern.threadlist) {
        if (written_threads == kMaxThreads) break;
        const std::int64_t c = t ? t->color() : 0;
        write_int_array_8(stream, {0x45, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 0x20});
        ++written_threads;
    }
    // The blanks also end the colour table for the TBF reader, which goes on only while it meets
    // 0x45.
    pad_to(stream, start, 886);
    write_int_array_8(stream, {0x0D, 0x1A});
    pad_to(stream, start, 1536);

    machine::StepWalker walker;
    ByteSink out(stream);
    for (const Record& r : pattern.stitches) {
        const auto step = walker.next(r);
        const std::int64_t dx = step.dx;
        // y changes sign here and again on reading: a step of 5 is stored as -5, byte 0xFB.
        const std::int64_t dy = -step.dy;
        std::int64_t code = -1;
        switch (r.command & COMMAND_MASK) {
            case STITCH: code = 0x80; break;
            case NEEDLE_SET: code = 0x81; break;
            case TRIM: code = 0x86; break;
            case END: code = 0x8F; break;
            case JUMP:
                // A jump record without movement reads back as a trim; a jump that goes nowhere
                // does nothing on the machine, so it is left out rather than cutting the thread.
                if (dx == 0 && dy == 0) continue;
                code = 0x90;
                break;
            case STOP: code = 0x40; break;
            default: break;
        }
        if (code < 0) continue;
        out.put(static_cast<std::uint8_t>(dx & 0xFF), static_cast<std::uint8_t>(dy & 0xFF),
                static_cast<std::uint8_t>(code));
        // END closes the records even if the pattern goes on; the 0x1A after the loop is written
        // with or without it.
        if (code == 0x8F) break;
    }
    out.put(0x1A);
    out.flush();
}

}  // namespace

void write_ct0(const EmbPattern& pattern, ByteWriter& s) {
    const std::size_t start = s.tell();
    std::vector<int> needles = needle_selections(pattern);
    if (needles.size() > kCt0MaxNeedles) needles.resize(kCt0MaxNeedles);
    s.reserve(start + 1936);
    text(s, "TAJ-DGML-PULSE  1-1A 2060(550.0");
    s.put(0x81);
    text(s, "~400.0)S         2.00");
    pad_to(s, start, 96);
    for (const char* l : {"DC1:100", "DC2:100", "DC3:  0", "DC4:N", "DC5:S"}) text_line(s, l);
    pad_to(s, start, 264);
    text(s, "NS1:11");
    for (int n : needles) {
        // One byte per needle, counted from the character 0: needle 3 gives '3', and needle 12
        // gives '<' (60) rather than two digits, which keeps each entry two bytes wide.
        write_int_8(s, n + 48);
        s.put(0x31);
    }
    pad_to(s, start, 781);
    s.put('\r');
    for (const char* l : {"RP0:N", "RP1:  ", "RP2:  ", "RP3:      ", "RP4:      ", "RP5: ", "RP6: ", "RP7: "}) {
        text_line(s, l);
    }
    text(s, "ST1:");
    pad_to(s, start, 1076);
    for (const char* l :
         {"ST0:0", "AO1:0", "AO2:0", "AO3:0", "OF1:            ", "OF2:            ", "OF3:            "}) {
        text_line(s, l);
    }
    text(s, "NS2:");
    for (std::size_t i = 0; i < needles.size(); ++i) s.put(0x30);
    pad_to(s, start, 1411);
    s.put('\r');
    text(s, "NS3:");
    pad_to(s, start, 1912);
    write_int_array_8(s, {0x0D, 0x1A});
    pad_to(s, start, 1936);
}

void write_ct0(const EmbPattern& pattern, const std::string& file_name) {
    ByteWriter data;
    write_ct0(pattern, data);
    write_ct0_file(file_name, data);
}

// 127 is the limit of the signed byte that holds each side of a step. Thread changes must arrive
// as NEEDLE_SET, since COLOR_CHANGE has no code above and would leave no record.
const WriterModule TbfWriter{
    .name = "TbfWriter",
    .write = &write_tbf_file,
    .MAX_JUMP_DISTANCE = 127,
    .MAX_STITCH_DISTANCE = 127,
    .FULL_JUMP = false,
    .ROUND = true,
    .THREAD_CHANGE_COMMAND = NEEDLE_SET,
    .EXPLICIT_TRIM = true,
};

}  // namespace tormelay
