#pragma once

#include <memory>
#include <optional>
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

// The same for many paths into one polygon: what every clamp needs of the
// shape (its slightly enlarged copy prepared for inside tests, its boundary
// prepared for crossing tests, its parts and usable holes) is built once here
// rather than per path. It borrows the polygon, which must outlive it; like a
// prepared geometry, one object serves one thread at a time, and while a
// PolygonClampSharing lives, only the thread that built it.
class PolygonClamp {
public:
    explicit PolygonClamp(const geos::GeometryView& polygon);
    PolygonClamp(const PolygonClamp&) = delete;
    PolygonClamp& operator=(const PolygonClamp&) = delete;

    std::vector<Point> clamp(const std::vector<Point>& path, double max_stitch_length = 0,
                             bool check_distance = true) const;
    // Whether `clamp` hands this line's path back unchanged because it lies
    // inside the enlarged shape (false when the shape could not be prepared).
    // The enlarged shape keeps a path that runs along the border clear of its
    // own border, so this stays a quick indexed test where one against the
    // shape itself needs a full comparison of the two geometries.
    bool keeps(const geos::GeometryView& line) const;
    // The same test, telling a line that leaves the enlarged shape (false) from
    // one the engine could not decide or a shape that could not be prepared
    // (nothing); after a false, `clamp_leaving` spares `clamp` its first test.
    std::optional<bool> kept(const geos::GeometryView& line) const;
    // `clamp` for a path whose line `kept` has just found leaving the enlarged shape.
    std::vector<Point> clamp_leaving(const std::vector<Point>& path, double max_stitch_length = 0,
                                     bool check_distance = true) const;

private:
    std::vector<Point> clamp_split(const std::vector<Point>& path, double max_stitch_length, bool check_distance,
                                   bool leaves) const;

    std::vector<geos::GeometryView> parts_;
    std::vector<geos::GeometryView> holes_;  // holes that may serve as borders, in order
    // Absent when the geometry engine could not build them: paths then come back unchanged.
    // The enlarged shape may be shared with other clamps (see PolygonClampSharing).
    std::shared_ptr<const geos::PreparedGeometry> inside_;
    geos::Geometry boundary_;
    std::optional<geos::PreparedGeometry> crossing_;
};

// While one of these lives on a thread, clamps built there for polygons equal
// to the bit share one enlarged shape and its inside index: the enlargement is
// the costliest part of a clamp, and a fill clamps the same outline once per
// underlay and once more for its top stitching. What is shared goes when the
// last of these on the thread ends; they nest.
class PolygonClampSharing {
public:
    PolygonClampSharing();
    ~PolygonClampSharing();
    PolygonClampSharing(const PolygonClampSharing&) = delete;
    PolygonClampSharing& operator=(const PolygonClampSharing&) = delete;
};

}  // namespace korvanell
