/*
 * Converts the centre line of a stroke into a satin with two rails and crossing rungs.
 * convert_path_to_satin opens loops and removes duplicate points, then convert_path_to_satins
 * tries to offset the whole path and halves it whenever path_to_satin throws
 * SelfIntersectionError. The resulting pieces stay in path order, which _merge needs to chain them
 * into one satin. Rungs are placed per piece where the corner scores dip, and kept only if they
 * cross both rails once. set_first_node stands apart: it changes only where a closed path starts.
 */
#include "lib/elements/utils/stroke_to_satin.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "host/extension.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/units.h"
#include "lib/utils/system_exit.h"

namespace korvanell {

using geos::GeomType;

namespace {

// The segment a-b scaled by `factor` about its midpoint.
std::array<Point, 2> scaled_segment(Point a, Point b, double factor) {
    const Point mid = (a + b) * 0.5;
    return {mid + (a - mid) * factor, mid + (b - mid) * factor};
}

int sign_of(long long v) { return (v > 0) - (v < 0); }

// Distances along the path of each of its points.
std::vector<double> cumulative_lengths(const std::vector<Point>& points) {
    std::vector<double> out;
    out.reserve(points.size());
    double total = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) total += points[i - 1].distance(points[i]);
        out.push_back(total);
    }
    return out;
}

// Number of points in which a rung meets a rail: 1 for a single crossing, 0 for none, and
// anything else (several points, or an overlap) counted as 2.
int crossings(const GeometryView& rung, const GeometryView& rail) {
    Geometry hit = rung.intersection(rail);
    if (hit.is_empty()) return 0;
    // A rung overlapping a rail gives a line rather than a point and falls through to 2, so
    // generate_rungs rejects it.
    if (hit.type() == GeomType::Point) return 1;
    return 2;
}

}  // namespace

// Moves the seam of a loop from a corner to a straight run. With M halfway from A to B, the loop A
// B C D A becomes M B C D A A M. It still starts and ends on one point, so path_to_satin refuses
// it whole and it gets halved.
std::vector<Point> fix_loop(const std::vector<Point>& path) {
    if (path.size() > 1 && path.front() == path.back()) {
        const Point m = (path[0] + path[1]) * 0.5;
        std::vector<Point> out;
        out.reserve(path.size() + 2);
        out.push_back(m);
        out.insert(out.end(), path.begin() + 1, path.end());
        out.push_back(path.front());
        out.push_back(m);
        return out;
    }
    return path;
}

std::array<std::vector<Point>, 2> split_path(const std::vector<Point>& path) {
    // A line string needs two points, so a shorter path is returned as both halves.
    if (path.size() < 2) return {path, path};
    Geometry line = Geometry::line_string(path);
    const double half = line.length() / 2;
    // Both halves contain the point at half the length, so the pieces meet without a gap.
    return {line.substring(0, half).coords(), line.substring(half, line.length()).coords()};
}

// Each inner point adds its squared turn to the bin of its place along the path, then the bins are
// blurred over four neighbours on each side. A single 90 degree corner halfway along puts 8100 in
// bin 50; after blurring, bin 50 holds 129600, bins 49 and 51 hold 64800, and bins 46 and 54 hold
// 8100. Paths without an inner point, or without length, score zero throughout.
std::array<long long, 101> get_scores(const GeometryView& path) {
    std::array<long long, 101> scores{};
    const std::vector<Point> points = path.coords();
    const double length = path.length();
    if (points.size() < 3 || !(length > 0)) return scores;
    const std::vector<double> along = cumulative_lengths(points);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const Point before = (points[i] - points[i - 1]).unit();
        const Point after = (points[i + 1] - points[i]).unit();
        // Rounding can push the product of two unit vectors just past 1, where acos would give
        // NaN.
        const double cosine = std::clamp(before * after, -1.0, 1.0);
        const double degrees = std::acos(cosine) * 180.0 / std::numbers::pi;
        // Halves go to the even percent, as the default rounding mode does.
        const double percent = std::nearbyint(along[i] / length * 100.0);
        const auto bin = static_cast<std::size_t>(std::clamp(percent, 0.0, 100.0));
        // Squaring lets one sharp corner outweigh many gentle turns: a turn of 90 degrees adds
        // 8100, nine turns of 10 degrees only 900. The cast drops fractions, so a turn under one
        // degree adds nothing.
        scores[bin] += static_cast<long long>(degrees * degrees);
    }
    static constexpr std::array<long long, 9> weights = {1, 2, 4, 8, 16, 8, 4, 2, 1};
    std::array<long long, 101> smoothed{};
    for (int i = 0; i <= 100; ++i) {
        long long sum = 0;
        for (int k = -4; k <= 4; ++k) {
            const int j = i + k;
            if (j >= 0 && j <= 100)
                sum += weights[static_cast<std::size_t>(k + 4)] * scores[static_cast<std::size_t>(j)];
        }
        smoothed[static_cast<std::size_t>(i)] = sum;
    }
    return smoothed;
}

