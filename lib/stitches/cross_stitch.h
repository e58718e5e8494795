#pragma once

// Cross stitch of one polygon of a fill. Full crosses (simple, upright, dense upright,
// double and Smyrna crosses and their flipped forms) are sewn as one closed tour per island
// of connected crosses: every cross is entered at one of its connection points and lays its
// lines in its fixed order, and the needle moves from cross to cross only along half lines
// that the crosses cover anyway. Half crosses merge the box diagonals into long rows and
// route them like a fill at 45 degrees inside the outline of the boxes, with bean stitch
// for the thread count. The grid may be rotated. Lengths px, rotation degrees.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitches/cross_geometries.h"
#include "toolkit/point.h"

namespace korvanell {

// What the routing reads of a fill element.
struct CrossStitchParams {
    std::string cross_stitch_method = "simple_cross";
    long long cross_thread_count = 4;
    double cross_rotation = 0;  // degrees
    bool canvas_grid_origin = true;
    std::pair<double, double> cross_offset{0, 0};
    std::pair<double, double> pattern_size{0, 0};
    double fill_coverage = 50;
    double max_cross_stitch_length = 0;
    // The element's rotation centre offset (inkscape:transform-center-x and -y, in px as
    // stored: y counts upwards), when the node has both.
    std::optional<Point> transform_center;
};

// Passes per line beyond this are sewn as this many: every pass multiplies the stitches of
// the whole fill, and no fabric takes more.
inline constexpr long long MAX_THREAD_COUNT = 100;

// One stitch list per island of full crosses, or per part of the outline of half crosses;
// empty when the polygon holds no box.
std::vector<std::vector<Stitch>> cross_stitch(const CrossStitchParams& params, const geos::GeometryView& polygon,
                                              std::optional<Point> start, std::optional<Point> end);

// Full crosses with an even thread count of at least 2.
std::vector<std::vector<Stitch>> even_cross_stitch(const CrossStitchParams& params, const geos::GeometryView& polygon,
                                                   std::optional<Point> start, std::optional<Point> end,
                                                   long long thread_count);

// Half crosses; every row stitch is sewn 1 + 2 * bean_repeats times.
std::vector<std::vector<Stitch>> half_cross_stitch(const CrossStitchParams& params, const geos::GeometryView& polygon,
                                                   std::optional<Point> start, std::optional<Point> end,
                                                   int bean_repeats,
                                                   const geos::GeometryView& original_shape = geos::GeometryView());

// The centre that the grid turns about (absent when the rotation is 0).
std::optional<Point> cross_rotation_center(const CrossStitchParams& params, const geos::GeometryView& polygon);

// Points of the straight line a-b divided into the fewest equal pieces not longer than
// `max_length`, a and b included.
std::vector<Point> divide_line(Point a, Point b, double max_length);

}  // namespace korvanell
