/*
 * Decodes a PEC block into a name, threads, stitches and preview icons. read_pec drives the steps
 * in file order: the label and icon dimensions, the colour bytes through map_pec_colors, the
 * stitches, then the icons. The list of threads built from the colour bytes is kept until the end,
 * because the icons are paired with it by position. The stitch block's stored length, not the
 * place where decoding stopped, determines where the icons begin.
 */
#include "tormelay/formats/pec_reader.h"

#include <array>
#include <string>
#include <string_view>

#include "toolkit/text.h"
#include "tormelay/formats/emb_thread_pec.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace pec_reader {

namespace {

// Entry 0 of the chart is no thread; a file that names it gets a black thread without texts.
ThreadPtr chart_thread(const ThreadList& pec_set, std::uint8_t byte) {
    // The modulo wraps bytes beyond the chart back into it, so the index stays below
    // kPecChartSize.
    const ThreadPtr& t = pec_set[byte % kPecChartSize];
    return t ? t : std::make_shared<EmbThread>(0);
}

void add_value(EmbPattern& pattern, ThreadList& values, ThreadPtr thread) {
    // The copy for values must be taken first, as the move on the next line leaves the pointer
    // empty.
    values.push_back(thread);
    pattern.add_thread(std::move(thread));
}

}  // namespace

// Two's complement in seven bits: 63 stays 63, 64 becomes -64 and 127 becomes -1.
int signed7(int b) { return b > 63 ? b - 128 : b; }
int signed12(int b) {
    // The mask drops the long-form marker and the jump and trim bits, which sit above the twelve
    // value bits.
    b &= 0xFFF;
    return b > 2047 ? b - 4096 : b;
}

void process_pec_colors(std::span<const std::uint8_t> colour_bytes, EmbPattern& pattern, ThreadList& values) {
    const ThreadList pec_set = EmbThreadPec::get_thread_set();
    for (const std::uint8_t b : colour_bytes) add_value(pattern, values, chart_thread(pec_set, b));
}

void process_pec_table(std::span<const std::uint8_t> colour_bytes, EmbPattern& pattern, const ThreadList& chart,
                       ThreadList& values) {
    const ThreadList pec_set = EmbThreadPec::get_thread_set();
    // Each distinct index takes the next header thread in order of first appearance; once the
    // header's threads are used up, the PEC chart fills in.
    std::array<ThreadPtr, kPecChartSize> by_index{};
    // With header threads A and B, colour bytes 1, 2, 1, 3 give 1 to A and 2 to B, reuse A for the
    // repeat, and take 3 from the PEC chart.
    std::size_t next = 0;
    for (const std::uint8_t b : colour_bytes) {
        const std::size_t index = b % kPecChartSize;
        if (by_index[index]) continue;
        if (next < chart.size()) {
            const ThreadPtr& t = chart[next++];
            by_index[index] = t ? t : std::make_shared<EmbThread>(0);
        } else {
            by_index[index] = chart_thread(pec_set, b);
        }
    }
    // A second pass adds one thread per colour byte, repeats included, so values keeps the
    // position of each colour block. The first pass left no used index empty.
    for (const std::uint8_t b : colour_bytes) add_value(pattern, values, by_index[b % kPecChartSize]);
}

void map_pec_colors(std::span<const std::uint8_t> colour_bytes, EmbPattern& pattern, const ThreadList* chart,
                    ThreadList& values) {
    if (chart == nullptr || chart->empty()) {
        process_pec_colors(colour_bytes, pattern, values);
    } else if (chart->size() >= colour_bytes.size()) {
        // With enough header threads the colour bytes are ignored: the threads are taken in their
        // own order, including surplus ones.
        for (const ThreadPtr& t : *chart) add_value(pattern, values, t ? t : std::make_shared<EmbThread>(0));
    } else {
        process_pec_table(colour_bytes, pattern, *chart, values);
    }
}

