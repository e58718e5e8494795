#pragma once

#include <optional>
#include <string>
#include <string_view>

// The system's number text for files, settings and messages, written once so that the same
// value always gives the same bytes.
namespace host {

// Shortest text that reads back to the same double, always marked as a floating-point
// number: "1.0", "0.1", "1e-05", "1e+16", "-0.0", "inf", "-inf", "nan". Fixed notation (a
// whole value ends in ".0") is used for magnitudes in [1e-4, 1e16), exponent notation (sign,
// at least two digits) otherwise.
std::string py_repr(double v);

// The plain text of a double is its shortest round-trip text.
inline std::string py_str(double v) { return py_repr(v); }

// "%.Nf" with correct rounding of the exact binary value; "inf", "-inf", "nan" for
// the special values. Negative decimals count as 0.
std::string py_format_fixed(double v, int decimals);

// The decimal value correctly rounded to `ndigits` places, ties to even; `ndigits` may be
// negative (1250.0 to -2 places is 1200.0). inf and nan pass through.
double py_round(double v, int ndigits);

// A floating-point number from text: blanks around, a sign, digits with single underscores
// between them, fraction, exponent, and "inf", "infinity", "nan" in any case. A value beyond
// the range of double reads as an infinity. nullopt when unreadable.
std::optional<double> py_parse_float(std::string_view text);

// A whole number from text: blanks around, a sign, decimal digits with single underscores
// between them. nullopt when unreadable or outside the range of long long.
std::optional<long long> py_parse_int(std::string_view text);

// The nearest whole value, ties to even.
double py_round(double v);

}  // namespace host
