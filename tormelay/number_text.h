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
double round_half_even(double value);

// printf-style "%.<digits>f" with halves resolved on the exact binary value, as C does.
void append_fixed(std::string& out, double value, int digits);

}  // namespace tormelay
