/*
 * Reads a DST design in two passes over one cursor: the 512-byte text header fills metadata and
 * threads, then three-byte records become stitches, moves, colour changes and sequins. The header
 * pass has to come first because it leaves the cursor at the first record. Once END is appended,
 * the settings decide how runs of jumps become trims. The DSB and DSZ readers call the header pass
 * too and decode their own records after it.
 */
#include "tormelay/formats/dst_reader.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/text.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

constexpr std::size_t kHeaderSize = 512;

// The first `n` characters of UTF-8 text and the rest after them.
std::size_t char_offset(std::string_view s, std::size_t n) {
    // Bytes of the form 10xxxxxx continue a character, so each round passes one lead byte and its
    // tail. The result is a byte offset, or the text's size when it has fewer than `n` characters.
    std::size_t i = 0;
    while (n > 0 && i < s.size()) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --n;
    }
    return i;
}

// Counts the bytes that start a character, which is right only for valid UTF-8; the header reader
// checks that first.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Yields at least one field, even for empty text, so the caller may read parts[0] unchecked. Empty
// fields are kept: "a,,b" gives "a", "" and "b", which holds the later fields in their places.
std::vector<std::string> split_commas(std::string_view value) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        parts.push_back(
            machine::strip_text(value.substr(start, comma == std::string_view::npos ? value.npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

void add_thread_line(EmbPattern& pattern, std::string_view value) {
    const auto parts = split_commas(value);
    auto thread = std::make_shared<EmbThread>();
    // A colour that is no colour text leaves the thread black; the thread is still added so
    // that the thread list keeps its place for the colour blocks that follow.
    try {
        if (auto c = EmbThread::parse_string_color(parts[0])) thread->set_color(*c);
    } catch (const std::exception&) {}
    // An empty field means the thread has no such text.
    if (parts.size() > 1 && !parts[1].empty()) thread->description = parts[1];
    if (parts.size() > 2 && !parts[2].empty()) thread->catalog_number = parts[2];
    pattern.add_thread(thread);
}

void read_dst_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    dst_read_header(stream, pattern);
    dst_read_stitches(stream, pattern, settings);
}

}  // namespace

void dst_read_header(ReadCursor& stream, EmbPattern& pattern) {
    const auto bytes = stream.read(kHeaderSize);
    const std::string_view header(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t start = 0;
    // A line counts only once its CR or LF is met, so padding after the last line end is dropped.
    // A CR LF pair just yields an extra empty line, skipped below.
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] != '\r' && header[i] != '\n') continue;
        const std::string_view raw = header.substr(start, i - start);
        // Moved on before the checks, so a skipped line does not run into the next one.
        start = i + 1;
        if (!toolkit::valid_utf8(raw)) continue;
        const std::string text = machine::strip_text(raw);
        // "LA:" alone has three characters, so a field without a value stores nothing.
        if (char_count(text) <= 3) continue;
        // Two characters form the key and the third is dropped unchecked: "LA:Rose" gives "LA" and
        // "Rose".
        const std::size_t key_end = char_offset(text, 2);
        const std::string key = machine::strip_text(std::string_view(text).substr(0, key_end));
        const std::string value = machine::strip_text(std::string_view(text).substr(char_offset(text, 3)));
        if (key == "LA") {
            pattern.metadata("name", value);
        } else if (key == "AU") {
            pattern.metadata("author", value);
        } else if (key == "CP") {
            pattern.metadata("copyright", value);
        } else if (key == "TC") {
            add_thread_line(pattern, value);
        } else {
            pattern.metadata(key, value);
        }
    }
}

// Sums signed weights 1, 3, 9, 27 and 81 per axis, so a step reaches 121 at most. For x = 5 the
// bits are +9 (b0 0x04), -3 (b1 0x02) and -1 (b0 0x02). Opposite bits of one weight cancel out.
DstMove dst_decode_move(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    int x = 0;
    int y = 0;
    if (b0 & 0x01) x += 1;
    if (b0 & 0x02) x -= 1;
    if (b0 & 0x04) x += 9;
    if (b0 & 0x08) x -= 9;
    if (b1 & 0x01) x += 3;
    if (b1 & 0x02) x -= 3;
    if (b1 & 0x04) x += 27;
    if (b1 & 0x08) x -= 27;
    if (b2 & 0x04) x += 81;
    if (b2 & 0x08) x -= 81;
    if (b0 & 0x80) y += 1;
    if (b0 & 0x40) y -= 1;
    if (b0 & 0x20) y += 9;
    if (b0 & 0x10) y -= 9;
    if (b1 & 0x80) y += 3;
    if (b1 & 0x40) y -= 3;
    if (b1 & 0x20) y += 27;
    if (b1 & 0x10) y -= 27;
    if (b2 & 0x20) y += 81;
    if (b2 & 0x10) y -= 81;
    return {x, y};
}

void dst_read_stitches(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    bool sequin_mode = false;
    for (;;) {
        const auto rec = stream.read(3);
        if (rec.size() < 3) break;
        const std::uint8_t b2 = rec[2];
        const DstMove m = dst_decode_move(rec[0], rec[1], b2);
        const double dx = m.dx;
        // File y points up and pattern y down.
        const double dy = -m.dy;
        // The masks overlap, so the test with the most bits comes first: 0xF3 also passes the
        // three tests below, and 0xC3 the last two.
        if ((b2 & 0xF3) == 0xF3) break;
        if ((b2 & 0xC3) == 0xC3) {
            pattern.color_change(dx, dy);
        } else if ((b2 & 0x43) == 0x43) {
            pattern.sequin_mode(dx, dy);
            sequin_mode = !sequin_mode;
        } else if ((b2 & 0x83) == 0x83) {
            // One code serves both uses; the sequin toggle decides whether it drops a sequin or
            // only moves.
            if (sequin_mode) {
                pattern.sequin_eject(dx, dy);
            } else {
                pattern.move(dx, dy);
            }
        } else {
            pattern.stitch(dx, dy);
        }
    }
    pattern.end();

    const int trim_at = machine::bounded_count(settings, "trim_at", 3, 1, 255);
    std::optional<double> trim_distance;
    // Millimetres become tenths, so 3 gives 30. Without a usable number the distance stays unset.
    if (const Value* v = settings.find("trim_distance")) {
        if (auto n = v->number(); n && !std::isnan(*n)) trim_distance = *n * 10.0;
    }
    bool clipping = true;
    if (const Value* v = settings.find("clipping")) clipping = v->truthy();
    pattern.interpolate_trims(trim_at, trim_distance, clipping);
}

const ReaderModule DstReader{
    .name = "DstReader",
    .read = &read_dst_file,
};

}  // namespace tormelay
