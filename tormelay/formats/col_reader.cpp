/*
 * Turns colour-list text into threads: a first line with the count, then one line per thread
 * holding a catalogue text and whole numbers for red, green and blue. read_col_file walks the text
 * with next_line, which moves the position it is handed, so the count must be taken before the
 * colours. Threads are added as they are parsed, so an error part way leaves the earlier ones in
 * the pattern.
 */
#include "tormelay/formats/col_reader.h"

#include <string>

#include "toolkit/color.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace tormelay {

namespace {

long long parse_int(std::string_view text) {
    if (const auto v = toolkit::parse_integer(text, {.blanks = true})) return *v;
    throw FormatError("colour list: not a whole number: '" + std::string(toolkit::trim(text)) + "'");
}

// The next line without its end; nothing at the end of the text.
std::optional<std::string_view> next_line(std::string_view text, std::size_t& pos) {
    // Text that ends in '\n' gives no extra empty line, because pos then already equals the size.
    if (pos >= text.size()) return std::nullopt;
    const std::size_t end = text.find('\n', pos);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(pos, stop - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

void read_col_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    const std::string_view text = stream.remaining_text();
    std::size_t pos = 0;
    // A count of zero or less adds no thread.
    const long long count = parse_int(need(next_line(text, pos), "colour count"));
    // Every thread needs a line of its own, so the loop ends with the text whatever the count.
    for (long long i = 0; i < count; ++i) {
        const std::string_view line = need(next_line(text, pos), "colour line");
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            fields.push_back(
                line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        // Fields after the fourth are ignored: "12,255,0,0" gives catalogue number "12" and red
        // 255.
        if (fields.size() < 4) throw FormatError("colour list: a colour line needs four fields");
        auto thread = std::make_shared<EmbThread>();
        thread->catalog_number = std::string(fields[0]);
        thread->set_color(toolkit::Rgb(static_cast<int>(parse_int(fields[1])), static_cast<int>(parse_int(fields[2])),
                                       static_cast<int>(parse_int(fields[3]))));
        pattern.add_thread(std::move(thread));
    }
    // Lines beyond the count are left unread, yet the cursor still ends at the end.
    stream.seek(stream.size());
}

}  // namespace

const ReaderModule ColReader{.name = "ColReader", .read = &read_col_file, .READ_FILE_IN_TEXT_MODE = true};

}  // namespace tormelay
