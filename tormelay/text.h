#pragma once
// The package's own small text helpers: blanks, letter case and the reading of number text in
// the text formats and settings. The package depends on nothing outside itself, so it keeps
// these apart from the program's.

#include <optional>
#include <string>
#include <string_view>

namespace tormelay {

// ' ', \t, \n, \r, \f and \v.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text without blanks at either end.
constexpr std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// ASCII letters lowered; every other byte kept.
std::string lower(std::string_view s);

// The whole text as a number: one optional sign, the decimal forms, and "inf", "infinity" and
// "nan" in any case; blanks around it only when `blanks` is set. Magnitudes beyond a double
// are unreadable. nullopt when unreadable.
std::optional<double> parse_double(std::string_view text, bool blanks = false);

// The whole text as a whole number: one optional sign and decimal digits; blanks around it
// only when `blanks` is set. nullopt when unreadable or outside the range of long long.
std::optional<long long> parse_whole(std::string_view text, bool blanks = false);

}  // namespace tormelay
