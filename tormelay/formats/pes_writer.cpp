/*
 * Writes a pattern as a PES file in one of four layouts: version 1 or 6, each in full or
 * truncated. The settings pick the layout, the pattern's threads and stops are then adjusted, and
 * one writer per layout puts out signature, PEC offset, header and PEC block. The full layouts
 * place design sections between header and PEC block, with coordinates relative to the extents and
 * colours given as indices into a chart. Values known only later, the PEC offset and the segment
 * count, are first written as 0 and patched by seeking back, so the stream must be seekable.
 */
#include "tormelay/formats/pes_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "tormelay/formats/emb_thread_pec.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace pes_writer {

namespace {

void zeros(ByteWriter& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) s.put(0);
}

// The result is an index into the given chart, so it means something only to a file section that
// uses the same chart. Index 0 is used when the search finds nothing.
int color_code(const ThreadPtr& thread, const ThreadList& chart) {
    return find_nearest_color_index(thread->color(), chart).value_or(0);
}

std::int64_t coordinate(double v) { return machine::whole(v); }

constexpr std::size_t kMaxSegmentPoints = 0xFFFF;

// White space of any script around it allowed; the whole rest must be the number.
std::optional<double> parse_version_text(const std::string& text) {
    return toolkit::parse_number(machine::strip_text(text), {.words = true});
}

// `shown` is the version as it was asked for; empty when it has no text.
[[noreturn]] void unknown_version(std::string_view shown) {
    std::string text = "PES files are written in version 1, 6, 1t or 6t";
    if (!shown.empty()) text += ", not " + std::string(shown);
    throw SettingError(text);
}

// Room for the whole file at once: a point of the design sections takes 4 bytes and a record
// of the PEC block at most 4, besides the headers and one icon per colour.
void reserve_for_records(ByteWriter& stream, const EmbPattern& pattern) {
    stream.reserve(stream.tell() + 4 * pattern.stitches.size() + 4096 +
                   pec_writer::pec_size_bound(pattern, pattern.threadlist.size()) + 72 * pattern.threadlist.size());
}

// Call it exactly where the PEC block is to begin: the current position becomes the offset. The
// field lies behind the 8 signature bytes and counts from the start of the file, so with start 100
// and position 600 it writes 500 at position 108. The stream is left at its end, ready for the
// block.
void fill_offset(ByteWriter& stream, std::size_t start) {
    const std::size_t here = stream.tell();
    stream.seek(start + 8);
    write_int_32le(stream, static_cast<std::int64_t>(here - start));
    stream.seek_end();
}

}  // namespace

// Works out version and truncation, or throws SettingError. "version" takes precedence over "pes
// version", and 1 is the default. A trailing "t" can only switch truncation on: "6t" gives version
// 6 truncated even if the "truncated" setting is false, while "6" leaves that setting in force.
Layout choose_layout(const Settings& settings) {
    Value version = settings.get("pes version", Value(1));
    if (const Value* v = settings.find("version")) version = *v;
    Layout layout;
    layout.truncated = settings.get("truncated", Value(false)).truthy();
    if (version.is_string()) {
        std::string text = version.as_string();
        if (!text.empty() && text.back() == 't') {
            text.pop_back();
            layout.truncated = true;
        }
        const std::optional<double> number = parse_version_text(text);
        // The text is reported as it was given, including a "t" already removed from the copy.
        if (!number) unknown_version(version.as_string());
        layout.version = *number;
    } else if (const auto n = version.number()) {
        layout.version = *n;
    } else {
        unknown_version({});
    }
    // The comparison is on the number, so fractional versions such as 5.5 are refused rather than
    // rounded.
    if (layout.version != VERSION_1 && layout.version != VERSION_6) {
        std::string shown;
        if (version.is_string()) {
            shown = version.as_string();
        } else if (std::trunc(layout.version) == layout.version && std::abs(layout.version) < 1e15) {
            shown = std::to_string(static_cast<long long>(layout.version));
        } else {
            toolkit::append_shortest_text(shown, layout.version);
        }
        unknown_version(shown);
    }
    return layout;
}

