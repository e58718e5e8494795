#include "toolkit/parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "toolkit/text.h"

namespace toolkit {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits from s[p] on, with single underscores between two digits when allowed.
std::size_t skip_digits(std::string_view s, std::size_t p, bool separators) {
    while (p < s.size()) {
        if (is_digit(s[p])) {
            ++p;
        } else if (separators && s[p] == '_' && p > 0 && is_digit(s[p - 1]) && p + 1 < s.size() && is_digit(s[p + 1])) {
            ++p;
        } else {
            break;
        }
    }
    return p;
}

// The end of the number that starts s, or 0 when none does. With `whole_exponent` an exponent
// letter must be followed by digits for the text to be a number at all; otherwise the
// letter is simply left out of the number.
std::size_t number_end(std::string_view s, bool separators, bool whole_exponent) {
    std::size_t p = 0;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    const std::size_t int_start = p;
    p = skip_digits(s, p, separators);
    bool digits = p > int_start;
    if (p < s.size() && s[p] == '.') {
        const std::size_t frac_start = ++p;
        p = skip_digits(s, p, separators);
        digits = digits || p > frac_start;
    }
    if (!digits) return 0;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
        const std::size_t exp_start = q;
        q = skip_digits(s, q, separators);
        if (q > exp_start)
            p = q;
        else if (whole_exponent)
            return 0;
    }
    return p;
}

// Converts a text that number_end accepted (underscores already removed).
std::optional<double> convert(std::string_view number, bool out_of_range) {
    bool negative = false;
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        if (!out_of_range) return std::nullopt;
        // strtod saturates: infinity past the largest double, zero below the smallest.
        value = std::strtod(std::string(number).c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != number.data() + number.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string without_underscores(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != '_') out.push_back(c);
    }
    return out;
}

}  // namespace

std::optional<double> parse_number(std::string_view text, const NumberSyntax& syntax) {
    std::string_view s = syntax.blanks ? trim(text) : text;
    if (s.empty()) return std::nullopt;
    if (syntax.words) {
        std::string_view word = s;
        const bool negative = word.front() == '-';
        if (word.front() == '+' || word.front() == '-') word.remove_prefix(1);
        if (iequals(word, "inf") || iequals(word, "infinity")) {
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        if (iequals(word, "nan")) {
            return std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
        }
    }
    if (number_end(s, syntax.digit_separators, true) != s.size()) return std::nullopt;
    if (syntax.digit_separators && s.find('_') != std::string_view::npos) {
        return convert(without_underscores(s), syntax.out_of_range);
    }
    return convert(s, syntax.out_of_range);
}

std::optional<ScannedNumber> scan_number(std::string_view text, const NumberSyntax& syntax) {
    const std::size_t end = number_end(text, false, false);
    if (end == 0) return std::nullopt;
    const auto value = convert(text.substr(0, end), syntax.out_of_range);
    if (!value) return std::nullopt;
    return ScannedNumber{*value, end};
}

std::optional<long long> parse_integer(std::string_view text, const NumberSyntax& syntax) {
    std::string_view s = syntax.blanks ? trim(text) : text;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || skip_digits(s, 0, syntax.digit_separators) != s.size()) return std::nullopt;
    const std::string digits = without_underscores(s);
    unsigned long long magnitude = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (res.ec != std::errc()) return std::nullopt;
    const auto max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (magnitude > max + (negative ? 1 : 0)) return std::nullopt;
    if (negative)
        return magnitude == max + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

}  // namespace toolkit
