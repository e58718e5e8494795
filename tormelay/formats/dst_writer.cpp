#include "tormelay/formats/dst_writer.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tormelay/emb_functions.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

using machine::padded_number;

// Bit masks of one axis in b0 (weights 1 and 9), b1 (3 and 27) and b2 (81), per sign.
struct AxisBits {
    std::uint8_t plus[5];  // weights 81, 27, 9, 3, 1
    std::uint8_t minus[5];
};
// Byte index of each weight in the same order: 81 in b2, 27 in b1, 9 in b0, 3 in b1, 1 in b0.
constexpr int kByteOf[5] = {2, 1, 0, 1, 0};
constexpr int kWeight[5] = {81, 27, 9, 3, 1};
constexpr int kThreshold[5] = {40, 13, 4, 1, 0};
constexpr AxisBits kX{{0x04, 0x04, 0x04, 0x01, 0x01}, {0x08, 0x08, 0x08, 0x02, 0x02}};
constexpr AxisBits kY{{0x20, 0x20, 0x20, 0x80, 0x80}, {0x10, 0x10, 0x10, 0x40, 0x40}};

constexpr std::int64_t encode_axis(std::int64_t value, const AxisBits& bits, std::array<std::uint8_t, 3>& out) {
    for (int i = 0; i < 5; ++i) {
        if (value > kThreshold[i]) {
            out[kByteOf[i]] |= bits.plus[i];
            value -= kWeight[i];
        } else if (value < -kThreshold[i]) {
            out[kByteOf[i]] |= bits.minus[i];
            value += kWeight[i];
        }
    }
    return value;
}

// The bits of every value one axis can take (-121 to 121), worked out once by encode_axis, so a
// record costs two table loads instead of ten comparisons.
constexpr std::int64_t kAxisReach = 121;
struct AxisTable {
    std::array<std::array<std::uint8_t, 3>, 2 * kAxisReach + 1> bits{};
    constexpr explicit AxisTable(const AxisBits& axis) {
        for (std::int64_t v = -kAxisReach; v <= kAxisReach; ++v) {
            std::array<std::uint8_t, 3> b{0, 0, 0};
            encode_axis(v, axis, b);
            bits[static_cast<std::size_t>(v + kAxisReach)] = b;
        }
    }
};
constexpr AxisTable kXTable(kX);
constexpr AxisTable kYTable(kY);

void line(std::string& out, std::string_view text) {
    out += text;
    out += '\r';
}

std::string thread_line(const EmbThread& t) {
    std::string s = "TC:" + t.hex_color() + ",";
    s += machine::header_safe(t.description.value_or(""));
    s += ",";
    s += machine::header_safe(t.catalog_number.value_or(""));
    return s;
}

// encode_record itself, defined where the record loop can take it in.
inline std::array<std::uint8_t, 3> encode(std::int64_t x, std::int64_t y, Word command) {
    y = -y;
    std::array<std::uint8_t, 3> out{0, 0, 0};
    if (command == JUMP || command == SEQUIN_EJECT) out[2] |= 0x80;
    if (command == STITCH || command == JUMP || command == SEQUIN_EJECT) {
        out[2] |= 0x03;
        if (x < -kAxisReach || x > kAxisReach) {
            throw std::invalid_argument("The dx value given to the writer exceeds maximum allowed.");
        }
        if (y < -kAxisReach || y > kAxisReach) {
            throw std::invalid_argument("The dy value given to the writer exceeds maximum allowed.");
        }
        const auto& bx = kXTable.bits[static_cast<std::size_t>(x + kAxisReach)];
        const auto& by = kYTable.bits[static_cast<std::size_t>(y + kAxisReach)];
        for (int i = 0; i < 3; ++i) out[i] |= static_cast<std::uint8_t>(bx[i] | by[i]);
        return out;
    }
    switch (command) {
        case COLOR_CHANGE:
        case STOP: out[2] = 0xC3; break;
        case END: out[2] = 0xF3; break;
        case SEQUIN_MODE: out[2] = 0x43; break;
        default: break;
    }
    return out;
}

void write_trim(ByteSink& out, int trim_at) {
    auto jump = [&out](std::int64_t d) {
        const auto rec = encode(d, d, JUMP);
        out.put(rec[0], rec[1], rec[2]);
    };
    jump(2);
    std::int64_t d = -4;
    for (int i = 0; i < trim_at - 2; ++i) {
        jump(d);
        d = -d;
    }
    jump(d / 2);
}

