#pragma once
// The system's number text, written once for host/, lib/ and the file package: files,
// settings, SVG attributes and messages carry these exact bytes.

#include <cmath>
#include <string>

namespace toolkit {

// Shortest text that reads back to the same double: "1.0", "0.1", "1e-05", "1e+16", "-0.0",
// "inf", "-inf", "nan". Fixed notation for magnitudes in [1e-4, 1e16) with at least one digit
// after the point; exponent notation (sign, at least two digits) otherwise.
std::string shortest_text(double v);
void append_shortest_text(std::string& out, double v);

// A JSON number: shortest_text, with "NaN", "Infinity" and "-Infinity" for the special values
// (which strict JSON has no form for, but every reader of these files takes).
void append_json_number(std::string& out, double v);

// Fixed-point text with `decimals` places ("%.Nf"), correctly rounded from the exact binary
// value; "inf", "-inf", "nan" for the special values. Negative decimals count as 0.
std::string fixed_text(double v, int decimals);
void append_fixed_text(std::string& out, double v, int decimals);

// Decimal digits with a '-' before negative values.
void append_integer(std::string& out, long long v);

// Nearest whole value, ties to the even neighbour (2.5 -> 2.0, 3.5 -> 4.0); the sign of a zero
// is kept (-0.5 -> -0.0). inf and nan pass. Writers round every coordinate with it, so it is
// kept to a few additions: below 2^52, adding and taking away 2^52 rounds a magnitude to a
// whole number in the processor's rounding mode, which is to the nearest, ties to even.
inline double round_half_even(double v) {
    constexpr double kWhole = 4503599627370496.0;  // 2^52: from here on every double is whole
    const double magnitude = std::fabs(v);
    if (!(magnitude < kWhole)) return v;
    return std::copysign((magnitude + kWhole) - kWhole, v);
}

// The decimal value correctly rounded to `places` decimal places, ties to even; `places` may
// be negative (1250.0 at -2 places is 1200.0). The sign of zero is kept; inf and nan pass.
double round_half_even(double v, int places);

}  // namespace toolkit
