#include "toolkit/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "toolkit/parse.h"

namespace toolkit {

namespace {

// "nan", "inf" or "-inf" for the values that have no digits; false for every other value.
bool append_special(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "nan";
    } else if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
    } else {
        return false;
    }
    return true;
}

}  // namespace

void append_shortest_text(std::string& out, double v) {
    if (append_special(out, v)) return;
    // Shortest round-trip digits in scientific form ("-1.2345e+02"), laid out again. Stack
    // buffers only: writers call this for every coordinate.
    char sci[40];
    const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* p = sci;
    const char* const end = res.ptr;
    char buf[48];
    char* o = buf;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    char digits[24];
    int ndigits = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[ndigits++] = *p;
        ++p;
    }
    int exponent = 0;
    if (p < end) {
        ++p;  // 'e'
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        while (p < end) exponent = exponent * 10 + (*p++ - '0');
        if (negative) exponent = -exponent;
    }
    if (exponent < -4 || exponent >= 16) {
        *o++ = digits[0];
        if (ndigits > 1) {
            *o++ = '.';
            for (int i = 1; i < ndigits; ++i) *o++ = digits[i];
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) *o++ = '0';
        o = std::to_chars(o, buf + sizeof buf, magnitude).ptr;
    } else if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
        for (int i = 0; i < ndigits; ++i) *o++ = digits[i];
    } else {
        const int int_len = exponent + 1;
        for (int i = 0; i < int_len; ++i) *o++ = i < ndigits ? digits[i] : '0';
        *o++ = '.';
        if (ndigits <= int_len) {
            *o++ = '0';
        } else {
            for (int i = int_len; i < ndigits; ++i) *o++ = digits[i];
        }
    }
    out.append(buf, static_cast<std::size_t>(o - buf));
}

std::string shortest_text(double v) {
    std::string out;
    append_shortest_text(out, v);
    return out;
}

void append_json_number(std::string& out, double v) {
    if (std::isnan(v))
        out += "NaN";
    else if (std::isinf(v))
        out += v < 0 ? "-Infinity" : "Infinity";
    else
        append_shortest_text(out, v);
}

void append_fixed_text(std::string& out, double v, int decimals) {
    if (append_special(out, v)) return;
    if (decimals < 0) decimals = 0;
    // The longest fixed text of a double has about 310 digits before the point. Writers call
    // this for every coordinate, so the usual few places stay on the stack.
    char small[64];
    if (v > -1e15 && v < 1e15 && decimals < 32) {
        const auto res = std::to_chars(small, small + sizeof small, v, std::chars_format::fixed, decimals);
        out.append(small, static_cast<std::size_t>(res.ptr - small));
        return;
    }
    std::string buf(static_cast<std::size_t>(decimals) + 400, '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    out.append(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
}

std::string fixed_text(double v, int decimals) {
    std::string out;
    append_fixed_text(out, v, decimals);
    return out;
}

void append_integer(std::string& out, long long v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

double round_half_even(double v, int places) {
    if (!std::isfinite(v) || v == 0) return v;
    // Beyond these limits every double is already whole at that place, or rounds to zero.
    if (places > 323) return v;
    if (places < -308) return 0.0 * v;
    double result;
    if (places >= 0) {
        // The correctly rounded decimal text, read back.
        result = parse_number(fixed_text(v, places), {.out_of_range = true}).value_or(v);
    } else {
        const double pow10 = std::pow(10.0, -places);
        const double y = v / pow10;
        double z = std::nearbyint(y);
        if (std::fabs(y - z) == 0.5) z = 2.0 * std::nearbyint(y / 2.0);
        result = z * pow10;
        if (!std::isfinite(result)) return v;
    }
    return std::copysign(result, v);
}

}  // namespace toolkit