void write_dst_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    bool extended = false;
    if (const Value* v = settings.find("extended header")) extended = v->truthy();
    if (const Value* v = settings.find("version")) {
        if (v->is_string() && v->as_string() == "extended") extended = true;
    }
    const int trim_at = machine::bounded_count(settings, "trim_at", 3, 2, 255);

    stream.reserve(DSTHEADERSIZE + pattern.stitches.size() * 3);
    dst_write_header(pattern, stream, extended);

    machine::StepWalker walker;
    ByteSink out(stream);
    for (const Record& r : pattern.stitches) {
        const auto step = walker.next(r);
        const Word command = r.command & COMMAND_MASK;
        if (command == TRIM) {
            write_trim(out, trim_at);
            continue;
        }
        const auto rec = encode(step.dx, step.dy, command);
        out.put(rec[0], rec[1], rec[2]);
    }
    out.flush();
}

}  // namespace

std::array<std::uint8_t, 3> encode_record(std::int64_t x, std::int64_t y, Word command) {
    return encode(x, y, command);
}

void dst_write_header(const EmbPattern& pattern, ByteWriter& stream, bool extended) {
    // Every standard field has a fixed width (values that would not fit are cut or saturated),
    // so the standard part always takes the same 124 bytes; the extended lines use what is left
    // of the 512 bytes before the closing 0x1A, and a line that no longer fits is left out.
    const auto b = machine::finite_bounds(pattern);
    const std::string name = machine::header_safe(machine::metadata_text(pattern, "name").value_or("Untitled"));
    std::int64_t color_changes = 0;
    for (const Record& r : pattern.stitches) {
        const Word c = r.command & COMMAND_MASK;
        if (c == COLOR_CHANGE || c == STOP) ++color_changes;
    }
    std::int64_t ax = 0;
    std::int64_t ay = 0;
    if (!pattern.stitches.empty()) {
        ax = machine::whole(pattern.stitches.back().x);
        ay = -machine::whole(pattern.stitches.back().y);
    }
    const auto magnitude = [](double v) {
        const std::int64_t w = machine::whole(v);
        return w < 0 ? -w : w;
    };

    std::string h;
    h.reserve(DSTHEADERSIZE);
    line(h, "LA:" + machine::fixed_field(name, 16));
    line(h, "ST:" + padded_number(static_cast<std::int64_t>(pattern.stitches.size()), 7));
    line(h, "CO:" + padded_number(color_changes, 3));
    line(h, "+X:" + padded_number(magnitude(b[2]), 5));
    line(h, "-X:" + padded_number(magnitude(b[0]), 5));
    line(h, "+Y:" + padded_number(magnitude(b[3]), 5));
    line(h, "-Y:" + padded_number(magnitude(b[1]), 5));
    line(h, "AX:" + machine::signed_field(ax));
    line(h, "AY:" + machine::signed_field(ay));
    line(h, "MX:+" + padded_number(0, 5));
    line(h, "MY:+" + padded_number(0, 5));
    line(h, "PD:******");

    if (extended) {
        constexpr std::size_t limit = DSTHEADERSIZE - 1;  // room for the 0x1A
        // A free-text line is cut to the room left; a thread line is written whole or not at all,
        // and once one does not fit no later one is written, so the lines keep the thread order.
        const auto text_line = [&h](std::string_view key, std::string_view text) {
            if (h.size() + key.size() + 1 >= limit) return;
            const std::size_t room = limit - h.size() - key.size() - 1;
            std::string l(key);
            l += machine::utf8_prefix(machine::header_safe(text), room);
            line(h, l);
        };
        if (auto author = machine::metadata_text(pattern, "author")) text_line("AU:", *author);
        if (auto copyright = machine::metadata_text(pattern, "copyright")) text_line("CP:", *copyright);
        for (const ThreadPtr& t : pattern.threadlist) {
            if (!t) continue;
            const std::string l = thread_line(*t);
            if (h.size() + l.size() + 1 > limit) break;
            line(h, l);
        }
    }
    h += '\x1a';
    h.resize(DSTHEADERSIZE, ' ');
    stream.write(h);
}

const WriterModule DstWriter{
    .name = "DstWriter",
    .write = &write_dst_file,
    .MAX_JUMP_DISTANCE = 121,
    .MAX_STITCH_DISTANCE = 121,
    .FULL_JUMP = false,
    .ROUND = true,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_UTILIZE,
};

}  // namespace tormelay
