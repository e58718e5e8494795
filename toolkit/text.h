#pragma once
// Small text helpers shared by tormelay/, host/ and lib/. ASCII only and locale-independent: the texts
// they serve (attribute values, option values, file names, settings keys) are read the same
// way whatever the user's locale is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// Blanks of XML and CSS plus the vertical tab: ' ', \t, \n, \r, \f, \v.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text without blanks at either end.
constexpr std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int hex_digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII letters lowered (raised); every other byte (UTF-8 included) kept as it is.
std::string lower(std::string_view s);
std::string upper(std::string_view s);

// Equal when ASCII letters are compared without case.
constexpr bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Whether `s` begins with `prefix`, ASCII letters compared without case.
constexpr bool istarts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// The parts between the separators, empty parts included ("a,,b" -> "a", "", "b"; "" -> "").
// An empty separator gives the whole text as the one part.
std::vector<std::string_view> split(std::string_view s, std::string_view separator);
std::vector<std::u32string_view> split(std::u32string_view s, std::u32string_view separator);

// The lines of a text at every character that `is_break` names, "\r\n" counting as one break;
// a break at the very end adds no line, and an empty text has none.
template <class Char, class IsBreak>
std::vector<std::basic_string_view<Char>> split_lines(std::basic_string_view<Char> text, IsBreak is_break) {
    std::vector<std::basic_string_view<Char>> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_break(text[i])) continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The lines of a text at "\n", "\r\n" and "\r" (see above).
std::vector<std::string_view> split_lines(std::string_view text);

// The runs of characters between the characters that `is_blank` names; none for a text of
// blanks only.
template <class Char, class IsBlank>
std::vector<std::basic_string_view<Char>> words(std::basic_string_view<Char> s, IsBlank is_blank) {
    std::vector<std::basic_string_view<Char>> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !is_blank(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The runs of characters between blanks ("  a b\t" -> "a", "b").
std::vector<std::string_view> words(std::string_view s);

// Every occurrence of `from` replaced by `to`, left to right, never rescanning replaced text.
// An empty `from` leaves the text unchanged.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// The text with &, <, > and " written as XML entities, for attribute values and element text.
std::string xml_escaped(std::string_view text);

// `c` appended as UTF-8; a surrogate or a number beyond U+10FFFF is no character and becomes
// U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The character whose UTF-8 sequence starts at text[at], `at` moved past it; nullopt (and `at`
// unchanged) when no valid sequence starts there: a stray or missing continuation byte, an
// overlong form, a surrogate or a number beyond U+10FFFF.
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& at);

// Whether the whole text is valid UTF-8 (see next_utf8).
bool valid_utf8(std::string_view text);

struct JsonStringStyle {
    // Characters outside ASCII as \u escapes (a surrogate pair beyond U+FFFF); otherwise their
    // UTF-8 bytes as they are.
    bool ascii = true;
    // DEL as \u007f, so that every byte written is a printable ASCII character.
    bool escape_delete = false;
    // A byte that starts no valid UTF-8 sequence taken as the Latin-1 character of its value
    // (text that never was UTF-8); otherwise such a text is refused.
    bool latin1 = false;
};

// The text appended as a JSON string literal: quotes, backslashes and control characters
// escaped (\n, \r, \t, \b, \f by name, the others as \u00xx). False, with `out` holding part
// of the literal, for a text that is not UTF-8 when the style takes no Latin-1.
bool append_json_string(std::string& out, std::string_view text, const JsonStringStyle& style = {});

}  // namespace toolkit
