#pragma once

// The stitches of a satin column: the top layer in one of its four styles (satin, E stitch,
// S stitch, zig-zag) laid over the column's needle pairs, with split stitches and short
// stitches where the rails bend; the three underlays (centre walk, contour, zig-zag); and
// the sequence that joins them into one stitch group, from a start point and, when the
// satin must end beside its middle, in two passes that meet at the end point. Everything
// here reads the column's parameters and geometry and keeps nothing: what is worth keeping
// (needle pairs, cut points, the stitching without neighbours) the column keeps itself.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/elements/satin_column.h"

namespace korvanell {

// How one stitch is split: the maximum length (absent: no splitting), the part count to
// repeat (absent: chosen by length), jitter, random phase, the shortest stitch that a random
// phase splits, the row's seed text and number, and whether the stitch runs from rail 1 to
// rail 0 (split distances are measured from the rail-0 end).
struct SatinSplitRequest {
    std::optional<double> length;
    std::optional<int> count;
    double length_sigma = 0;
    bool random_phase = false;
    std::optional<double> min_split_length;
    std::optional<std::string> seed;
    long long row_num = 0;
    bool from_end = false;
};
// The split points from a towards b and the number of parts they make (absent when the
// method does not count them).
using SatinSplitPoints = std::pair<std::vector<Point>, std::optional<int>>;

// The split points of the stitch a-b by the satin's split method; `a_short` and `b_short`
// are its ends after short-stitch insets.
SatinSplitPoints get_split_points(const SatinColumn& satin, Point a, Point b, Point a_short, Point b_short,
                                  const SatinSplitRequest& request);

// ---- top layers: the style the satin asks for, and each style
StitchGroup satin_top_layer(const SatinColumn& satin);
StitchGroup do_satin(const SatinColumn& satin);
StitchGroup do_e_stitch(const SatinColumn& satin);
StitchGroup do_s_stitch(const SatinColumn& satin);
StitchGroup do_zigzag(const SatinColumn& satin);

// ---- underlays: each one's groups, two passes each when the satin ends at `end_point`
std::vector<StitchGroup> do_center_walk(const SatinColumn& satin, std::optional<Point> end_point);
// A zig-zag top layer ends the contour level with its outermost peaks.
std::vector<StitchGroup> do_contour_underlay(const SatinColumn& satin, const StitchGroup& top_layer,
                                             std::optional<Point> end_point);
std::vector<StitchGroup> do_zigzag_underlay(const SatinColumn& satin, std::optional<Point> end_point);

// `group` followed by `next`, with running stitches of at most `running_stitch_length` across
// a gap longer than that.
StitchGroup connect_and_add(StitchGroup group, const StitchGroup& next, double running_stitch_length);

// The satin sewn from a start point to an end point (either absent): underlays, top layer and
// the travel between them, joined into one group; nothing for a satin without needle pairs.
std::vector<StitchGroup> satin_stitch_between(const SatinColumn& satin, std::optional<Point> start,
                                              std::optional<Point> end);

}  // namespace korvanell
