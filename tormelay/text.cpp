/*
 * Lowers ASCII text and parses numbers without regard to the locale. Both parse functions share
 * from_text, which differs between them only in the type that from_chars fills.
 */
#include "tormelay/text.h"

#include <charconv>

namespace tormelay {

namespace {

// A leading '+' is dropped, since from_chars takes only '-'.
template <typename T>
std::optional<T> from_text(std::string_view text, bool blanks) {
    std::string_view s = blanks ? trim(text) : text;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars stops quietly at the first character it cannot use, so the end must be compared
    // as well: "12mm" would otherwise read as 12.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<double> parse_double(std::string_view text, bool blanks) { return from_text<double>(text, blanks); }

std::optional<long long> parse_whole(std::string_view text, bool blanks) { return from_text<long long>(text, blanks); }

}  // namespace tormelay
