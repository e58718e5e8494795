#include "host/pytext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace host {

std::string py_repr(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]XX
    std::array<char, 64> buf{};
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
    int exponent = std::atoi(std::string(sci.substr(epos + 1)).c_str());

    std::string out;
    if (negative) out.push_back('-');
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
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto int_len = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
            out += ".0";
        } else {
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
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    buf.resize(static_cast<size_t>(res.ptr - buf.data()));
    return buf;
}

double py_round(double v, int ndigits) {
    if (!std::isfinite(v) || v == 0) return v;
    // Beyond these limits every double is already whole at that place, or rounds to zero.
    if (ndigits > 323) return v;
    if (ndigits < -308) return 0.0 * v;
    double result;
    if (ndigits >= 0) {
        // The correctly rounded decimal text read back is exactly what the runtime does.
        const std::string text = py_format_fixed(v, ndigits);
        result = std::strtod(text.c_str(), nullptr);
    } else {
        const double pow10 = std::pow(10.0, -ndigits);
        const double y = v / pow10;
        double z = std::nearbyint(y);
        if (std::fabs(y - z) == 0.5) z = 2.0 * std::nearbyint(y / 2.0);
        result = z * pow10;
        if (!std::isfinite(result)) return v;
    }
    return std::copysign(result, v);
}

double py_round(double v) {
    if (!std::isfinite(v)) return v;
    double r = std::nearbyint(v);
    // nearbyint follows the current rounding mode; insist on ties to even.
    const double diff = v - std::trunc(v);
    if (std::fabs(diff) == 0.5) r = 2.0 * std::round(v / 2.0);
    return r;
}

}  // namespace host
