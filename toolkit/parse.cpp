#include "toolkit/parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "toolkit/text.h"

namespace toolkit {

namespace {

constexpr bool is_digit(char c, bool hexadecimal) {
    return hexadecimal ? hex_digit_value(c) >= 0 : toolkit::is_digit(c);
}

// Digits from s[p] on, with single underscores between two digits when allowed.
std::size_t skip_digits(std::string_view s, std::size_t p, bool separators, bool hexadecimal = false) {
    const auto digit = [&](std::size_t k) { return is_digit(s[k], hexadecimal); };
    while (p < s.size()) {
        if (digit(p)) {
            ++p;
        } else if (separators && s[p] == '_' && p > 0 && digit(p - 1) && p + 1 < s.size() && digit(p + 1)) {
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

// Whether an unsigned decimal number that no double holds lies beyond the largest double
// rather than below the smallest. Such a magnitude is at least 1e308 or below 1e-323, so the
// decimal exponent of its first significant digit tells the two apart.
bool beyond_largest(std::string_view number) {
    const std::size_t mantissa_end = std::min(number.find_first_of("eE"), number.size());
    // The place of each digit counted from the point: 0 for the units, -1 for the tenths.
    long long place = static_cast<long long>(std::min(number.find('.'), mantissa_end)) - 1;
    std::optional<long long> order;
    for (std::size_t p = 0; p < mantissa_end && !order; ++p) {
        if (number[p] == '.') continue;
        if (number[p] != '0') order = place;
        --place;
    }
    if (!order) return false;
    long long exponent = 0;
    if (mantissa_end < number.size()) {
        std::size_t q = mantissa_end + 1;
        const bool negative = number[q] == '-';
        if (number[q] == '+' || number[q] == '-') ++q;
        // Far beyond any double's range the exponent needs no more digits.
        for (; q < number.size(); ++q) exponent = std::min(exponent * 10 + (number[q] - '0'), 1'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    return *order + exponent > 0;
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
        // Saturated: infinity past the largest double, zero below the smallest.
        value = beyond_largest(number) ? std::numeric_limits<double>::infinity() : 0.0;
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

// "inf", "infinity" or "nan" in any case after an optional sign, at the start of the text:
// the value and the characters it takes (with `whole`, only when it takes the whole text).
std::optional<ScannedNumber> scan_word(std::string_view s, bool whole) {
    std::size_t sign = 0;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        sign = 1;
    }
    const std::string_view word = s.substr(sign);
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const std::string_view name : {"infinity", "inf", "nan"}) {
        if (!istarts_with(word, name) || (whole && word.size() != name.size())) continue;
        const double value = name == "nan"
                                 ? std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0)
                             : negative ? -inf
                                        : inf;
        return ScannedNumber{value, sign + name.size()};
    }
    return std::nullopt;
}

// The value of a run of digits (no separators) with its sign; beyond long long nullopt, or
// its least or greatest value when the syntax saturates.
std::optional<long long> whole_value(std::string_view digits, bool negative, const NumberSyntax& syntax) {
    constexpr long long least = std::numeric_limits<long long>::min();
    constexpr long long greatest = std::numeric_limits<long long>::max();
    constexpr auto max = static_cast<unsigned long long>(greatest);
    unsigned long long magnitude = 0;
    const auto res =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, syntax.hexadecimal ? 16 : 10);
    if (res.ec == std::errc::result_out_of_range || (res.ec == std::errc() && magnitude > max + (negative ? 1 : 0))) {
        if (!syntax.saturate) return std::nullopt;
        return negative ? least : greatest;
    }
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nullopt;
    if (negative) return magnitude == max + 1 ? least : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

}  // namespace

std::optional<double> parse_number(std::string_view text, const NumberSyntax& syntax) {
    std::string_view s = syntax.blanks ? trim(text) : text;
    if (s.empty()) return std::nullopt;
    if (!syntax.plus_sign && s.front() == '+') return std::nullopt;
    if (syntax.words) {
        if (const auto word = scan_word(s, true)) return word->value;
    }
    if (number_end(s, syntax.digit_separators, true) != s.size()) return std::nullopt;
    if (syntax.digit_separators && s.find('_') != std::string_view::npos) {
        return convert(without_underscores(s), syntax.out_of_range);
    }
    return convert(s, syntax.out_of_range);
}

std::optional<ScannedNumber> scan_number(std::string_view text, const NumberSyntax& syntax) {
    std::size_t start = 0;
    if (syntax.blanks) {
        while (start < text.size() && is_blank(text[start])) ++start;
    }
    const std::string_view s = text.substr(start);
    if (!syntax.plus_sign && !s.empty() && s.front() == '+') return std::nullopt;
    if (syntax.words) {
        if (const auto word = scan_word(s, false)) return ScannedNumber{word->value, start + word->length};
    }
    const std::size_t end = number_end(s, false, false);
    if (end == 0) return std::nullopt;
    const auto value = convert(s.substr(0, end), syntax.out_of_range);
    if (!value) return std::nullopt;
    return ScannedNumber{*value, start + end};
}

std::optional<long long> parse_integer(std::string_view text, const NumberSyntax& syntax) {
    std::string_view s = syntax.blanks ? trim(text) : text;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        if (!syntax.plus_sign && s.front() == '+') return std::nullopt;
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || skip_digits(s, 0, syntax.digit_separators, syntax.hexadecimal) != s.size()) return std::nullopt;
    return whole_value(without_underscores(s), negative, syntax);
}

std::optional<ScannedInteger> scan_integer(std::string_view text, const NumberSyntax& syntax) {
    std::size_t p = 0;
    if (syntax.blanks) {
        while (p < text.size() && is_blank(text[p])) ++p;
    }
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        if (!syntax.plus_sign && text[p] == '+') return std::nullopt;
        negative = text[p] == '-';
        ++p;
    }
    const std::size_t digits = p;
    p = skip_digits(text, p, false, syntax.hexadecimal);
    if (p == digits) return std::nullopt;
    const auto value = whole_value(text.substr(digits, p - digits), negative, syntax);
    if (!value) return std::nullopt;
    return ScannedInteger{*value, p};
}

}  // namespace toolkit
