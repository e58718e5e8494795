#pragma once

// The outer boundary of the area within a distance of some lines, traced on a grid. Buffering
// a long tangled line with the geometry engine costs far more than its points: the offset
// curves of every pair of nearby stitches cross, and noding them grows with the crossings. The
// grid costs the points of the lines' surroundings it visits, (distance / step)^2 for every
// step along the lines, whatever the lines do and however large their box, at the price of a
// boundary that is only as exact as the step allows.

#include <cstddef>
#include <vector>

#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// How many grid points tracing an outline visits at most, about.
inline constexpr std::size_t OUTLINE_MAX_GRID_POINTS = std::size_t{1} << 23;

// One closed ring (the first point repeated at the end) per separate part of the area within
// `distance` of the lines, running along that part's outside; holes in a part are filled (a
// part inside another's hole has a ring of its own). The grid step is a tenth of the distance
// for a few short lines, a fifth for longer ones, or coarser where the lines' surroundings
// would take more than about `max_grid_points` visits, so a ring lies within a tenth of the
// distance of the exact boundary, mostly within a few hundredths, the worst at concave
// corners, which it cuts (within about a step where the grid is coarser, and at least a step
// from the lines). Empty when the lines have no point, the distance is not positive, or a
// coordinate is not finite.
std::vector<std::vector<Point>> traced_outlines(const std::vector<std::vector<Point>>& lines, double distance,
                                                std::size_t max_grid_points = OUTLINE_MAX_GRID_POINTS);

// How many grid points the outlines traced on the calling thread have visited so far: what
// tracing cost, for the tests and benchmarks that hold it to the lines' size.
std::size_t traced_grid_points();

}  // namespace korvanell
