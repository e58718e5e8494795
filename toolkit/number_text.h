#pragma once
// The system's number text, written once for host/ and lib/: files, settings, SVG attributes
// and messages carry these exact bytes.

#include <string>

namespace toolkit {

// Shortest text that reads back to the same double: "1.0", "0.1", "1e-05", "1e+16", "-0.0",
// "inf", "-inf", "nan". Fixed notation for magnitudes in [1e-4, 1e16) with at least one digit
// after the point; exponent notation (sign, at least two digits) otherwise.
std::string shortest_text(double v);
void append_shortest_text(std::string& out, double v);

// Fixed-point text with `decimals` places ("%.Nf"), correctly rounded from the exact binary
// value; "inf", "-inf", "nan" for the special values. Negative decimals count as 0.
std::string fixed_text(double v, int decimals);

// Nearest whole value, ties to the even neighbour (2.5 -> 2.0, 3.5 -> 4.0). inf and nan pass.
double round_half_even(double v);

// The decimal value correctly rounded to `places` decimal places, ties to even; `places` may
// be negative (1250.0 at -2 places is 1200.0). The sign of zero is kept; inf and nan pass.
double round_half_even(double v, int places);

}  // namespace toolkit
