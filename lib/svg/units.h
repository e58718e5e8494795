#pragma once

// Lengths, the page size and the viewBox mapping of a document.
//
// Everything the system computes is in document coordinates: user units after every
// group transform and after the viewBox mapping, one unit being one CSS pixel.

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace host {
class Node;
class Transform;
}  // namespace host

namespace korvanell {

// User units per millimetre (96 / 25.4).
inline constexpr double PIXELS_PER_MM = 3.7795275590551185;

// Splits a length text into its number and unit ("px" for a bare number). The units
// are in, cm, mm, pt, pc, px and "%". Anything else throws host::ValueError with the
// text "parseLengthWithUnits: unknown unit <text>".
std::pair<double, std::string> parse_length_with_units(std::string_view text);

// The length in px. A percentage has nothing to be a percentage of here and fails
// like an unknown unit.
double convert_length(std::string_view text);

}  // namespace korvanell