// A flat valley yields both of its ends: 5, 3, 3, 4 gives indices 1 and 2. Constant values yield
// nothing, which is what a straight path produces.
std::vector<std::size_t> local_minima(const std::vector<long long>& values) {
    std::vector<std::size_t> out;
    for (std::size_t i = 1; i + 1 < values.size(); ++i) {
        if (sign_of(values[i + 1] - values[i]) > sign_of(values[i] - values[i - 1])) out.push_back(i);
    }
    return out;
}

// Candidate places are percentages of the path's length, taken from the dips in the corner scores
// and, on request, from the path's nodes. They are sorted and made unique first, because the
// spacing test below compares each place only with the last one accepted before it.
std::vector<std::array<Point, 2>> generate_rungs(const GeometryView& path, double stroke_width,
                                                 const GeometryView& rail0, const GeometryView& rail1,
                                                 bool rungs_at_nodes) {
    const auto scores = get_scores(path);
    std::vector<double> places;
    for (std::size_t i : local_minima(std::vector<long long>(scores.begin(), scores.end())))
        places.push_back(static_cast<double>(i));
    const double length = path.length();
    if (rungs_at_nodes && length > 0) {
        const std::vector<Point> points = path.coords();
        for (double d : cumulative_lengths(points)) places.push_back(d / length * 100.0);
    }
    std::erase_if(places, [](double p) { return p == 0.0 || p == 100.0; });
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    // A straight path has no dips in its scores, so without nodes to use it gets one candidate in
    // the middle.
    if (places.empty()) places.push_back(50.0);

    // Rungs keep at least 2 mm between their centres, or 1 mm when nodes are used as well.
    const double min_distance = (rungs_at_nodes ? 1.0 : 2.0) * PIXELS_PER_MM;
    std::optional<Point> last_center;
    std::vector<std::array<Point, 2>> rungs;
    for (double place : places) {
        const Point center = from_geometry_point(path.interpolate(place / 100.0, true));
        if (last_center && center.distance(*last_center) < min_distance) continue;
        // Set before the rung is tested, so a candidate rejected further down still holds off its
        // close neighbours.
        last_center = center;
        // The direction is measured over the next 0.1 percent of the path, capped at its end.
        const Point ahead = from_geometry_point(path.interpolate(std::min(place / 100.0 + 0.001, 1.0), true));
        const Point tangent = (ahead - center).unit();
        if (tangent == Point(0, 0)) continue;  // no direction to lay a rung across
        // The rung must reach past both rails to cross them. For a stroke of 10 px it extends 6 px
        // to each side while the rails lie at 5 px, so 1 px sticks out at either end.
        const Point normal = tangent.rotate_left() * (stroke_width / 2.0 * 1.2);
        const Point a = center + normal, b = center - normal;
        Geometry rung = Geometry::line_string({a, b});
        // In a tight bend a rung can miss a rail or cut it twice; such a rung is dropped.
        if (crossings(rung, rail0) == 1 && crossings(rung, rail1) == 1) rungs.push_back({a, b});
    }
    return rungs;
}

StrokeSatin path_to_satin(const std::vector<Point>& path, double stroke_width, const JoinStyleArgs& join_args,
                          bool rungs_at_nodes) {
    // Ends less than a pixel apart count as a loop, which has to be halved before it can have two
    // open rails.
    if (path.size() < 2 || path.front().distance(path.back()) < 1.0) throw SelfIntersectionError();
    Geometry line = Geometry::line_string(path);
    Geometry right, left;
    try {
        right = line.offset_curve(-stroke_width / 2.0, 16, join_args.join_style, join_args.mitre_limit_or_default());
        left = line.offset_curve(stroke_width / 2.0, 16, join_args.join_style, join_args.mitre_limit_or_default());
    } catch (const geos::GeosError&) {
        host::errormsg(
            _("Korvanell cannot convert your stroke into a satin column. Please break up your path and try "
              "again."));
        throw SystemExit(1);
    }
    for (const Geometry* rail : {&right, &left}) {
        if (rail->is_empty() || rail->type() != GeomType::LineString) throw SelfIntersectionError();
        // Where the piece runs back over itself within its width, the engine can give one
        // line that stops short instead of several: a clean rail ends half the width from
        // each end of the path.
        const double half = stroke_width / 2.0, tolerance = 0.01 + half * 0.001;
        // For a stroke of 10 px, half is 5 and the tolerance 0.015, so each rail end must lie
        // between 4.985 and 5.015 px from the matching path end.
        if (std::abs(rail->first_coord().distance(path.front()) - half) > tolerance ||
            std::abs(rail->last_coord().distance(path.back()) - half) > tolerance)
            throw SelfIntersectionError();
    }
    StrokeSatin satin;
    satin.rungs = generate_rungs(line, stroke_width, right, left, rungs_at_nodes);
    satin.rails = {right.coords(), left.coords()};
    return satin;
}