// Only the exception matters here: settings that choose_layout refuses are refused by this check
// too, and the layout is dropped.
void check_settings(const Settings& settings) { (void)choose_layout(settings); }

// The length must fit one byte, so text is cut to at most 255 bytes. The size is taken from the
// cut text, never from the original, or a reader would run past the string. Missing text becomes
// length 0, which read_pes_string returns as nothing.
void write_pes_string_8(ByteWriter& stream, const std::optional<std::string>& text) {
    if (!text) {
        stream.put(0);
        return;
    }
    const std::string_view cut = machine::utf8_prefix(*text, 255);
    stream.put(static_cast<std::uint8_t>(cut.size()));
    stream.write(cut);
}

// The same scheme with a two byte length; the section names in the design part use it.
void write_pes_string_16(ByteWriter& stream, const std::optional<std::string>& text) {
    if (!text) {
        write_int_16le(stream, 0);
        return;
    }
    const std::string_view cut = machine::utf8_prefix(*text, 0xFFFF);
    write_int_16le(stream, static_cast<std::int64_t>(cut.size()));
    stream.write(cut);
}

// Must stay in step with read_pes_thread, which skips the zero byte behind the colour and the
// 32-bit 10 as 5 bytes. With four empty strings the record takes 12 bytes.
void write_pes_thread(ByteWriter& stream, const EmbThread& thread) {
    write_pes_string_8(stream, thread.catalog_number);
    write_int_array_8(stream, {thread.red(), thread.green(), thread.blue(), 0});
    write_int_32le(stream, 10);
    write_pes_string_8(stream, thread.description);
    write_pes_string_8(stream, thread.brand);
    write_pes_string_8(stream, thread.chart);
}

void write_pes_header_v1(ByteWriter& stream, int distinct_block_objects) {
    write_int_16le(stream, 1);
    write_int_16le(stream, 1);
    write_int_16le(stream, distinct_block_objects);
}

// read_pes_header_version_6 finds its fields by fixed distances, so the number and width of the
// values between the strings must not change.
void write_pes_header_v6(const EmbPattern& pattern, ByteWriter& stream, const ThreadList& chart,
                         int distinct_block_objects) {
    write_int_16le(stream, 1);
    stream.write("02");
    for (const char* key : {"name", "category", "author", "keywords", "comments"}) {
        write_pes_string_8(stream, machine::metadata_text(pattern, key));
    }
    // 18 values of 2 bytes fill the 36 byte gap that the reader skips before the image name.
    for (const int v : {0, 0, 100, 100, 0, 200, 200, 100, 100, 100, 7, 19, 1, 1, 0, 100, 1, 0}) {
        write_int_16le(stream, v);
    }
    stream.put(0);  // no image file name
    for (const double f : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) write_float_32le(stream, f);
    // All three must be 0, or the reader stops before the thread table.
    for (int i = 0; i < 3; ++i) write_int_16le(stream, 0);  // fills, motifs, feather patterns
    write_int_16le(stream, static_cast<std::int64_t>(chart.size()));
    // A null entry is written as a default thread, so the table keeps the announced length and
    // later threads keep their index.
    for (const ThreadPtr& t : chart) write_pes_thread(stream, t ? *t : EmbThread());
    write_int_16le(stream, distinct_block_objects);
}

