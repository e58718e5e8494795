/*
 * Wraps text in three steps: the bytes are split into code points, these are grouped into chunks
 * that may not be broken, and the chunks are packed greedily into lines. Widths are counted in
 * code points throughout, so an accented letter of two bytes takes one place. White space is
 * turned into plain blanks before the grouping, which looks for " " alone.
 */
#include "lib/utils/text_wrap.h"

#include <cctype>

namespace korvanell {

namespace {

// One code point of UTF-8 text: its bytes.
std::vector<std::string> code_points(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
        // A sequence cut off by the end of the text becomes one shorter piece, so no byte is lost
        // or read past the end.
        if (i + length > text.size()) length = text.size() - i;
        out.emplace_back(text.substr(i, length));
        i += length;
    }
    return out;
}

bool is_space(const std::string& c) { return c.size() == 1 && std::isspace(static_cast<unsigned char>(c[0])); }
// Any code point of several bytes counts as a word character, so a hyphen between accented letters
// also allows a break.
bool is_word_char(const std::string& c) { return c.size() > 1 || std::isalnum(static_cast<unsigned char>(c[0])) != 0; }

// A run of blanks, or a word, or the part of a word up to and including a hyphen that
// stands between two word characters.
using Chunk = std::vector<std::string>;

// "well-known fact" gives "well-", "known", " " and "fact". The hyphens in "a--b" and "-5" lack a
// word character on one side, so those stay whole.
std::vector<Chunk> chunks_of(const std::vector<std::string>& chars) {
    std::vector<Chunk> out;
    for (std::size_t i = 0; i < chars.size();) {
        Chunk chunk;
        if (chars[i] == " ") {
            while (i < chars.size() && chars[i] == " ") chunk.push_back(chars[i++]);
        } else {
            while (i < chars.size() && chars[i] != " ") {
                chunk.push_back(chars[i]);
                const bool hyphen_inside = chars[i] == "-" && i > 0 && is_word_char(chars[i - 1]) &&
                                           i + 1 < chars.size() && is_word_char(chars[i + 1]);
                ++i;
                if (hyphen_inside) break;
            }
        }
        out.push_back(std::move(chunk));
    }
    return out;
}

bool is_blank(const Chunk& chunk) { return !chunk.empty() && chunk.front() == " "; }

std::string joined(const std::vector<Chunk>& line) {
    std::string out;
    for (const Chunk& chunk : line)
        for (const std::string& c : chunk) out += c;
    return out;
}

}  // namespace

std::vector<std::string> wrap_text(std::string_view text, std::size_t width) {
    if (width == 0) width = 1;
    std::vector<std::string> chars = code_points(text);
    for (std::string& c : chars)
        if (is_space(c)) c = " ";
    std::vector<Chunk> chunks = chunks_of(chars);

    std::vector<std::string> lines;
    std::size_t next = 0;
    while (next < chunks.size()) {
        // A line never begins with blanks.
        while (next < chunks.size() && is_blank(chunks[next])) ++next;
        if (next == chunks.size()) break;
        std::vector<Chunk> line;
        std::size_t length = 0;
        // At width 6, "well-" fills 5 places and "known" no longer fits; the next line takes
        // "known" and the blank, which is dropped again when "fact" does not fit.
        while (next < chunks.size() && length + chunks[next].size() <= width) {
            length += chunks[next].size();
            line.push_back(std::move(chunks[next++]));
        }
        // A word too long for any line: as much of it as fits.
        if (next < chunks.size() && length < width && chunks[next].size() > width && !is_blank(chunks[next])) {
            Chunk& word = chunks[next];
            // At least 1, since length < width here, so each pass makes progress. At width 5, "ab
            // abcdefgh" gives "ab ab", "cdefg" and "h": the rest of the word stays in its chunk
            // for the next line.
            const std::size_t take = width - length;
            line.emplace_back(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(take));
            word.erase(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(take));
        }
        while (!line.empty() && is_blank(line.back())) line.pop_back();
        if (!line.empty()) lines.push_back(joined(line));
    }
    return lines;
}

}  // namespace korvanell
