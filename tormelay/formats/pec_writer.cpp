#include "tormelay/formats/pec_writer.h"

#include <string>

#include "toolkit/number_text.h"
#include "tormelay/exceptions.h"
#include "tormelay/formats/emb_thread_pec.h"
#include "tormelay/formats/machine_common.h"
#include "tormelay/formats/pec_graphics.h"

namespace tormelay {

namespace pec_writer {

namespace {

void blanks(ByteWriter& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) s.put(0x20);
}

// The label keeps ASCII letters and digits only, so the machine's display shows it as written.
std::string label_name(const EmbPattern& pattern) {
    std::string name;
    if (const auto text = machine::metadata_text(pattern, "name")) {
        for (const char c : *text) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
        }
    }
    if (name.empty()) name = "Untitled";
    name.resize(std::min<std::size_t>(name.size(), 8));
    name.resize(16, ' ');
    return name;
}

// A design without records has no extents; it is drawn as an empty design at the origin.
std::array<double, 4> pattern_extents(const EmbPattern& pattern) { return machine::finite_bounds(pattern); }

}  // namespace

namespace {

// The value forms below, for the stream itself and for the record loop's sink alike.
template <class Out>
void put_value(Out& out, std::int64_t value, bool long_form = false, int flag = 0) {
    if (!long_form && value >= -63 && value <= 62) {
        out.put(static_cast<std::uint8_t>(value & MASK_07_BIT));
        return;
    }
    const std::int64_t word = (value & 0xFFF) | 0x8000 | (static_cast<std::int64_t>(flag) << 8);
    out.put(static_cast<std::uint8_t>((word >> 8) & 0xFF));
    out.put(static_cast<std::uint8_t>(word & 0xFF));
}

template <class Out>
void put_jump(Out& out, std::int64_t dx, std::int64_t dy, int flag) {
    put_value(out, dx, true, flag);
    put_value(out, dy, true, flag);
}

template <class Out>
void put_stitch(Out& out, std::int64_t dx, std::int64_t dy) {
    put_value(out, dx);
    put_value(out, dy);
}

}  // namespace

void write_value(ByteWriter& stream, std::int64_t value, bool long_form, int flag) {
    put_value(stream, value, long_form, flag);
}

void write_jump(ByteWriter& stream, std::int64_t dx, std::int64_t dy) { put_jump(stream, dx, dy, JUMP_CODE); }

void write_trimjump(ByteWriter& stream, std::int64_t dx, std::int64_t dy) { put_jump(stream, dx, dy, TRIM_CODE); }

void write_stitch(ByteWriter& stream, std::int64_t dx, std::int64_t dy) { put_stitch(stream, dx, dy); }

Bytes write_pec_header(const EmbPattern& pattern, ByteWriter& stream) {
    stream.write("LA:" + label_name(pattern) + "\r");
    blanks(stream, 12);
    stream.put(0xFF);
    stream.put(0x00);
    stream.put(static_cast<std::uint8_t>(pec_graphics::PEC_ICON_STRIDE));
    stream.put(static_cast<std::uint8_t>(pec_graphics::PEC_ICON_HEIGHT));

    Bytes color_bytes;
    const std::size_t threads = pattern.threadlist.size();
    if (threads == 0) {
        write_int_array_8(stream, {0x20, 0x20, 0x20, 0x20, 0x64, 0x20, 0x00, 0x20, 0x00, 0x20, 0x20, 0x20, 0xFF});
        blanks(stream, 463);
        return color_bytes;
    }
    blanks(stream, 12);
    const std::size_t color_changes = threads - 1;
    if (color_changes > 255) throw TooManyColorChangesError(color_changes, 255);
    ThreadList chart = EmbThreadPec::get_thread_set();
    const auto palette = build_unique_palette(chart, pattern.threadlist);
    color_bytes.reserve(threads + 1);
    color_bytes.push_back(static_cast<std::uint8_t>(color_changes));
    // Every thread claims an entry while the chart lasts; later ones share the nearest claimed
    // entry, so an index is always present once there is a thread.
    for (const auto& index : palette) color_bytes.push_back(static_cast<std::uint8_t>(index.value_or(0)));
    stream.write(color_bytes);
    blanks(stream, 463 - threads);
    return color_bytes;
}

void pec_encode(const EmbPattern& pattern, ByteWriter& stream) {
    machine::StepWalker walker;
    ByteSink out(stream);
    bool jumping = true;
    bool first = true;
    std::uint8_t toggle = 0x02;
    // The short form holds -63..62.
    auto fits_short = [](std::int64_t v) { return static_cast<std::uint64_t>(v + 63) <= 125; };
    for (const Record& r : pattern.stitches) {
        const auto [dx, dy] = walker.next(r);
        const Word command = r.command & COMMAND_MASK;
        if (command == STITCH && !jumping) {
            // Nearly every record: a stitch after a stitch, both steps in the short form.
            if (fits_short(dx) && fits_short(dy)) {
                out.put(static_cast<std::uint8_t>(dx & MASK_07_BIT), static_cast<std::uint8_t>(dy & MASK_07_BIT));
            } else {
                put_stitch(out, dx, dy);
            }
            first = false;
            continue;
        }
        switch (command) {
            case STITCH:
                if (dx != 0 && dy != 0) put_stitch(out, 0, 0);
                jumping = false;
                put_stitch(out, dx, dy);
                break;
            case JUMP:
                jumping = true;
                put_jump(out, dx, dy, first ? JUMP_CODE : TRIM_CODE);
                break;
            case COLOR_CHANGE:
                if (jumping) {
                    put_stitch(out, 0, 0);
                    jumping = false;
                }
                out.put(0xFE, 0xB0, toggle);
                toggle = toggle == 0x02 ? 0x01 : 0x02;
                break;
            case END:
                out.put(0xFF);
                out.flush();
                return;
            default: break;  // trims travel as the trim flag of the following jump
        }
        first = false;
    }
    // A pattern handed over without END still gets its end code, or the icons would be read
    // back as stitches.
    out.put(0xFF);
    out.flush();
}

