/*
 * Turns G-code text into stitches in two stages. A character-driven tokeniser gathers the letters,
 * numbers and comment of a line and passes them to a callback at the line end. The reader's
 * callback then keeps the current unit and positioning mode from line to line and adds threads,
 * stitches, colour changes and ends to the pattern.
 */
#include "tormelay/formats/gcode_reader.h"

#include <functional>

#include "toolkit/parse.h"

namespace tormelay {

bool GcodeWords::empty() const {
    // Even an empty comment, "()", makes the line count as having content.
    if (comment) return false;
    for (const auto& l : letters)
        if (l) return false;
    return true;
}

namespace {

// A small state machine: while comment_ is set, characters go to the comment; otherwise code_
// holds the letter whose digits are gathering in number_. A word is stored when the next letter or
// the line end arrives.
class Tokeniser {
public:
    explicit Tokeniser(const std::function<void(const GcodeWords&)>& sink) : sink_(sink) {}

    void run(std::string_view text) {
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (comment_) {
                if (c == ')') {
                    close_comment();
                    continue;
                }
                if (c == '\n' || c == '\r') {
                    close_comment();
                    line_end();
                    continue;
                }
                if (c < 0x80) comment_->push_back(static_cast<char>(c));
                continue;
            }
            if (c == '(' || c == ';') {
                // Opening a comment leaves the pending word alone, so in "X5 (note)" the 5 is
                // stored at the line end.
                comment_.emplace();
            } else if (c == '\t' || c == ' ' || c == '/') {
                continue;
            } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
                number_.push_back(static_cast<char>(c));
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                store_pending();
                // Setting bit 0x20 makes a letter lower case: 'X' (0x58) becomes 'x' (0x78).
                code_ = static_cast<char>(c | 0x20);
            } else if (c == '\n' || c == '\r') {
                // With CR LF the CR ends the line, and the LF then finds no words and is passed
                // over.
                line_end();
            }
        }
    }

private:
    void close_comment() {
        words_.comment = std::move(*comment_);
        comment_.reset();
    }

    void store_pending() {
        if (!code_) return;
        const auto value = toolkit::parse_number(number_, {.words = true});
        if (!value) {
            throw FormatError(number_.empty()
                                  ? std::string("G-code word '") + static_cast<char>(*code_ - 32) + "' has no number"
                                  : "G-code number '" + number_ + "' is not a number");
        }
        words_.letters[static_cast<std::size_t>(*code_ - 'a')] = *value;
        code_.reset();
        number_.clear();
    }

    void line_end() {
        store_pending();
        // A number without a letter belongs to no word; it must not run into the next line's.
        number_.clear();
        if (words_.empty()) return;
        sink_(words_);
        words_ = GcodeWords{};
    }

    // Held by reference, so the callback must outlive the tokeniser; parse_gcode uses the
    // tokeniser within a single statement.
    const std::function<void(const GcodeWords&)>& sink_;
    GcodeWords words_;
    std::optional<char> code_;
    std::string number_;
    std::optional<std::string> comment_;
};

// The second blank-separated word of a text.
std::optional<std::string_view> second_word(std::string_view text) {
    std::size_t i = 0;
    for (int word = 0; word < 2; ++word) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) return std::nullopt;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (word == 1) return text.substr(start, i - start);
    }
    return std::nullopt;
}

void read_gcode_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    const std::string_view text = stream.remaining_text();
    stream.seek(stream.size());
    bool absolute = true;
    double scale = 10;  // millimetres to 0.1 mm
    constexpr double flip = -1;
    // Lines are acted on as they are read, so that what came before a bad line stays.
    parse_gcode(text, [&](const GcodeWords& words) {
        // The search is case-sensitive, so a "THREAD_COUNT" comment does not match. From "Thread0:
        // red" the second word, "red", is the colour.
        if (words.comment && words.comment->find("Thread") != std::string::npos) {
            const auto colour = second_word(*words.comment);
            if (!colour) throw FormatError("G-code thread comment without a colour: '" + *words.comment + "'");
            const auto parsed = EmbThread::parse_string_color(*colour);
            if (!parsed) throw FormatError("G-code thread comment with no colour: '" + std::string(*colour) + "'");
            pattern.add_thread(*parsed);
        }
        if (const auto g = words['g']) {
            const auto x = words['x'];
            const auto y = words['y'];
            // Rapid and feed moves both become stitches, but both axes must be present; "G0 Z5"
            // adds nothing.
            if ((*g == 0 || *g == 1) && x && y) {
                if (absolute) {
                    // Adding 0 turns -0 into 0, which would otherwise show in the document.
                    pattern.stitch_abs(*x * scale * flip + 0.0, *y * scale * flip + 0.0);
                } else {
                    pattern.stitch(*x * scale * flip + 0.0, *y * scale * flip + 0.0);
                }
                return;
            }
            if (*g == 21 || *g == 71) {
                scale = 10;
            } else if (*g == 20 || *g == 70) {
                // One inch is 25.4 mm, or 254 units of 0.1 mm.
                scale = 254;
            } else if (*g == 90) {
                absolute = true;
            } else if (*g == 91) {
                absolute = false;
            }
        }
        if (const auto m = words['m']) {
            if (*m == 30 || *m == 2) {
                pattern.end();
            } else if (*m == 0 || *m == 1) {
                pattern.color_change();
            }
        }
    });
}

}  // namespace

void parse_gcode(std::string_view text, const std::function<void(const GcodeWords&)>& sink) {
    Tokeniser(sink).run(text);
}

std::vector<GcodeWords> parse_gcode(std::string_view text) {
    std::vector<GcodeWords> lines;
    parse_gcode(text, [&lines](const GcodeWords& words) { lines.push_back(words); });
    return lines;
}

const ReaderModule GcodeReader{
    .name = "GcodeReader",
    .read = &read_gcode_file,
};

}  // namespace tormelay
