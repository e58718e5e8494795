#pragma once

// Ripple stitch: a stroke sewn as a series of copies of one line (the ripple lines). The
// copies shrink from the stroke toward a target point, follow a guide line, sit on the rungs
// of a guide satin, or lie between the two rails of the stroke itself.
//
// The geometry of the copies is built as helper lines: helper line j follows vertex j of the
// copied line through every copy (for a stroke with two rails, it runs across the rails at
// one place), so point k of every helper line belongs to copy k. The ripple lines are read
// across them, sewn as one running path, reversed and repeated as asked, crossed by a grid,
// and cut to the stroke's clip path, where the pieces are routed with the fill routing
// engine. Lengths in px; angles in radians (atan2 in the document frame).
//
// The stroke element hands over everything it reads as a `RippleStroke`; the satin columns
// the ripple reads (the stroke's own rails, a guide satin) come behind `RippleSatin`.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitches/auto_fill.h"
#include "lib/svg/units.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

using RipplePointPair = std::pair<Point, Point>;
// The part of both rails between two neighbouring rungs: rail 0, rail 1.
using RippleSection = std::pair<std::vector<Point>, std::vector<Point>>;
using RippleLines = std::vector<std::vector<Point>>;

// A satin column as the ripple reads it.
class RippleSatin {
public:
    virtual ~RippleSatin() = default;
    // Needle pairs (rail 0, rail 1) from the start of the rails to their end, about `spacing` apart.
    virtual std::vector<RipplePointPair> plot_points_on_rails(double spacing) const = 0;
    // The rails cut at the rungs.
    virtual std::vector<RippleSection> flattened_sections() const = 0;
    // The line through the middles of the satin's stitch pairs.
    virtual std::vector<Point> center_line() const = 0;
};

// Everything ripple stitch reads of a stroke.
struct RippleStroke {
    // The stroke's unclipped lines (each of at least two points); the first is the outline.
    RippleLines lines;
    // One line whose ends lie less than 0.05 px apart.
    bool closed = false;
    // The on-curve vertices of the first subpath as drawn, for manual placement.
    std::vector<Point> manual_outline;
    // The stroke's own rails, read as a satin; only needed for a stroke of several lines.
    std::shared_ptr<const RippleSatin> satin;
    // The guide: none, the first line of a stroke guide line, or a satin (a satin guide line,
    // or a stroke guide line of several subpaths) read with the stroke's rail choices.
    std::optional<std::vector<Point>> guide_line;
    std::shared_ptr<const RippleSatin> guide_satin;
    std::optional<std::vector<Point>> anchor_line;
    // The "target_point" command's point, else the centre of the stroke's hull.
    Point target;
    // Borrowed; must outlive the call. Null without a clip path.
    const geos::Geometry* clip_shape = nullptr;

    bool manual_pattern_placement = false;
    double grid_size = 0;
    std::vector<double> running_stitch_length{2.5 * PIXELS_PER_MM};
    double running_stitch_tolerance = 0.2 * PIXELS_PER_MM;
    bool enable_random_stitch_length = false;
    double random_stitch_length_jitter = 0.1;
    std::string random_seed;
    long long line_count = 10;
    // Absent when unset; a value of 0 or less counts as unset.
    std::optional<double> min_line_dist;
    long long join_style = 0;  // 0 flat, 1 point; any other value acts as 0
    bool flip_copies = true;
    double exponent = 1;
    bool flip_exponent = false;
    // "default", "render_at_rungs" or "adaptive"; anything else acts as "default".
    std::string satin_guide_pattern_position = "default";
    double scale_start = 100;  // percent
    double scale_end = 0;      // percent
    long long scale_axis = 0;  // 0 both axes, 1 x only, 2 y only, 3 neither
    bool rotate_ripples = true;
    double staggers = 1;
    long long skip_start = 0;
    long long skip_end = 0;
    bool reverse = false;
    long long repeats = 1;
    bool grid_first = false;
};

// A ripple that would need more copies or stitches than a machine file can sensibly hold;
// the element turns it into a message that names it.
class RippleLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The copies and the lines that cross them.
struct RippleHelperLines {
    bool linear = true;  // false only for a closed stroke
    RippleLines lines;
    RippleLines grid_lines;
};

// One list per stitch group: the ripple (and its grid) without a clip path, one list per
// routed piece with one. Routed travel stitches carry the tag "travel".
std::vector<std::vector<Stitch>> ripple_stitch(const RippleStroke& stroke);

// ---- helper lines

RippleHelperLines _get_helper_lines(const RippleStroke& stroke);

// n fractions from start to end, raised to the exponent; flipped: 1 - the mirrored value.
std::vector<double> _get_steps(long long n, double start = 0.0, double end = 1.0, double exponent = 1,
                               bool flip = false);

long long _line_count_adjust(const RippleStroke& stroke, long long count);
long long _get_satin_line_count(const RippleStroke& stroke, const std::vector<RipplePointPair>& pairs);
long long _get_target_line_count(const RippleStroke& stroke, Point target, const std::vector<Point>& outline);
long long _get_guided_line_count(const RippleStroke& stroke, const std::vector<Point>& guide_line);

RippleLines _get_satin_ripple_helper_lines(const RippleStroke& stroke, bool grid = false);
RippleLines _target_point_helper_lines(const RippleStroke& stroke, const std::vector<Point>& outline);
RippleLines _generate_guided_helper_lines(const RippleStroke& stroke, const std::vector<Point>& outline,
                                          const std::vector<double>& spacing, const std::vector<Point>& guide_line);
RippleLines generate_satin_guide_helper_lines(const RippleStroke& stroke, const std::vector<Point>& outline,
                                              const RippleSatin& guide);

// Each helper line one point shorter, so that ripple line j runs from copy j to copy j + 1;
// with point edge and alternation, odd lines run the other way.
RippleLines _converge_helper_line_points(const RippleLines& helper_lines, bool point_edge = false,
                                         bool alternate = true);

// Translated, then turned (when the rotation is not 0) and scaled about the origin.
std::vector<Point> _transform_outline(Point translation, double rotation, double scaling,
                                      const std::vector<Point>& geometry, Point origin, long long scale_axis);

double get_rotation(Point a, Point b);

// ---- placement

// One stitched row: the line sewn from the stagger phase of row `row` on.
std::vector<Point> apply_stagger(const std::vector<Point>& line, const std::vector<double>& stitch_length,
                                 double staggers, long long row, double tolerance, bool is_random, double jitter,
                                 const std::string& seed);

namespace ripple {

// The clipped, routed lists of one stitch list; `start` defaults to the first clipped point.
std::vector<std::vector<Stitch>> clip_and_route(const RippleStroke& stroke, const std::vector<Stitch>& stitches,
                                                bool drop_leading_travel, bool drop_trailing_travel,
                                                std::optional<Point> start = std::nullopt);

std::vector<Stitch> path_to_stitches(const geos::GeometryView& clip, const StitchPath& path, FillGraph& travel_graph,
                                     const FillGraph& fill_graph, const std::vector<double>& stitch_length,
                                     double tolerance);

std::vector<Stitch> travel(const geos::GeometryView& clip, const FillGraph& travel_graph, const PathEdge& edge,
                           const std::vector<double>& stitch_length, double tolerance);

// The parts of a polyline inside the clip, in the order the polyline runs through them.
RippleLines clip_polyline(const std::vector<Point>& polyline, const geos::GeometryView& clip);

}  // namespace ripple

}  // namespace korvanell
