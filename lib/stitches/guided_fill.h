#pragma once

// Guided fill: rows shaped like a guide line drawn beside the shape. The rows are copies
// of the guide shifted across the shape (strategy 0), parallel offsets of it (1) or the
// outlines of growing buffers around it (2). Each row is sewn as a staggered running
// stitch, closed rows may be anchored where an anchor line crosses them, the rows are cut
// to the shape and the pieces are routed with the fill routing engine, one stitch list per
// connected part of the fill graph. Geometry in px, angles in radians.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/circular_fill.h"
#include "lib/stitches/fill_common.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// What the fill element hands over of its parameters. The fill's own angle is not read: the
// rows follow the guide. Fractional staggers are kept; 0 counts as 1.
struct GuidedFillParams : FillCommon {
    int strategy = 0;                   // 0 copy, 1 parallel offset, 2 buffer
    std::optional<double> guide_angle;  // shift direction of copies; travel grid angle
    bool flexible = false;              // stitch lengths adapt to each stretch
    double smoothness = 0;
    std::vector<int> bean_stitch_repeats;
    double min_stitch_length = 0;  // the element's own, else the document's
};

// One stitch list per connected part of the fill graph; the tatami fallback's one list
// when no row piece or no graph survives. `guide_line` is the guide's lines (the first is
// used by strategies 0 and 1); `anchor_line` may be absent.
std::vector<std::vector<Stitch>> guided_fill(const geos::GeometryView& shape, const geos::GeometryView& guide_line,
                                             const std::optional<geos::Geometry>& anchor_line,
                                             std::optional<Point> starting_point, std::optional<Point> ending_point,
                                             const GuidedFillParams& params);

// The tatami fill of the shape with rows parallel to the chord of the guide's first line.
std::vector<std::vector<Stitch>> fallback(const geos::GeometryView& shape, const geos::GeometryView& guide_line,
                                          std::optional<Point> starting_point, std::optional<Point> ending_point,
                                          const GuidedFillParams& params);

// The guide made ready for a strategy: a line (copy, open offset), a closed ring
// (offset of a closed guide) or the simplified lines (buffer). Null without a usable line.
geos::Geometry prepare_guide_line(const geos::GeometryView& guide_line, const geos::GeometryView& shape, int strategy,
                                  const std::string& random_seed);
geos::Geometry prepare_copy_guide(const geos::GeometryView& line, const geos::GeometryView& shape,
                                  const std::string& random_seed);
geos::Geometry prepare_offset_guide(const geos::GeometryView& line, const geos::GeometryView& shape,
                                    const std::string& random_seed);
// Lengthens the line at both ends along its chord until each end lies past the shape's
// bounding box. A jitter below 0.01 px, drawn from the seed, keeps the new ends off
// special positions.
geos::Geometry extend_line(const geos::GeometryView& line, const geos::GeometryView& shape,
                           const std::string& random_seed);
// Cuts away the loops of a self-crossing line; its chord when 4 rounds leave more than one piece.
geos::Geometry repair_non_simple_line(const geos::GeometryView& line);

// The rows (open or closed lines) in the order of the walk: from the start row outward
// in the shift direction, then from the start row backward, each way until a candidate
// misses the shape's bounding box.
std::vector<std::vector<Point>> intersect_region_with_grating_guideline(const geos::GeometryView& shape,
                                                                        const geos::GeometryView& guide,
                                                                        const GuidedFillParams& params);

// The stitches of one routed path: rows as stored, tagged as rows; travel between them, routed
// through the travel graph as it stands at its step (each sewn row closes the travel beneath it).
std::vector<Stitch> path_to_stitches(const TravelClamp& shape, const StitchPath& path, const FillGraph& travel_graph,
                                     const FillGraph& fill_graph, const GuidedFillParams& params);

namespace detail {

// Rows ordered along the minimum rotated rectangle of their first points.
void sort_guided_rows(std::vector<std::vector<Point>>& rows);

// The row's first point followed by its running stitch from the stagger phase on. With `kept`,
// a flexible stitch may stop where the rest of the row stays clear of that box: the stitches
// that are left out would lie clear of it too.
std::vector<Point> _apply_stagger(const std::vector<Point>& row, std::size_t index, const GuidedFillParams& params,
                                  const geos::GeometryView& guide, const Box* kept = nullptr);

// The closed row started at its first crossing with the anchor line and staggered piece by
// piece between crossings; the flag tells whether the anchor crosses it at all.
std::pair<std::vector<Point>, bool> _get_anchored_stitch_line(const std::vector<Point>& row,
                                                              const geos::GeometryView& anchor_line, std::size_t index,
                                                              const GuidedFillParams& params,
                                                              const geos::GeometryView& guide);

// The pieces of a stitch line inside the shape: cut at the shape's boundary, a piece kept
// when the shape contains its middle fifth.
std::vector<std::vector<Point>> _linestring_to_segments(const std::vector<Point>& line, ShapeClipper& clipper,
                                                        const geos::PreparedGeometry& prepared);

// Smoothing, anchoring, staggering, rolling and cutting of every sorted row.
std::vector<std::vector<Point>> _stagger_and_cut_segments(const std::vector<std::vector<Point>>& rows,
                                                          const geos::GeometryView& shape,
                                                          const std::optional<geos::Geometry>& anchor_line,
                                                          const GuidedFillParams& params,
                                                          const geos::GeometryView& guide);

}  // namespace detail

}  // namespace korvanell
