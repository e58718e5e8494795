#pragma once

#include <string>
#include <string_view>

#include "toolkit/affine.h"
#include "toolkit/point.h"

namespace host {

using toolkit::Point;

// SVG's transform matrix is the system's one affine map; host adds the SVG text forms.
using Transform = toolkit::Affine;

// "x, y" with each number in its shortest round-trip form ("3, 4.5").
std::string point_text(const Point& p);

// Reads an SVG transform-attribute text: matrix, translate, scale, rotate (with or
// without a centre), skewX and skewY, in lists separated by blanks and/or commas.
// An empty or blank text is the identity. Anything else throws ValueError.
Transform parse_transform(std::string_view text);

// Short SVG transform text that reads back as the same matrix: "" for the identity,
// "translate(x, y)", "scale(sx, sy)" or "matrix(a, b, c, d, e, f)".
std::string transform_text(const Transform& t);

// The inverse map; throws ValueError when the matrix is singular.
Transform inverse(const Transform& t);

}  // namespace host
