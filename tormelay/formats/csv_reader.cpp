/*
 * Rebuilds a pattern from CSV text whose first cell marks what each row holds: a stitch, a
 * comment, metadata or a thread. CsvRows splits the text one row at a time, and read_csv_file adds
 * each row to the pattern at once, so row order becomes stitch and thread order and the index
 * cells are not read. Rows with no known mark, such as the writer's ">" statistics, are passed
 * over. A stitch row that lacks cells raises FormatError, while a bad number or colour raises
 * std::invalid_argument.
 */
#include "tormelay/formats/csv_reader.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/parse.h"
#include "tormelay/emb_functions.h"

namespace tormelay {

namespace {

using CsvRow = std::vector<std::string>;

// Standard CSV: "," separates cells, quotes enclose a cell (which may span lines), a doubled
// quote inside stands for one. A quote left open at the end keeps what it holds.
class CsvRows {
public:
    explicit CsvRows(std::string_view text) : text_(text) {}

    // Replaces row with the next one and returns false only at the end of the text. An empty line
    // returns true with no cells, so callers must check before using row[0].
    bool next(CsvRow& row) {
        row.clear();
        if (pos_ >= text_.size()) return false;
        std::string cell;
        bool quoted = false;
        bool any = false;  // the line has at least one cell (an empty line has none)
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (quoted) {
                if (c == '"') {
                    // Looking one character ahead tells a doubled quote from a closing one: "a""b"
                    // in quotes reads as a"b.
                    if (pos_ < text_.size() && text_[pos_] == '"') {
                        cell += '"';
                        ++pos_;
                    } else {
                        quoted = false;
                    }
                } else {
                    cell += c;
                }
                continue;
            }
            // A quote opens a quoted part only while the cell is empty; later in an unquoted cell
            // it is kept as plain text, so 5"x stays 5"x.
            if (c == '"' && cell.empty()) {
                quoted = true;
                any = true;
            } else if (c == ',') {
                row.push_back(std::move(cell));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // cell is collected.
                cell.clear();
                any = true;
            } else if (c == '\n' || c == '\r') {
                // "\r\n" counts as one line end, and a lone '\r' ends a row too.
                if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
                break;
            } else {
                cell += c;
                any = true;
            }
        }
        // The last cell has no comma after it, so it is added here; "a," therefore gives two
        // cells, the second empty.
        if (any) row.push_back(std::move(cell));
        return true;
    }

private:
    // A view, not a copy: the text must outlive this object.
    std::string_view text_;
    std::size_t pos_ = 0;
};

double float_field(std::string_view text) {
    if (const auto v = toolkit::parse_number(text, {.blanks = true, .words = true})) return *v;
    throw std::invalid_argument("could not convert string to float: '" + std::string(text) + "'");
}

long long int_field(std::string_view text) {
    if (const auto v = toolkit::parse_integer(text, {.blanks = true})) return *v;
    throw std::invalid_argument("invalid literal for int() with base 10: '" + std::string(text) + "'");
}

// Command text, including the "UNKNOWN <word>" form the writer gives a number without a name,
// so that everything the writer produces reads back.
Word parse_command(std::string_view text) {
    constexpr std::string_view unknown = "UNKNOWN ";
    // "UNKNOWN 77" gives command 77; other text is looked up by name.
    if (text.starts_with(unknown)) return static_cast<Word>(int_field(text.substr(unknown.size())));
    return decoded_command(text);
}

// The writer marks an absent thread text with the word None; it reads back as absent.
std::optional<std::string> optional_text(const std::string& cell) {
    // The match is exact, so an empty cell stays a present but empty text.
    if (cell == "None") return std::nullopt;
    return cell;
}

void read_thread(const CsvRow& row, EmbPattern& pattern) {
    auto thread = std::make_shared<EmbThread>();
    // Two row shapes are accepted. Seven cells with at most three characters in each of cells 2 to
    // 4 mean separate red, green and blue, as in $,0,255,0,0,Red,1234. A seven-cell row with
    // "#FF0000" in cell 2 fails the length test and is read as a single colour cell followed by
    // texts.
    if (row.size() == 7 && row[2].size() <= 3 && row[3].size() <= 3 && row[4].size() <= 3) {
        thread->set_color(toolkit::Rgb(static_cast<int>(int_field(row[2])), static_cast<int>(int_field(row[3])),
                                       static_cast<int>(int_field(row[4]))));
        thread->description = optional_text(row[5]);
        thread->catalog_number = optional_text(row[6]);
    } else {
        // Trailing cells are optional, and those left out keep the new thread's defaults.
        if (row.size() > 2) {
            const auto color = EmbThread::parse_string_color(row[2]);
            if (!color) throw std::invalid_argument("not a colour: '" + row[2] + "'");
            thread->set_color(*color);
        }
        if (row.size() > 3) thread->description = optional_text(row[3]);
        if (row.size() > 4) thread->brand = optional_text(row[4]);
        if (row.size() > 5) thread->catalog_number = optional_text(row[5]);
        if (row.size() > 6) thread->details = optional_text(row[6]);
        if (row.size() > 7) thread->weight = optional_text(row[7]);
    }
    pattern.add_thread(std::move(thread));
}

void read_csv_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    CsvRows rows(stream.remaining_text());
    CsvRow row;
    while (rows.next(row)) {
        if (row.empty()) continue;
        const std::string& kind = row[0];
        // The marks are searched for anywhere in the cell and in this order, so a cell holding
        // both '*' and '#' is a stitch row.
        if (kind.find('*') != std::string::npos) {
            if (row.size() < 3) throw FormatError("stitch row without a command");
            const Word command = parse_command(row[2]);
            // Three cells give a command without a position. With five or more, x and y are read
            // and further cells, such as the writer's deltas, are ignored.
            if (row.size() == 3) {
                pattern.add_command(command);
            } else {
                if (row.size() == 4) throw FormatError("stitch row without a y coordinate");
                pattern.add_stitch_absolute(command, float_field(row[3]), float_field(row[4]));
            }
        } else if (kind.find('#') != std::string::npos) {
            continue;
        } else if (kind.find('@') != std::string::npos) {
            // A metadata row of any other length is skipped without an error.
            if (row.size() == 3) pattern.metadata(row[1], row[2]);
        } else if (kind.find('$') != std::string::npos) {
            read_thread(row, pattern);
        }
    }
    stream.seek(stream.size());
}

}  // namespace

const ReaderModule CsvReader{
    .name = "CsvReader",
    .read = &read_csv_file,
    .READ_FILE_IN_TEXT_MODE = true,
};

}  // namespace tormelay
