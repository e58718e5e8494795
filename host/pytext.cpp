/*
 * Turns doubles into text, reads doubles and whole numbers back from text, and rounds doubles with
 * ties to even. Both parsers go the same way: strip blanks, take the sign, drop underscores, check
 * every remaining character, and only then hand the digits to a library conversion. Rounding to
 * decimal places reuses the fixed-point writer and reads its text back. Unreadable input gives
 * nullopt instead of an exception.
 */
#include "host/pytext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace host {

std::string py_repr(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Both zeros compare equal to 0, so only the sign bit can tell "-0.0" from "0.0".
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]XX
    std::array<char, 64> buf{};
    // Without a precision argument to_chars writes the fewest digits that still read back to the
    // same value.
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
    std::string_view sci(buf.data(), static_cast<size_t>(res.ptr - buf.data()));

    bool negative = false;
    if (sci.front() == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    const size_t epos = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, epos)) {
        if (ch != '.') digits.push_back(ch);
    }
    // atoi accepts the leading plus that to_chars writes in an exponent such as "+16"; from_chars
    // would refuse it.
    int exponent = std::atoi(std::string(sci.substr(epos + 1)).c_str());

    std::string out;
    if (negative) out.push_back('-');
    // The exponent is that of the first digit, so 0.0001 (-4) is still written in fixed form and
    // 0.00001 (-5) becomes "1e-05".
    if (exponent < -4 || exponent >= 16) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out.push_back('0');
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        out += "0.";
        // For 0.00125 the digits are "125" and the exponent is -3, so two zeros follow the point.
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto int_len = static_cast<size_t>(exponent) + 1;
        // Too few digits to reach the point: 1500 has "15" and needs four places, so two zeros are
        // added before ".0".
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
            out += ".0";
        } else {
            // 123.25 has the digits "12325" and exponent 2, so the first three go before the point
            // and "25" after it.
            out.append(digits, 0, int_len);
            out.push_back('.');
            out.append(digits, int_len);
        }
    }
    return out;
}

std::string py_format_fixed(double v, int decimals) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (decimals < 0) decimals = 0;
    // The longest fixed text of a double is about 310 digits before the point.
    std::string buf(static_cast<size_t>(decimals) + 400, '\0');
    // Rounds the exact binary value, so 0.125 to two places is a true tie and gives "0.12".
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    // to_chars writes no terminator; its end pointer alone tells how much of the buffer is text.
    buf.resize(static_cast<size_t>(res.ptr - buf.data()));
    return buf;
}

double py_round(double v, int ndigits) {
    if (!std::isfinite(v) || v == 0) return v;
    // Beyond these limits every double is already whole at that place, or rounds to zero.
    if (ndigits > 323) return v;
    // Multiplying instead of returning a plain 0.0 keeps the sign of v on the zero.
    if (ndigits < -308) return 0.0 * v;
    double result;
    if (ndigits >= 0) {
        // Reading back the correctly rounded decimal text gives the double nearest to the
        // rounded decimal value, which is the result this rounding promises.
        const std::string text = py_format_fixed(v, ndigits);
        result = std::strtod(text.c_str(), nullptr);
    } else {
        const double pow10 = std::pow(10.0, -ndigits);
        const double y = v / pow10;
        double z = std::nearbyint(y);
        // Half of a tie ends in .25 or .75, which is no tie itself, and doubling its rounding
        // gives an even number: 1350 to -2 places has y = 13.5, halved 6.75, rounded 7, so z = 14
        // and the result is 1400.
        if (std::fabs(y - z) == 0.5) z = 2.0 * std::nearbyint(y / 2.0);
        result = z * pow10;
        // Rounding up can leave the range of double, as with 1.7e308 to -308 places; the value is
        // then returned unrounded.
        if (!std::isfinite(result)) return v;
    }
    // A result of zero keeps the sign of v, so -0.4 to 0 places is -0.0.
    return std::copysign(result, v);
}

namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }
bool is_dec(char ch) { return ch >= '0' && ch <= '9'; }

// Returns a view into the caller's text, which is empty when there is nothing but blanks.
std::string_view strip(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Removes underscores that stand between two digits; nullopt for any other underscore.
std::optional<std::string> drop_digit_separators(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            // The tests for the first and last place come first, so the neighbours are read only
            // where they exist. "1_000" passes; "_1", "1__0" and "1_.5" do not.
            if (i == 0 || i + 1 == s.size() || !is_dec(s[i - 1]) || !is_dec(s[i + 1])) return std::nullopt;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::optional<double> py_parse_float(std::string_view text) {
    std::string_view s = strip(text);
    if (s.empty()) return std::nullopt;
    bool negative = false;
    std::string_view body = s;
    // The body may be empty after this, as for a lone "+"; the digit count below then refuses it.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const std::string word = lower(body);
    if (word == "inf" || word == "infinity") {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (word == "nan") return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    auto cleaned = drop_digit_separators(body);
    if (!cleaned) return std::nullopt;
    const std::string& b = *cleaned;
    // digits [. digits] | . digits, then an optional exponent
    size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < b.size() && is_dec(b[i])) { ++i; ++int_digits; }
    if (i < b.size() && b[i] == '.') {
        ++i;
        while (i < b.size() && is_dec(b[i])) { ++i; ++frac_digits; }
    }
    // Either side of the point may be missing but not both: "5." and ".5" pass, "." does not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < b.size() && (b[i] == 'e' || b[i] == 'E')) {
        ++i;
        if (i < b.size() && (b[i] == '+' || b[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < b.size() && is_dec(b[i])) { ++i; ++exp_digits; }
        if (exp_digits == 0) return std::nullopt;
    }
    // Text left over is refused here, including forms strtod would take by itself, such as "0x10".
    if (i != b.size()) return std::nullopt;
    const double value = std::strtod(b.c_str(), nullptr);  // overflow gives inf
    // The sign is applied last, so "-0" reads as negative zero.
    return negative ? -value : value;
}

std::optional<long long> py_parse_int(std::string_view text) {
    std::string_view s = strip(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    auto cleaned = drop_digit_separators(s);
    if (!cleaned || cleaned->empty()) return std::nullopt;
    // from_chars stops at the first non-digit and still reports success, so without this loop
    // "12x" would read as 12.
    for (char ch : *cleaned) {
        if (!is_dec(ch)) return std::nullopt;
    }
    unsigned long long magnitude = 0;
    auto res = std::from_chars(cleaned->data(), cleaned->data() + cleaned->size(), magnitude);
    if (res.ec != std::errc()) return std::nullopt;
    const auto max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (!negative && magnitude > max) return std::nullopt;
    // The negative range reaches one further than the positive one, hence max + 1.
    if (negative && magnitude > max + 1) return std::nullopt;
    // The magnitude of the smallest long long does not fit that type, so it cannot be made by
    // negation and is returned directly.
    if (negative) return magnitude == max + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

double py_round(double v) {
    if (!std::isfinite(v)) return v;
    double r = std::nearbyint(v);
    // nearbyint follows the current rounding mode; insist on ties to even.
    const double diff = v - std::trunc(v);
    // std::round ignores the rounding mode, and half of a tie is no tie: 2.5 gives 1.25, then 1,
    // then 2, while 3.5 gives 1.75, then 2, then 4.
    if (std::fabs(diff) == 0.5) r = 2.0 * std::round(v / 2.0);
    return r;
}

}  // namespace host
