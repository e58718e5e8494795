#pragma once

#include <optional>

#include "lib/geometry/geos.h"

namespace korvanell {

// The result of `shape.set_precision(grid_size)`, found without the engine's
// snap rounding, for a valid single polygon whose rings stay well clear of
// each other and of themselves (a hundred grid cells at least). Rounding then
// carries no vertex across an edge, so all the engine does is round every
// vertex and hand each ring back in its own fixed turn (shell clockwise,
// holes counter-clockwise in a y-up frame) and starting vertex; this builds
// exactly that, and lets the engine round the coordinates so that they and
// the grid the result carries are its own.
//
// The result is valid: no vertex moves by a whole grid cell, so no segment
// reaches another, and every ring keeps its side of the others.
//
// Returns nothing whenever that cannot be shown cheaply: several polygons,
// rings too close, a vertex where the engine's rounding could treat it as a
// crossing, very large coordinates, or too many segment pairs to compare. The
// caller then asks the engine. `shape` must be valid; `grid_size` at most 1e-6.
std::optional<geos::Geometry> quick_set_precision(const geos::GeometryView& shape, double grid_size);

}  // namespace korvanell