// Only SelfIntersectionError leads to halving; SystemExit and a raised stop flag pass through to
// the caller. A piece that is given up contributes nothing, and its neighbours are later merged
// directly.
std::vector<StrokeSatin> convert_path_to_satins(const std::vector<Point>& path, double stroke_width,
                                                const JoinStyleArgs& join_args, bool rungs_at_nodes, int depth) {
    check_stop_flag();
    try {
        return {path_to_satin(path, stroke_width, join_args, rungs_at_nodes)};
    } catch (const SelfIntersectionError&) {}
    if (depth >= MAX_SATIN_SPLIT_DEPTH) return {};
    // Every piece of a path shorter than a pixel has its ends less than a pixel apart and so
    // fails as well: halving it further would only multiply the work.
    if (path.size() < 2 || Geometry::line_string(path).length() < 1.0) return {};
    auto halves = split_path(path);
    std::vector<StrokeSatin> out =
        convert_path_to_satins(halves[0], stroke_width, join_args, rungs_at_nodes, depth + 1);
    std::vector<StrokeSatin> second =
        convert_path_to_satins(halves[1], stroke_width, join_args, rungs_at_nodes, depth + 1);
    out.insert(out.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
    return out;
}

// The first point of each following rail is left out of the rails, but the pair of them becomes
// the joining rung, lengthened by a fifth so that it crosses both rails. Start points 10 px apart
// give a rung of 12 px. Rungs therefore stay in path order.
StrokeSatin _merge(StrokeSatin satin, const StrokeSatin& next) {
    if (next.rails[0].size() < 2 || next.rails[1].size() < 2) return satin;
    for (std::size_t k = 0; k < 2; ++k)
        satin.rails[k].insert(satin.rails[k].end(), next.rails[k].begin() + 1, next.rails[k].end());
    satin.rungs.push_back(scaled_segment(next.rails[0].front(), next.rails[1].front(), 1.2));
    satin.rungs.insert(satin.rungs.end(), next.rungs.begin(), next.rungs.end());
    return satin;
}

std::optional<StrokeSatin> convert_path_to_satin(const std::vector<Point>& path, double stroke_width,
                                                 const JoinStyleArgs& join_args, bool rungs_at_nodes) {
    // Duplicates are removed after fix_loop because opening a loop repeats its closing point.
    const std::vector<Point> points = coordinate_list_to_point_list(remove_duplicate_points(fix_loop(path)));
    if (points.size() < 2) return std::nullopt;
    std::vector<StrokeSatin> satins = convert_path_to_satins(points, stroke_width, join_args, rungs_at_nodes);
    if (satins.empty()) return std::nullopt;
    StrokeSatin joined = std::move(satins.front());
    for (std::size_t i = 1; i < satins.size(); ++i) joined = _merge(std::move(joined), satins[i]);
    return joined;
}

// Lays a probe across the middle of each segment and takes the first one that meets the outline of
// the stroke's band in exactly two points. Where the band overlaps itself, an edge is missing or
// further edges are hit, and the segment is passed over.
void set_first_node(std::vector<std::vector<Point>>& paths, double stroke_width) {
    if (paths.empty() || paths.front().size() < 2) return;
    const std::vector<Point>& path = paths.front();
    try {
        Geometry ring = Geometry::linear_ring(path);
        Geometry outline = ring.buffer(stroke_width / 2.0).boundary();
        Geometry ring_line = Geometry::line_string(ring.coords());
        // The extra length carries the probe just over both edges of the band: 10.001 px for a
        // stroke of 10 px.
        const double probe_length = stroke_width + 0.001;
        for (std::size_t i = 1; i < path.size(); ++i) {
            const Point a = path[i - 1], b = path[i];
            const double length = a.distance(b);
            if (length == 0) continue;
            const Point mid = (a + b) * 0.5;
            // The segment turned a quarter about its midpoint, stretched across the band.
            const Point half = (b - a).unit().rotate_left() * (probe_length / 2.0);
            Geometry probe = Geometry::line_string({mid - half, mid + half});
            Geometry hits = probe.intersection(outline);
            if (hits.type() != GeomType::MultiPoint || hits.num_geometries() != 2) continue;
            std::vector<Point> rolled = roll_linear_ring(ring, ring_line.project(mid)).coords();
            // This replaces the list that `path` refers to, so the function has to return without
            // another turn of the loop.
            paths.front() = std::move(rolled);
            return;
        }
    } catch (const geos::GeosError&) {
        // Too few distinct points to make a ring of: nothing to move.
    }
}

}  // namespace korvanell