void write_pec_block(const EmbPattern& pattern, ByteWriter& stream, const std::array<double, 4>& extents) {
    const std::size_t start = stream.tell();
    write_int_array_8(stream, {0x00, 0x00, 0x00, 0x00, 0x00, 0x31, 0xFF, 0xF0});
    write_int_16le(stream, machine::whole(toolkit::round_half_even(extents[2] - extents[0])));
    write_int_16le(stream, machine::whole(toolkit::round_half_even(extents[3] - extents[1])));
    write_int_16le(stream, 480);
    write_int_16le(stream, 432);
    write_jump(stream, machine::whole(toolkit::round_half_even(-extents[0])),
               machine::whole(toolkit::round_half_even(-extents[1])));
    pec_encode(pattern, stream);
    const std::size_t length = stream.tell() - start;
    stream.seek(start + 2);
    write_int_24le(stream, static_cast<std::int64_t>(length));
    stream.seek_end();
}

// Both kinds of icon hold the stitch records only: the first all of them, fitted with a margin
// of 4 pixels, and one per colour block (as get_as_colorblocks cuts them) its own, fitted with a
// margin of 5. One walk over the records draws them all.
void write_pec_graphics(const EmbPattern& pattern, ByteWriter& stream, const std::array<double, 4>& extents) {
    const Bytes blank = pec_graphics::get_blank();
    const auto whole = pec_graphics::IconFit::of(extents, blank.size(), pec_graphics::PEC_ICON_STRIDE, 4);
    const auto block = pec_graphics::IconFit::of(extents, blank.size(), pec_graphics::PEC_ICON_STRIDE, 5);
    Bytes icons = blank;  // the whole design, then the icon of each colour block
    std::size_t blocks = 0;
    bool open = false;  // whether the current colour block has a record yet
    auto open_block = [&] {
        if (icons.size() < (blocks + 2) * blank.size()) icons.insert(icons.end(), blank.begin(), blank.end());
        open = true;
    };
    auto close_block = [&] {
        ++blocks;
        open = false;
    };
    for (const Record& r : pattern.stitches) {
        switch (r.command & COMMAND_MASK) {
            case STITCH:
                if (!open) open_block();
                whole.mark(icons.data(), r.x, r.y);
                block.mark(icons.data() + (blocks + 1) * blank.size(), r.x, r.y);
                break;
            case COLOR_BREAK:
                if (open) close_block();
                break;
            case COLOR_CHANGE:
                // The change closes its block even as the block's only record.
                if (!open) open_block();
                close_block();
                break;
            case NEEDLE_SET:
                if (open) close_block();
                open_block();  // the needle set is the first record of the next block
                break;
            default:
                if (!open) open_block();
                break;
        }
    }
    if (open) close_block();
    icons.resize((blocks + 1) * blank.size());
    stream.write(icons);
}

std::size_t pec_size_bound(const EmbPattern& pattern, std::size_t colours) {
    return 512 + 20 + pattern.stitches.size() * 4 + pec_graphics::PEC_ICON_SIZE * (colours + 2);
}

ColorInfo write_pec(const EmbPattern& pattern, ByteWriter& stream, const ThreadList& colours,
                    const std::array<double, 4>& extents) {
    stream.reserve(stream.tell() + pec_size_bound(pattern, colours.size()));
    ColorInfo info;
    info.color_bytes = write_pec_header(pattern, stream);
    write_pec_block(pattern, stream, extents);
    write_pec_graphics(pattern, stream, extents);
    if (!pattern.threadlist.empty()) {
        info.thread_colors.reserve(colours.size());
        for (const ThreadPtr& t : colours) info.thread_colors.push_back(t ? t->color() : 0);
    }
    return info;
}

ColorInfo write_pec(EmbPattern& pattern, ByteWriter& stream, const ThreadList* threadlist) {
    if (threadlist == nullptr) pattern.fix_color_count();
    return write_pec(pattern, stream, threadlist != nullptr ? *threadlist : pattern.threadlist,
                     pattern_extents(pattern));
}

}  // namespace pec_writer

namespace {

void write_pec_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    pattern.fix_color_count();
    pattern.interpolate_stop_as_duplicate_color();
    stream.write("#PEC0001");
    pec_writer::write_pec(pattern, stream);
}

}  // namespace

const WriterModule PecWriter{
    .name = "PecWriter",
    .write = &write_pec_file,
    .MAX_JUMP_DISTANCE = 2047,
    .MAX_STITCH_DISTANCE = 2047,
    .FULL_JUMP = true,
    .ROUND = true,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_JUMP,
};

}  // namespace tormelay
