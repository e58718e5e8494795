#pragma once

// Joining closed rows into their neighbours. The parallel-offset and buffer rows of
// guided fill include closed rows that lie wholly inside the shape; the fill routing
// engine can only enter rows from the outline, so such a ring is spliced into the
// ring around it (innermost into outermost) and then into an open row that passes
// within one row spacing, where it is sewn as a detour of that row. Geometry in px.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// A row as its points; closed when its first and last points are equal.
using OffsetLine = std::vector<Point>;

// The rows with every ring that could be joined spliced in, to be staggered and cut by
// the caller. Rows that all touch the shape's exterior come back unchanged. `skip_last`
// leaves out the first and last point of an inner ring joined into another ring (whose
// points are first spaced at most `max_stitch_length` apart).
std::vector<OffsetLine> connect_offset_lines(const geos::GeometryView& shape, const std::vector<OffsetLine>& rows,
                                             double spacing, bool skip_last, double max_stitch_length);

// The steps, exposed for their own tests.
namespace detail {

struct SplitOffsetLines {
    std::vector<OffsetLine> outline;  // rows touching the exterior (closed ones rolled to start outside)
    std::vector<OffsetLine> inner;    // closed rows touching the shape but not its exterior
};
SplitOffsetLines _split_segment_types(const geos::GeometryView& shape, const std::vector<OffsetLine>& rows);

// Joins each ring into the first larger ring that covers it (`relations[i]`); the joined
// rings replace the outer ones and every ring that had a partner is removed.
void _connect_within(std::vector<OffsetLine>& rings, const std::vector<std::optional<std::size_t>>& relations,
                     double spacing, bool skip_last, double max_stitch_length);

// The outer ring with the inner one spliced in, or absent when no place within
// `spacing` + `tolerance` joins them.
std::optional<OffsetLine> _connect_linearrings(OffsetLine inner, OffsetLine outer, double spacing, double tolerance,
                                               bool skip_last, double max_stitch_length);

// Splices the rings into the rows in at most six passes; the rows, with the rings that
// found a place in them.
std::vector<OffsetLine> _connect_rings_to_regular_lines(const geos::GeometryView& shape, std::vector<OffsetLine> rows,
                                                        std::vector<OffsetLine> rings, double spacing);

// The row with the ring spliced in where both pass within 1.5 spacings of each other
// inside the shape, or absent.
std::optional<OffsetLine> _connect_linearring_with_linestring(const OffsetLine& ring, const OffsetLine& row,
                                                              const geos::GeometryView& shape, double spacing);

// Two lines re-joined at their closest points into two others.
std::pair<OffsetLine, OffsetLine> _connect_linestrings(const OffsetLine& a, const OffsetLine& b, double spacing);

// The closed line started at the midpoint of its first stretch outside `area`, or
// unchanged when it has none.
OffsetLine roll_to_first_outside(const OffsetLine& ring, const geos::GeometryView& area);

}  // namespace detail

}  // namespace korvanell