// Each coordinate takes one byte, or two when its first byte has FLAG_LONG set. Bytes 05 7E stitch
// by (5, -2); bytes 90 0A 05 jump by (10, 5), since 90 carries both the long and the jump flag.
// Data that ends inside a record drops that record.
void read_pec_stitches(ReadCursor& stream, EmbPattern& pattern) {
    for (;;) {
        const auto b1o = read_int_8(stream);
        const auto b2o = read_int_8(stream);
        if (!b1o || !b2o) break;
        const int b1 = static_cast<int>(*b1o);
        int b2 = static_cast<int>(*b2o);
        // This code and the colour change must be recognised before the flag test, because FF and
        // FE also have FLAG_LONG set.
        if (b1 == 0xFF && b2 == 0x00) break;
        if (b1 == 0xFE && b2 == 0xB0) {
            stream.skip(1);  // the toggle byte
            pattern.color_change();
            continue;
        }
        bool jump = false;
        bool trim = false;
        int x = 0;
        int y = 0;
        if (b1 & FLAG_LONG) {
            trim = (b1 & TRIM_CODE) != 0;
            jump = (b1 & JUMP_CODE) != 0;
            x = signed12(b1 * 256 + b2);
            const auto next = read_int_8(stream);
            if (!next) break;
            // The old b2 was the low half of x, so y starts with the byte just read.
            b2 = static_cast<int>(*next);
        } else {
            x = signed7(b1);
        }
        if (b2 & FLAG_LONG) {
            if (b2 & TRIM_CODE) trim = true;
            if (b2 & JUMP_CODE) jump = true;
            const auto b3 = read_int_8(stream);
            if (!b3) break;
            y = signed12(b2 * 256 + static_cast<int>(*b3));
        } else {
            y = signed7(b2);
        }
        // Flags on either coordinate count for the whole step, and a jump takes precedence: with
        // both flags set no trim is recorded.
        if (jump) {
            pattern.move(x, y);
        } else if (trim) {
            pattern.trim();
            pattern.move(x, y);
        } else {
            pattern.stitch(x, y);
        }
    }
    pattern.end();
}

void read_pec_graphics(ReadCursor& stream, EmbPattern& pattern, std::size_t size, int stride, std::size_t count,
                       const ThreadList& values) {
    for (std::size_t i = 0; i < count; ++i) {
        // Each icon consumes what it reads, so icons together never hold more than the file.
        const auto bytes = stream.read(size);
        PecGraphic g{Bytes(bytes.begin(), bytes.end()), stride, nullptr};
        // Icon 0 shows the whole design and keeps a null thread, as does an icon beyond the end of
        // values.
        if (i > 0 && i - 1 < values.size()) g.thread = values[i - 1];
        pattern.metadata("pec_graphic_" + std::to_string(i), Value(std::move(g)));
    }
}

void read_pec(ReadCursor& stream, EmbPattern& pattern, const ThreadList* pes_chart) {
    stream.skip(3);  // "LA:"
    const auto label = stream.read_exact(16, "PEC label");
    const std::string_view label_text(reinterpret_cast<const char*>(label.data()), label.size());
    if (toolkit::valid_utf8(label_text)) pattern.metadata("Name", machine::strip_text(label_text));
    stream.skip(15);
    const int stride = static_cast<int>(need(read_int_8(stream), "PEC icon stride"));
    const int icon_height = static_cast<int>(need(read_int_8(stream), "PEC icon height"));
    stream.skip(12);
    const std::uint32_t color_changes = need(read_int_8(stream), "PEC colour count");
    const auto colour_bytes = stream.read_exact(color_changes + 1, "PEC colour list");
    ThreadList values;
    values.reserve(colour_bytes.size());
    map_pec_colors(colour_bytes, pattern, pes_chart, values);
    // The skip shrinks as the colour list grows, so the length field lies 514 bytes into the block
    // for every colour count. The count is one byte, so the subtraction cannot go below 209.
    stream.skip(464 - color_changes);
    const std::uint32_t length = need(read_int_24le(stream), "PEC stitch block length");
    // The length counts from two bytes before its own field, and five of those bytes are already
    // consumed. The value is unsigned, so lengths below 5 step backwards instead of wrapping
    // around: a length of 3 gives a position two bytes back.
    const std::size_t block_end = length >= 5 ? stream.tell() + (length - 5) : stream.tell() - (5 - length);
    stream.skip(15);
    read_pec_stitches(stream, pattern);
    // Decoding can stop before or after the stored end, so the icons' position is set explicitly.
    stream.seek(block_end);
    // There is one icon for the whole design and one for each of the color_changes + 1 colours.
    read_pec_graphics(stream, pattern, static_cast<std::size_t>(stride) * static_cast<std::size_t>(icon_height), stride,
                      color_changes + 2, values);
}

}  // namespace pec_reader

namespace {

void read_pec_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.skip(8);  // "#PEC0001", not checked
    pec_reader::read_pec(stream, pattern);
    // This runs last, when the threads and the colour changes are both in the pattern.
    pattern.interpolate_duplicate_color_as_stop();
}

}  // namespace

const ReaderModule PecReader{
    .name = "PecReader",
    .read = &read_pec_file,
};

}  // namespace tormelay
