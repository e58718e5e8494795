#pragma once

#include <optional>
#include <string>
#include <string_view>

// Number text that matches what the original design's scripting runtime writes,
// so that files, settings and messages keep the exact same bytes.
namespace host {

// Shortest text that reads back to the same double, in the form of a float's repr:
// "1.0", "0.1", "1e-05", "1e+16", "-0.0", "inf", "-inf", "nan". Fixed notation is used
// for magnitudes in [1e-4, 1e16), exponent notation (sign, at least two digits) otherwise.
std::string py_repr(double v);

// str(float) is repr(float).
inline std::string py_str(double v) { return py_repr(v); }

// "%.Nf" with correct rounding of the exact binary value; "inf", "-inf", "nan" for
// the special values. Negative decimals count as 0.
std::string py_format_fixed(double v, int decimals);

// round(v, ndigits): the decimal value correctly rounded to ndigits places, ties to
// even; ndigits may be negative (round(1250.0, -2) == 1200.0). inf and nan pass through.
double py_round(double v, int ndigits);

// float(text): blanks around, a sign, digits with single underscores between them,
// fraction, exponent, and "inf", "infinity", "nan" in any case. nullopt when unreadable.
std::optional<double> py_parse_float(std::string_view text);

// int(text): blanks around, a sign, decimal digits with single underscores between them.
// nullopt when unreadable or outside the range of long long.
std::optional<long long> py_parse_int(std::string_view text);

// round(v) with no digits: nearest whole value, ties to even.
double py_round(double v);

}  // namespace host