// Writes the fixed part before the segments and returns the position of the segment count, which
// write_pes_embsewseg_segments fills in.
std::size_t write_pes_sewsegheader(ByteWriter& stream, const std::array<double, 4>& extents) {
    const double width = extents[2] - extents[0];
    const double height = extents[3] - extents[1];
    // The design sits in a 1300 x 1800 hoop whose corner is at (350, 100).
    const double tx = 350 + 1300 / 2.0 - width / 2;
    // Points are stored relative to the left and bottom edges, so y runs from -height to 0 and the
    // shift has to include the height. For a design 200 wide and 100 high, tx is 900 and ty is
    // 1050: x then spans 900 to 1100 and y 950 to 1050, both centred on 1000, the middle of the
    // hoop.
    const double ty = 100 + height + 1800 / 2.0 - height / 2;
    write_pes_string_16(stream, std::string(EMB_ONE));
    zeros(stream, 16);
    for (const double f : {1.0, 0.0, 0.0, 1.0, tx, ty}) write_float_32le(stream, f);
    write_int_16le(stream, 1);
    write_int_16le(stream, 0);
    write_int_16le(stream, 0);
    write_int_16le(stream, machine::whole(width));
    write_int_16le(stream, machine::whole(height));
    zeros(stream, 8);
    // Taken before the placeholder is written, so that it points at the count itself.
    const std::size_t count_position = stream.tell();
    write_int_16le(stream, 0);
    write_int_16le(stream, 0xFFFF);
    write_int_16le(stream, 0);
    write_pes_string_16(stream, std::string(EMB_SEG));
    return count_position;
}

// Turns the command runs into segments: flag 1 for a jump, 0 for stitching. The segments view the
// pattern's own records, so the pattern must not change while they are in use. Runs of other
// commands add nothing.
std::vector<Segment> get_as_segments_blocks(const EmbPattern& pattern, const ThreadList& chart) {
    std::vector<Segment> out;
    std::size_t thread_index = 0;
    int color = color_code(pattern.get_thread_or_filler(0), chart);
    // A jump that comes before any stitch starts from the origin.
    std::pair<double, double> last_stitch{0.0, 0.0};
    for (const std::span<const Record> run : pattern.get_as_command_blocks()) {
        if (run.empty()) continue;
        switch (run.front().command & COMMAND_MASK) {
            // A whole run of jumps shrinks to one move from the last stitch to its final target,
            // so three jumps still give two points. Jumps do not update last_stitch, so another
            // jump run before the next stitch starts from the same place.
            case JUMP: out.push_back({1, color, last_stitch, run.last(1)}); break;
            case COLOR_CHANGE:
                // A run of several changes still moves on by one thread.
                color = color_code(pattern.get_thread_or_filler(++thread_index), chart);
                break;
            case STITCH:
                // A segment counts its points in 16 bits: a longer run goes on in further
                // segments of the same colour, which the reader sews on without a break.
                for (std::size_t at = 0; at < run.size(); at += kMaxSegmentPoints) {
                    out.push_back(
                        {0, color, std::nullopt, run.subspan(at, std::min(kMaxSegmentPoints, run.size() - at))});
                }
                last_stitch = {run.back().x, run.back().y};
                break;
            default: break;
        }
    }
    return out;
}

// Writes the segments, then the colour log, then goes back to patch the segment count. The log
// names the first segment of each stretch of one colour.
ColorLog write_pes_embsewseg_segments(const EmbPattern& pattern, ByteWriter& stream, const ThreadList& chart,
                                      const std::array<double, 4>& extents, std::size_t count_position) {
    const double left = extents[0];
    const double bottom = extents[3];
    ByteSink out(stream);
    // Offsets from the bottom edge are zero or negative for records inside the extents: with the
    // bottom at 100, a y of 30 is stored as -70.
    auto put_point = [&](double x, double y) {
        out.put_16le(coordinate(x - left));
        out.put_16le(coordinate(y - bottom));
    };
    ColorLog log;
    const auto segments = get_as_segments_blocks(pattern, chart);
    // Each segment adds its header, a jump its start point and a colour run its log entry; with
    // the PEC block to come, the file is then written without moving.
    stream.reserve(stream.tell() + 4 * pattern.stitches.size() + 18 * segments.size() + 64 +
                   pec_writer::pec_size_bound(pattern, pattern.threadlist.size()) + 72 * pattern.threadlist.size());
    int previous_color = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& seg = segments[i];
        // This marker stands between segments, so the first has none before it and the last none
        // after it.
        if (i > 0) out.put_16le(0x8003);
        // The test for i == 0 is needed because 0 is also a valid colour code, and a first segment
        // of that colour would otherwise go unlogged. Segments coloured 5, 5, 9 give the entries
        // (0, 5) and (2, 9).
        if (i == 0 || seg.color != previous_color) log.emplace_back(static_cast<int>(i), seg.color);
        previous_color = seg.color;
        out.put_16le(seg.flag);
        out.put_16le(seg.color);
        // The start point of a jump counts too, which makes 2 points. Stitch segments have none,
        // so a full one stays at 65535.
        out.put_16le(static_cast<std::int64_t>(seg.records.size() + (seg.from ? 1 : 0)));
        if (seg.from) put_point(seg.from->first, seg.from->second);
        for (const Record& r : seg.records) put_point(r.x, r.y);
    }
    // The sink has to be emptied before the stream is written directly, or the log would land
    // ahead of the points.
    out.flush();
    write_int_16le(stream, static_cast<std::int64_t>(log.size()));
    for (const auto& [segment, code] : log) {
        write_int_16le(stream, segment);
        write_int_16le(stream, code);
    }
    write_int_16le(stream, 0);
    write_int_16le(stream, 0);
    const std::size_t here = stream.tell();
    stream.seek(count_position);
    write_int_16le(stream, static_cast<std::int64_t>(segments.size()));
    // Back to the end of the section, since the caller goes on writing from here.
    stream.seek(here);
    return log;
}

