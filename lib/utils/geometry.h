#pragma once

// The shared point type and the small geometry functions that the stitch
// algorithms use on top of the planar-geometry engine. All functions are pure.

#include <optional>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

using geos::Geometry;
using geos::GeometryView;
using OptGeometry = std::optional<Geometry>;
using Coord = std::pair<double, double>;

Point from_geometry_point(const GeometryView& point);

// [part before, part after] of a line cut at a distance; either may be absent.
std::pair<OptGeometry, OptGeometry> cut(const GeometryView& line, double distance, bool normalized = false);
// N + 1 parts for N distances measured from the start of the whole line.
std::vector<OptGeometry> cut_multiple(const GeometryView& line, std::vector<double> distances, bool normalized = false);
// A linear ring with the same points that starts at the given distance.
Geometry roll_linear_ring(const GeometryView& ring, double distance, bool normalized = false);
Geometry reverse_line_string(const GeometryView& line);

Geometry ensure_multi_line_string(const GeometryView& thing, double min_size = 0);
Geometry ensure_geometry_collection(const GeometryView& thing);
Geometry ensure_multi_polygon(const GeometryView& thing, double min_size = 0);
Geometry ensure_multi_point(const GeometryView& thing, bool line_endpoints = false);
Geometry ensure_polygon(const GeometryView& thing);
// The non-empty polygons of `geometry`, collections searched through, appended to `out`.
void append_polygons(const GeometryView& geometry, std::vector<Geometry>& out);

// The leading part of a point path, `length` long.
std::vector<Point> cut_path(const std::vector<Point>& points, double length);

// The length of the polyline through the points.
double polyline_length(const std::vector<Point>& line);

// Moves two points apart (positive offsets) or together (negative) along the
// line through them; they may meet but never pass each other.
std::pair<Point, Point> offset_points(Point pos1, Point pos2, std::pair<double, double> offset_px,
                                      std::pair<double, double> offset_proportional);

// Coordinates rounded to 4 decimals (ties to even), consecutive repeats removed.
std::vector<Coord> remove_duplicate_points(const std::vector<Coord>& path);
std::vector<Coord> remove_duplicate_points(const std::vector<Point>& path);

std::vector<Point> line_string_to_point_list(const GeometryView& line);

// Every coordinate of the geometry, in order: points, line vertices, and for polygons the
// exterior ring followed by the hole rings; collections part by part.
void collect_coords(const GeometryView& g, std::vector<Point>& out);

// The non-empty line strings and linear rings of the geometry, collections part by part;
// points and polygons are left out. The views live as long as `g`; the copies outlive it.
void collect_lines(const GeometryView& g, std::vector<GeometryView>& out);
void collect_lines(const GeometryView& g, std::vector<Geometry>& out);
std::vector<Point> coordinate_list_to_point_list(const std::vector<Coord>& coords);

}  // namespace korvanell
