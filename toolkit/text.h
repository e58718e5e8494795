#pragma once
// Small text helpers shared by host/ and lib/. ASCII only and locale-independent: the texts
// they serve (attribute values, option values, file names, settings keys) are read the same
// way whatever the user's locale is.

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

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters lowered; every other byte (UTF-8 included) kept as it is.
std::string lower(std::string_view s);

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

// Every occurrence of `from` replaced by `to`, left to right, never rescanning replaced text.
// An empty `from` leaves the text unchanged.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// The text with &, <, > and " written as XML entities, for attribute values and element text.
std::string xml_escaped(std::string_view text);

// `c` appended as UTF-8; a surrogate or a number beyond U+10FFFF is no character and becomes
// U+FFFD.
void append_utf8(std::string& out, char32_t c);

}  // namespace toolkit
