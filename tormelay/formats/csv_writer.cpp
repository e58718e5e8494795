/*
 * Writes a pattern as CSV text with nearly every cell quoted: statistics, then metadata, threads
 * and stitches, the last three left out when they have nothing to list. Settings choose how many
 * columns a stitch row has. Rows collect in one string that the stitch loop passes to the stream
 * whenever it grows past a limit, and a last flush sends the rest. The first cell of each row
 * marks its kind, which is what the CSV reader goes by.
 */
#include "tormelay/formats/csv_writer.h"

#include <array>
#include <cmath>
#include <numbers>

#include "toolkit/number_text.h"
#include "tormelay/emb_functions.h"
#include "tormelay/formats/pec_graphics.h"

namespace tormelay {

namespace {

// Each layout adds columns to the one before: position only, then the deltas, then length and
// angle as well.
enum class Layout { Default, Delta, Full };

Layout layout_of(const Settings& settings) {
    std::string version = "default";
    // Presence alone selects these layouts, whatever value the key holds.
    if (settings.contains("deltas")) {
        version = "delta";
    } else if (settings.contains("displacement")) {
        version = "full";
    }
    // An explicit "version" overrides the presence keys. One that is not text, or not a known
    // name, gives Default even when "deltas" is set.
    if (const Value* v = settings.find("version")) version = v->is_string() ? v->as_string() : std::string();
    if (version == "full") return Layout::Full;
    if (version == "delta") return Layout::Delta;
    return Layout::Default;
}

// One quoted cell; quotes inside are doubled.
void cell(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The cells may be views of temporaries such as number(...), which live only until the call ends,
// so none may be kept.
void row(std::string& out, std::initializer_list<std::string_view> cells) {
    bool first = true;
    for (std::string_view c : cells) {
        if (!first) out += ',';
        first = false;
        cell(out, c);
    }
    out += '\n';
}

// Counts are cast to std::int64_t by the callers because another integer type would be ambiguous
// between these two overloads.
std::string number(double v) { return toolkit::shortest_text(v); }
std::string number(std::int64_t v) { return std::to_string(v); }

const std::string kNone = "None";

std::string metadata_text(const Value& v) {
    // The leading line break starts the drawing on a line of its own inside the quoted cell.
    if (v.is_graphic()) return "\n" + pec_graphics::get_graphic_as_string(v.as_graphic());
    return value_text(v);
}

void write_statistics(std::string& out, const EmbPattern& pattern) {
    row(out, {"#", "[VAR_NAME]", "[VAR_VALUE]"});
    row(out, {">", "STITCH_COUNT:", number(static_cast<std::int64_t>(pattern.count_stitches()))});
    row(out, {">", "THREAD_COUNT:", number(static_cast<std::int64_t>(pattern.count_color_changes()))});
    row(out, {">", "NEEDLE_COUNT:", number(static_cast<std::int64_t>(pattern.count_needle_sets()))});
    // The order is left, top, right, bottom; a left of -50 and a right of 150 give a width of 200.
    const auto b = pattern.bounds();
    row(out, {">", "EXTENTS_LEFT:", number(b[0])});
    row(out, {">", "EXTENTS_TOP:", number(b[1])});
    row(out, {">", "EXTENTS_RIGHT:", number(b[2])});
    row(out, {">", "EXTENTS_BOTTOM:", number(b[3])});
    row(out, {">", "EXTENTS_WIDTH:", number(b[2] - b[0])});
    row(out, {">", "EXTENTS_HEIGHT:", number(b[3] - b[1])});
    // Command numbers are 0-255 (NO_COMMAND masks to 255), so a fixed table counts them in one
    // pass and a list keeps the order of first occurrence.
    std::array<std::int64_t, 256> counts{};
    std::vector<int> order;
    for (const Record& r : pattern.stitches) {
        const int c = static_cast<int>(r.command & COMMAND_MASK);
        // The test sees the count before the increment, so a command is listed once: 0, 1, 0 gives
        // the order 0, 1 with counts 2 and 1.
        if (counts[static_cast<std::size_t>(c)]++ == 0) order.push_back(c);
    }
    for (int c : order) {
        const char* name = command_name(c);
        const std::string label = name ? std::string("COMMAND_") + name : "COMMAND_UNKNOWN_" + std::to_string(c);
        row(out, {">", label, number(counts[static_cast<std::size_t>(c)])});
    }
    out += '\n';
}

void write_csv_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    const Layout layout = layout_of(settings);
    std::string out;
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    out.reserve(kChunk + 4096);
    // A size estimate: 10 threads and 1000 records from position 0 ask for 1024 + 1280 + 48000 =
    // 50304 bytes.
    stream.reserve(stream.tell() + 1024 + pattern.threadlist.size() * 128 + pattern.stitches.size() * 48);
    auto flush = [&] {
        stream.write(out);
        out.clear();
    };

    write_statistics(out, pattern);

    if (!pattern.extras.empty()) {
        row(out, {"#", "[METADATA_NAME]", "[METADATA]"});
        for (const auto& [key, value] : pattern.extras) row(out, {"@", key, metadata_text(value)});
        out += '\n';
    }

    if (!pattern.threadlist.empty()) {
        row(out, {"#", "[THREAD_NUMBER]", "[HEX_COLOR]", "[DESCRIPTION]", "[BRAND]", "[CATALOG_NUMBER]", "[DETAILS]",
                  "[WEIGHT]"});
        for (std::size_t i = 0; i < pattern.threadlist.size(); ++i) {
            const ThreadPtr& t = pattern.threadlist[i];
            if (!t) {
                // A null thread keeps its row, so the numbers still match positions in the thread
                // list.
                row(out, {"$", std::to_string(i), "#000000", kNone, kNone, kNone, kNone, kNone});
                continue;
            }
            row(out, {"$", std::to_string(i), t->hex_color(), text_or_none(t->description), text_or_none(t->brand),
                      text_or_none(t->catalog_number), text_or_none(t->details), text_or_none(t->weight)});
        }
        out += '\n';
    }

    if (!pattern.stitches.empty()) {
        switch (layout) {
            case Layout::Default: row(out, {"#", "[STITCH_INDEX]", "[STITCH_TYPE]", "[X]", "[Y]"}); break;
            case Layout::Delta: row(out, {"#", "[STITCH_INDEX]", "[STITCH_TYPE]", "[X]", "[Y]", "[DX]", "[DY]"}); break;
            case Layout::Full:
                row(out, {"#", "[STITCH_INDEX]", "[STITCH_TYPE]", "[X]", "[Y]", "[DX]", "[DY]", "[R]", "[ANGLE]"});
                break;
        }
        // Rows are appended cell by cell into the chunk; no per-record allocation.
        auto number_cell = [&out](double v) {
            out += ",\"";
            toolkit::append_shortest_text(out, v);
            out += '"';
        };
        // The first record's deltas are measured from the origin, so they equal its x and y.
        double px = 0, py = 0;
        std::size_t index = 0;
        for (const Record& r : pattern.stitches) {
            out += "\"*\",\"";
            toolkit::append_integer(out, static_cast<std::int64_t>(index++));
            out += "\",\"";
            // The whole command is passed here, whereas the statistics count only its masked part.
            append_decoded_name(out, r.command);
            out += '"';
            number_cell(r.x);
            number_cell(r.y);
            if (layout != Layout::Default) {
                const double dx = r.x - px, dy = r.y - py;
                number_cell(dx);
                number_cell(dy);
                if (layout == Layout::Full) {
                    number_cell(std::sqrt(dx * dx + dy * dy));
                    // The angle is a fraction of a full turn from 0 to 1, shifted by half: a move
                    // along +x gives 0.5, along +y 0.75, and a zero-length move 0.5.
                    number_cell((std::atan2(dy, dx) + std::numbers::pi) / (2 * std::numbers::pi));
                }
            }
            out += '\n';
            // Updated after every record, whatever its command, so deltas run from row to row and
            // not from stitch to stitch.
            px = r.x;
            py = r.y;
            // Tested after a whole row, so the text can pass kChunk by one row; the 4096 extra
            // bytes reserved above leave room for that.
            if (out.size() >= kChunk) flush();
        }
    }
    // Sends what is left; output that never reached kChunk is written entirely by this call.
    flush();
}

}  // namespace

// With ENCODE false the pattern's own records are written, unless the caller's settings ask for
// encoding.
const WriterModule CsvWriter{
    .name = "CsvWriter",
    .write = &write_csv_file,
    .WRITES_SPEEDS = true,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_UTILIZE,
    .ENCODE = false,
};

}  // namespace tormelay
