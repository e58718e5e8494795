#pragma once
// Number text of the package's text formats: whole numbers as plain digits, doubles as the
// shortest text that reads back to the same value, the way the data formats expect it.

#include <cstdint>
#include <string>

namespace tormelay {

// Shortest round-trip text with ".0" on whole values; exponent form ("1e-05", "1e+16") below
// 0.0001 and from 1e16 on; "inf", "-inf" and "nan" for the special values.
std::string float_repr(double value);
void append_float_repr(std::string& out, double value);
void append_int(std::string& out, std::int64_t value);

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Non-finite values stay as they are, and so does a zero; a negative value that rounds to zero
// gives +0.0. The encoder and the writers round every coordinate with it, so it is kept to a few
// additions: adding and taking away 2^52 leaves a double of smaller magnitude rounded to a whole
// number in the processor's rounding mode, which is to the nearest, ties to even.
inline double round_half_even(double value) {
    constexpr double kWhole = 4503599627370496.0;  // 2^52: from here on every double is whole
    if (value > 0) return value < kWhole ? (value + kWhole) - kWhole : value;
    if (value < 0) return value > -kWhole ? (value - kWhole) + kWhole : value;
    return value;
}

// printf-style "%.<digits>f" with halves resolved on the exact binary value, as C does.
void append_fixed(std::string& out, double value, int digits);

}  // namespace tormelay