ColorLog write_pes_blocks(const EmbPattern& pattern, ByteWriter& stream, const ThreadList& chart,
                          const std::array<double, 4>& extents) {
    const std::size_t count_position = write_pes_sewsegheader(stream, extents);
    return write_pes_embsewseg_segments(pattern, stream, chart, extents, count_position);
}

// Repeats the colour data of the PEC block behind it. With 3 threads, the 4 colour bytes are
// padded by 124 spaces to 128, then come 432 zero bytes and three 3 byte colours. The mask drops
// the alpha byte.
void write_pes_addendum(ByteWriter& stream, const pec_writer::ColorInfo& color_info) {
    stream.write(color_info.color_bytes);
    if (color_info.color_bytes.size() < 128) {
        for (std::size_t i = color_info.color_bytes.size(); i < 128; ++i) stream.put(0x20);
    }
    zeros(stream, 144 * color_info.thread_colors.size());
    for (const std::int64_t c : color_info.thread_colors) write_int_24le(stream, c & 0xFFFFFF);
}

// Version 1 carries no thread table, so colour codes refer to the fixed PEC thread set instead of
// the pattern's own threads.
void write_version_1(const EmbPattern& pattern, ByteWriter& stream, const Extents& extents) {
    const ThreadList chart = EmbThreadPec::get_thread_set();
    const bool has_records = !pattern.stitches.empty();
    const std::size_t start = stream.tell();
    stream.write(PES_VERSION_1_SIGNATURE);
    write_int_32le(stream, 0);  // PEC offset, filled in below
    reserve_for_records(stream, pattern);
    write_pes_header_v1(stream, has_records ? 1 : 0);
    write_int_16le(stream, has_records ? 0xFFFF : 0);
    write_int_16le(stream, 0);
    // An empty design gets no sections, in agreement with the object count of 0 in the header.
    if (has_records) write_pes_blocks(pattern, stream, chart, extents);
    fill_offset(stream, start);
    pec_writer::write_pec(pattern, stream, pattern.threadlist, extents);
}

void write_version_6(const EmbPattern& pattern, ByteWriter& stream, const Extents& extents) {
    // The same list is written into the header, so the colour codes in the segments index that
    // table.
    const ThreadList& chart = pattern.threadlist;
    const bool has_records = !pattern.stitches.empty();
    const std::size_t start = stream.tell();
    stream.write(PES_VERSION_6_SIGNATURE);
    write_int_32le(stream, 0);
    reserve_for_records(stream, pattern);
    write_pes_header_v6(pattern, stream, chart, has_records ? 1 : 0);
    write_int_16le(stream, has_records ? 0xFFFF : 0);
    write_int_16le(stream, 0);
    if (has_records) {
        const ColorLog log = write_pes_blocks(pattern, stream, chart, extents);
        write_int_32le(stream, 0);
        write_int_32le(stream, 0);
        // One pair per entry of the colour log: three entries add 24 bytes to the 8 just written.
        for (std::size_t i = 0; i < log.size(); ++i) {
            write_int_32le(stream, static_cast<std::int64_t>(i));
            write_int_32le(stream, 0);
        }
    }
    fill_offset(stream, start);
    // The addendum needs what write_pec returns, so it can only follow the block.
    const pec_writer::ColorInfo info = pec_writer::write_pec(pattern, stream, pattern.threadlist, extents);
    write_pes_addendum(stream, info);
    write_int_16le(stream, 0);
}

