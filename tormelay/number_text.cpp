/*
 * Builds number text by appending to a caller's string. Doubles take one of two routes:
 * append_float_repr takes the shortest round-trip digits from to_chars and lays them out again in
 * plain or exponent form, while append_fixed leaves a set number of decimals to snprintf.
 */
#include "tormelay/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tormelay {

void append_int(std::string& out, std::int64_t value) {
    // The longest value, the lowest 64-bit number, takes 20 characters with its sign.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void append_float_repr(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02", then laid out again.
    // Everything stays in stack buffers: writers call this once or twice per record.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const char* p = buf;
    const char* const end = r.ptr;
    char out_buf[48];
    char* o = out_buf;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    // Shortest round-trip text of a double has at most 17 significant digits. The point is dropped
    // here, so its place is known from exp10 alone.
    char digits[24];
    int ndigits = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[ndigits++] = *p;
        ++p;
    }
    int exp10 = 0;
    if (p < end) {
        ++p;  // 'e'
        const bool negative_exp = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        while (p < end) exp10 = exp10 * 10 + (*p++ - '0');
        if (negative_exp) exp10 = -exp10;
    }
    if (exp10 < -4 || exp10 >= 16) {
        *o++ = digits[0];
        if (ndigits > 1) {
            *o++ = '.';
            for (int i = 1; i < ndigits; ++i) *o++ = digits[i];
        }
        *o++ = 'e';
        *o++ = exp10 < 0 ? '-' : '+';
        const int a = exp10 < 0 ? -exp10 : exp10;
        // Pads the exponent to two digits, so 1e-5 gives "1e-05".
        if (a < 10) *o++ = '0';
        o = std::to_chars(o, out_buf + sizeof out_buf, a).ptr;
    } else if (exp10 < 0) {
        *o++ = '0';
        *o++ = '.';
        // 0.00012 has digits "12" and exp10 -4, so three zeros follow the point.
        for (int i = 0; i < -exp10 - 1; ++i) *o++ = '0';
        for (int i = 0; i < ndigits; ++i) *o++ = digits[i];
    } else {
        // 1500 has digits "15" and exp10 3: four places, filled up with zeros, then ".0". 123.45
        // has exp10 2, so three digits go before the point and "45" after it.
        const int int_len = exp10 + 1;
        for (int i = 0; i < int_len; ++i) *o++ = i < ndigits ? digits[i] : '0';
        *o++ = '.';
        if (ndigits <= int_len) {
            *o++ = '0';
        } else {
            for (int i = int_len; i < ndigits; ++i) *o++ = digits[i];
        }
    }
    out.append(out_buf, static_cast<std::size_t>(o - out_buf));
}

std::string float_repr(double value) {
    std::string s;
    append_float_repr(s, value);
    return s;
}

void append_fixed(std::string& out, double value, int digits) {
    // The largest double has 309 digits before the point, so with sign, point and terminator up to
    // 88 decimals fit for every value.
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<std::size_t>(n));
    } else {
        // Only huge magnitudes with many digits overflow the buffer; fall back to a sized string.
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::snprintf(big.data(), big.size(), "%.*f", digits, value);
        big.pop_back();
        out += big;
    }
}

}  // namespace tormelay
