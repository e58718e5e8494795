#pragma once

// Two gratings of straight lines cut at their crossings without the geometry
// engine's overlay: each line meets only the few lines of the other grating that
// reach it, and the crossing points come from the engine's own segment arithmetic,
// so the pieces are those the engine's difference of the two sets gives, point for
// point and in the same order.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitches/flat_lines.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// The pieces that lines [first, last) of `lines` fall into where the lines of `by`
// meet them, line by line, each line's pieces from its start to its end. Every line
// has two points; lines within one set are parallel and never overlap. Nothing is
// returned when some meeting is not a plain crossing (two lines along each other, a
// crossing point that rounding puts off both lines): the engine must cut those.
std::optional<FlatLines> cut_at_crossings(const std::vector<std::vector<Point>>& lines, std::size_t first,
                                          std::size_t last, const std::vector<std::vector<Point>>& by);

// The segments of every ring of a polygon or of the polygons of a collection, repeated points
// left out as the engine leaves them out before it nodes.
std::vector<std::pair<Point, Point>> outline_segments(const geos::GeometryView& shape);

// The engine's snap of segment a-b to the points of `pieces[i]` for every i in `which`, where it
// can be told without the engine: the ends move to the one point within `tolerance` of each, if
// any, and no other point comes within `tolerance` of the segment. Nothing where a point lies so
// near the tolerance that rounding could decide, where several points lie within it of one end,
// or where one lies within it of the segment away from its ends (the engine would put a vertex
// there): the engine must snap those.
std::optional<std::vector<Point>> snap_segment_ends(Point a, Point b, const FlatLines& pieces,
                                                    const std::vector<std::size_t>& which, double tolerance);

namespace detail {
enum class Meeting { None, At, Unsure };
// Where segment p1-p2 meets segment q1-q2, as the engine's noding puts it.
Meeting segment_meeting(Point p1, Point p2, Point q1, Point q2, Point& at);
}  // namespace detail

}  // namespace korvanell