// Everything before the PEC block has a fixed size, so the offset is written outright: 8 signature
// bytes, 4 offset bytes and 10 zeros make 22, or 0x16. Changing the zeros means changing that
// value.
void write_truncated_version_1(const EmbPattern& pattern, ByteWriter& stream, const Extents& extents) {
    stream.write(PES_VERSION_1_SIGNATURE);
    write_int_array_8(stream, {0x16, 0x00, 0x00, 0x00});
    zeros(stream, 10);
    pec_writer::write_pec(pattern, stream, pattern.threadlist, extents);
}

// The header holds strings and threads of varying length, so here the offset must be patched. No
// design sections are written, hence the object count of 0.
void write_truncated_version_6(const EmbPattern& pattern, ByteWriter& stream, const Extents& extents) {
    const std::size_t start = stream.tell();
    stream.write(PES_VERSION_6_SIGNATURE);
    write_int_32le(stream, 0);
    write_pes_header_v6(pattern, stream, pattern.threadlist, 0);
    zeros(stream, 5);
    write_int_16le(stream, 0);
    write_int_16le(stream, 0);
    fill_offset(stream, start);
    pec_writer::write_pec(pattern, stream, pattern.threadlist, extents);
    // With the spaces below this makes 128 bytes, the length to which write_pes_addendum pads its
    // colour bytes; no thread colours follow.
    stream.put(0xFF);
    for (int i = 0; i < 127; ++i) stream.put(0x20);
    write_int_16le(stream, 0);
}

}  // namespace pes_writer

namespace {

void write_pes_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    // The layout is settled first, so a version the writer cannot produce leaves no bytes behind.
    const pes_writer::Layout layout = pes_writer::choose_layout(settings);
    // The colour count fixed and stops made colour changes, in one walk over the records that
    // also gives the extents of every section; only a design with stops takes two more.
    const EmbPattern::Survey survey = pattern.survey();
    pattern.fill_threads_to(survey.color_blocks);
    // Stops turned into colour changes raise the number of colours needed, so the count is fixed
    // again after the conversion. Both must come before the header, which writes out the thread
    // list.
    if (survey.has_stop) {
        pattern.interpolate_stop_as_duplicate_color();
        pattern.fix_color_count();
    }
    // The bounds were measured before the stops were converted, so that step must not place
    // records outside them. Without records the zeros that write_pec expects are passed.
    const pes_writer::Extents extents = pattern.stitches.empty() ? pes_writer::Extents{0, 0, 0, 0} : survey.bounds;
    if (layout.version == pes_writer::VERSION_1) {
        if (layout.truncated) {
            pes_writer::write_truncated_version_1(pattern, stream, extents);
        } else {
            pes_writer::write_version_1(pattern, stream, extents);
        }
    } else if (layout.truncated) {
        pes_writer::write_truncated_version_6(pattern, stream, extents);
    } else {
        pes_writer::write_version_6(pattern, stream, extents);
    }
}

}  // namespace

// The designators must keep the order in which WriterModule declares its members.
const WriterModule PesWriter{
    .name = "PesWriter",
    .write = &write_pes_file,
    .MAX_JUMP_DISTANCE = 2047,
    .MAX_STITCH_DISTANCE = 2047,
    .FULL_JUMP = true,
    .ROUND = true,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_JUMP,
    .check_settings = &pes_writer::check_settings,
};

}  // namespace tormelay
