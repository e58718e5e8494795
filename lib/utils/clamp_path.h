#pragma once

#include <vector>

#include "lib/geometry/geos.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// Keeps a point path inside a polygon: every stretch where the path leaves the
// shape is replaced by the shorter way along the border ring it crossed (a hole
// when the path went into one, else the exterior). With `max_stitch_length` > 0
// the kept pieces are densified to at most that segment length. With
// `check_distance`, gaps between consecutive inside pieces (the path touched
// the border) wider than 0.01 px are bridged along the border as well.
// A path that never leaves the shape, or one the geometry engine cannot split,
// comes back unchanged. A path wholly outside becomes the border arc between
// the points nearest its ends, running from its first end towards its last.
std::vector<Point> clamp_path_to_polygon(const std::vector<Point>& path, const geos::GeometryView& polygon,
                                         double max_stitch_length = 0, bool check_distance = true);

}  // namespace korvanell
