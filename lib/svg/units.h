#pragma once

// Lengths, the page size and the viewBox mapping of a document.
//
// Everything the system computes is in document coordinates: user units after every
// group transform and after the viewBox mapping, one unit being one CSS pixel.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "host/transform.h"

namespace host {
class Node;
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

// The root's viewBox as four texts (min-x, min-y, width, height); commas count as
// blanks. A missing viewBox, or one that is not four numbers, gives "0 0 0 0".
std::array<std::string, 4> get_viewbox(const host::Node& root);

// (width, height) of the page in px. Both "100%", or either one missing, take the
// viewBox size instead. A single percentage is a share of the viewBox size.
std::pair<double, double> get_doc_size(const host::Node& root);

// The mapping from the root's user units to document coordinates: scale first (page
// size / viewBox size, rounded to six decimals, one factor for both axes unless
// preserveAspectRatio is "none": the larger with "slice", else the smaller), then a
// shift by minus the viewBox origin, unscaled: (x, y) -> (sx x - vx, sy y - vy).
// No scale when the viewBox has no width or height.
//
// The three functions above are remembered per root. A remembered answer is reused
// only while the root's width, height, viewBox and preserveAspectRatio are what they
// were: a root handle may name another document once the first one is gone.
host::Transform get_viewbox_transform(const host::Node& root);

// The mapping from the root's user units to the page in px as a renderer, and the editor,
// draws it: the viewBox scaled exactly and placed in the page by preserveAspectRatio's
// alignment, then shifted by its origin times the scale. Positions that the editor reports
// (its queries) are on this page, and what must stand beside the page is placed with it;
// it differs from get_viewbox_transform by a shift only (and by that mapping's rounding).
host::Transform get_page_transform(const host::Node& root);

}  // namespace korvanell
