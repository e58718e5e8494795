#pragma once

// Linear-gradient fill: straight rows at right angles to the gradient line, each row in
// one of the stop colours. Between two stops the rows of the two colours interleave, the
// second colour's share growing towards the second stop; transparent stops leave their
// rows unsewn. Each colour's rows are routed on their own and become one stitch group of
// that colour. Without a gradient the fill's own colour fades out along the fill angle.
// Lengths px, angles radians.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/document.h"
#include "host/gradient.h"
#include "lib/geometry/geos.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/stitches/fill_common.h"
#include "lib/threads/color.h"
#include "toolkit/box.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// One gradient stop as the fill sews it: absent colour for a transparent stop.
struct GradientStopColor {
    double offset = 0;
    std::optional<ThreadColor> color;
};

// The gradient in document coordinates.
struct GradientInfo {
    std::vector<GradientStopColor> stops;
    Point start, end;
    double angle = 0;  // of the line from start to end
};

// The gradient line's ends in document coordinates: the gradient's own transform and its
// bounding-box units resolved in the painted node's coordinates, then the node's
// transforms applied. The gradient element is only read, never changed.
std::pair<Point, Point> gradient_start_end(const host::Node& node, const host::LinearGradient& gradient);
// atan2 of the gradient line; absent without a gradient.
std::optional<double> gradient_angle(const host::Node& node, const std::optional<host::LinearGradient>& gradient);
// Stops with their computed colours ("black" for an unreadable colour, none for an
// opacity of 0), and the line. Throws host::ValueError for an unreadable coordinate.
GradientInfo read_gradient(const host::Node& node, const host::LinearGradient& gradient);

// Without a gradient the rows lie along `angle`, which always orients the travel graph.
struct LinearGradientFillParams : FillCommon {
    std::optional<GradientInfo> gradient;
    ThreadColor color;  // faded along `angle` without a gradient
    bool fill_underlay = false;
    bool stop_at_ending_point = false;
    LockStitchPair lock_stitches;
    bool force_lock_stitches = false;
    bool trim_after = false;
};

// One group per colour that has rows inside the shape, in colour order, tagged
// "linear_gradient_fill" and "fill_top".
std::vector<StitchGroup> linear_gradient_fill(const geos::GeometryView& shape, const LinearGradientFillParams& params,
                                              std::optional<Point> starting_point, std::optional<Point> ending_point);

// The stitches without their leading travel (kept for the first colour when an underlay
// leads into it) and trailing travel (kept for the last two colours when the fill stops
// at its ending point). `section` is the colour's position among `num_colors`.
std::vector<Stitch> remove_start_end_travel(std::vector<Stitch> stitches, std::size_t num_colors, std::size_t section,
                                            bool fill_underlay, bool stop_at_ending_point);

namespace detail {

// The rows across the shape's turned bounding box as two-point lines, numbered along
// `angle`, and the bottom line (from its first point along `angle`). Throws FillTooDense when
// the box would hold too many rows or stitches.
struct GradientRows {
    std::vector<std::pair<Point, Point>> rows;
    std::pair<Point, Point> bottom;
};
GradientRows gradient_rows(const geos::GeometryView& shape, double angle, double row_spacing, double max_stitch_length);

// The row at which each stop's colour is pure; may lie before row 0 or after the last.
std::vector<long long> stop_row_indices(const GradientInfo& gradient, std::pair<Point, Point> bottom,
                                        double row_spacing);

// The interleaving of one section of `rows` rows: positions of the first colour and of
// the second, from 0; empty when the section is too short to interleave.
std::pair<std::vector<long long>, std::vector<long long>> dither_pattern(long long rows);

struct ColorRows {
    ThreadColor color;
    std::vector<long long> rows;
};
// The rows of each colour, colours in order of first appearance among the stops;
// transparent stops and colours without rows dropped.
std::vector<ColorRows> color_rows(const std::vector<std::optional<ThreadColor>>& colors,
                                  const std::vector<long long>& indices, long long num_rows);

// The rows cut against the shape one at a time. An overlay per row pays for noding every outline
// near it and building a graph; here a row meets only the outline segments that reach its band
// across the shape, at the points the engine's own segment arithmetic gives, and the pieces
// between those points alternate outside and inside.
class RowCut {
public:
    // `rows`: the rows' chords, all parallel. `prepared` is `shape` prepared and outlives the cut.
    RowCut(const geos::GeometryView& shape, const geos::PreparedGeometry& prepared,
           const std::vector<std::pair<Point, Point>>& rows);

    // The pieces of `points`, laid along row `k` from its start, that lie inside the shape: the
    // pieces, points and order the engine's intersection of the line with the shape gives.
    // Absent when the engine must cut the row itself: a row through an outline's vertex or along
    // an outline, crossings too close to order, a shape that is not a valid polygon.
    std::optional<std::vector<std::vector<Point>>> cut(std::size_t k, const std::vector<Point>& points) const;

private:
    bool usable_ = false;
    const geos::PreparedGeometry* prepared_ = nullptr;
    Point origin_, along_, across_;
    double slack_ = 0;
    toolkit::Box bounds_;
    std::vector<double> offsets_;  // of each row across
    std::vector<std::pair<Point, Point>> segments_;
    std::vector<std::vector<std::uint32_t>> near_;  // the segments within each row's reach
};

}  // namespace detail

}  // namespace korvanell
