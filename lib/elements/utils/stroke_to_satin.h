#pragma once

// A satin drawn as one stroke: the stroke's outline on both sides becomes the two rails,
// and rungs go where the stroke runs straight, away from its sharp corners. A stroke that
// cannot be offset into two clean rails (a loop, a turn tighter than half its width) is
// halved again and again until its pieces can, and the pieces are joined.
//
// The satin element converts its single-stroke drawings this way each time it reads its
// geometry (with rungs at the path's nodes); the stroke-to-satin tool writes the result
// into the document (without them).

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

#include "lib/svg/styles.h"
#include "lib/utils/geometry.h"
#include "toolkit/point.h"

namespace korvanell {

// Two rails, both running in the path's direction, and rungs of two points each. The first
// rail lies on the right of the path (negative offset side of the geometry engine), the
// second on the left.
struct StrokeSatin {
    std::array<std::vector<Point>, 2> rails;
    std::vector<std::array<Point, 2>> rungs;
};

// A piece of path that cannot be offset into two rails; raised and caught within the
// conversion.
class SelfIntersectionError : public std::runtime_error {
public:
    SelfIntersectionError() : std::runtime_error("the stroke cannot be offset into two rails") {}
};

// Pieces still failing at this depth of halving are left out.
inline constexpr int MAX_SATIN_SPLIT_DEPTH = 20;

// The satin of a stroke of `stroke_width` px: absent when the path has fewer than two
// distinct points or no piece of it converts. An offset the geometry engine rejects writes
// the user message and ends the process with status 1 (SystemExit).
std::optional<StrokeSatin> convert_path_to_satin(const std::vector<Point>& path, double stroke_width,
                                                 const JoinStyleArgs& join_args, bool rungs_at_nodes = false);
// The satins of the path's pieces, in path order.
std::vector<StrokeSatin> convert_path_to_satins(const std::vector<Point>& path, double stroke_width,
                                                const JoinStyleArgs& join_args, bool rungs_at_nodes, int depth = 0);
// The two halves by length.
std::array<std::vector<Point>, 2> split_path(const std::vector<Point>& path);
// A closed path opened at the middle of its first segment; any other path unchanged.
std::vector<Point> fix_loop(const std::vector<Point>& path);
// One piece; throws SelfIntersectionError when it has no two clean sides.
StrokeSatin path_to_satin(const std::vector<Point>& path, double stroke_width, const JoinStyleArgs& join_args,
                          bool rungs_at_nodes);
// Corner sharpness by percent of the path's length (101 bins of squared turn degrees).
std::array<long long, 101> get_scores(const GeometryView& path);
// Indices i (0 < i < n - 1) where the slope's sign rises.
std::vector<std::size_t> local_minima(const std::vector<long long>& values);
std::vector<std::array<Point, 2>> generate_rungs(const GeometryView& path, double stroke_width,
                                                 const GeometryView& rail0, const GeometryView& rail1,
                                                 bool rungs_at_nodes);
// The satin extended by the one that follows it, joined by a rung where they meet.
StrokeSatin _merge(StrokeSatin satin, const StrokeSatin& next);
// Moves the start of the closed first path to the first segment where the band of the
// stroke is clean; leaves it as it is when there is none.
void set_first_node(std::vector<std::vector<Point>>& paths, double stroke_width);

}  // namespace korvanell
