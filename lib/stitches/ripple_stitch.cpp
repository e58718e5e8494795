/*
 * Turns a stroke into ripple stitches: copies of an outline marching toward a target point, along
 * a guide line or satin, or between the two rails of a satin. The work passes through helper
 * lines, where line j holds vertex j of successive copies; ripple_stitch turns that table on its
 * side to get one polyline per copy. The copies are sewn as rows or as one long path, then cut to
 * the clip shape and routed so that the pieces connect by travel along its edge. Repeats are
 * applied after that, and an optional grid, sewn along the helper lines themselves, starts from
 * the last stitch. Size limits are checked ahead of the large allocations and raise
 * RippleLimitError.
 */
#include "lib/stitches/ripple_stitch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "lib/exceptions.h"
#include "lib/graph/algorithms.h"
#include "lib/i18n.h"
#include "lib/stitches/running_stitch.h"
#include "lib/utils/geometry.h"
#include "lib/utils/prng.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;
using geos::PreparedGeometry;

namespace {

// Bounds that keep a stored count or length from exhausting memory. A design needs far less:
// a ripple of 10 000 copies is already denser than any fabric holds.
constexpr long long MAX_COPIES = 100000;
// Limits copies times vertices, the number of points held in the helper lines.
constexpr double MAX_HELPER_POINTS = 4e6;
// Limits the points that one length divided by one spacing may ask for: a resampled outline, a
// manual connector or the point pairs along satin rails.
constexpr double MAX_OUTLINE_POINTS = 1e6;
constexpr double MAX_STITCHES = 4e6;

[[noreturn]] void too_large(double points) {
    // The clamp keeps the figure inside the range of long long, because converting a larger double
    // is undefined. An infinite count is therefore reported as 1000000000000000000.
    throw RippleLimitError(_("Ripple stitch: this ripple would need too many lines or stitches") + " (" +
                           std::to_string(static_cast<long long>(std::min(points, 1e18))) + "). " +
                           _("Lower the number of lines, or raise the minimum line distance, the grid size or the "
                             "stitch length."));
}

// Takes doubles so that the product cannot overflow the way an integer product could. For example,
// 2000 copies of 2500 vertices make 5 000 000 points and are refused, although 2000 copies alone
// would pass.
void check_size(double copies, double vertices) {
    if (copies > MAX_COPIES) too_large(copies);
    if (copies * vertices > MAX_HELPER_POINTS) too_large(copies * vertices);
}

// A count computed from a length; bounded before it becomes a whole number.
long long bounded_count(double count) {
    // The test has to come before the cast, since a count beyond the integer range has no defined
    // conversion.
    if (!(count <= static_cast<double>(MAX_COPIES))) too_large(count);
    return static_cast<long long>(count);
}

// A distance of zero or less counts as not set. Callers then fall back to the stroke's line count
// and never divide by zero.
std::optional<double> min_line_dist(const RippleStroke& s) {
    if (s.min_line_dist && *s.min_line_dist > 0) return s.min_line_dist;
    return std::nullopt;
}

// The point at a distance along the line, clamped to its ends.
Point interpolate(const std::vector<Point>& line, double distance) {
    // Walks the segments and uses up the distance as it goes. On (0,0), (10,0), (10,10) a distance
    // of 14 spends 10 on the first segment and stops 4/10 along the second, at (10,4).
    if (line.empty()) return {};
    if (distance <= 0) return line.front();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double d = line[i - 1].distance(line[i]);
        if (distance <= d) return d > 0 ? lerp(line[i - 1], line[i], distance / d) : line[i];
        distance -= d;
    }
    return line.back();
}

// The centre of a line weighted by length (its mean point when it has no length).
Point line_centroid(const std::vector<Point>& line) {
    Point sum;
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double d = line[i - 1].distance(line[i]);
        // Each segment counts as its midpoint times its length. For (0,0), (10,0), (10,30) that is
        // (5,0)*10 + (10,15)*30 = (350,450), and dividing by 40 gives (8.75, 11.25), however many
        // vertices the long side is split into.
        sum += (line[i - 1] + line[i]) * (d / 2);
        total += d;
    }
    if (total > 0) return sum * (1 / total);
    Point mean;
    for (const Point& p : line) mean += p;
    return line.empty() ? mean : mean * (1.0 / static_cast<double>(line.size()));
}

std::vector<double> spacing_of(const RippleStroke& s) {
    // A grid size replaces the stitch length here because each outline vertex becomes one helper
    // line, and those lines are sewn as the grid. The vertex spacing is thus the distance between
    // grid lines along the outline.
    if (s.grid_size > 0) return {s.grid_size};
    return s.running_stitch_length;
}

// The line resampled by the even running stitch; bounded by its length over the spacing.
std::vector<Point> resample(const std::vector<Point>& line, const std::vector<double>& spacing, double tolerance) {
    if (spacing.empty()) return line;
    const double shortest = *std::min_element(spacing.begin(), spacing.end());
    if (!(shortest > 0)) return line;
    const double expected = polyline_length(line) / shortest;
    // The estimate is made with the shortest length of the pattern, so the limit is tested against
    // the densest result before any stitches are made.
    if (expected > MAX_OUTLINE_POINTS) too_large(expected);
    return even_running_stitch(line, spacing, tolerance);
}

// Helper line j takes vertex j of every copy.
void collect_copy(RippleLines& helper_lines, const std::vector<Point>& copy) {
    // Entry p of a helper line means copy p only while every copy has the same number of vertices.
    // The callers keep this by deriving all copies of a run from one outline.
    if (helper_lines.size() < copy.size()) helper_lines.resize(copy.size());
    for (std::size_t j = 0; j < copy.size(); ++j) helper_lines[j].push_back(copy[j]);
}

// ---- separating-axis test for the rectangles of the adaptive placement. The rectangles are
// turned and scaled copies of one box and may have no area (a straight outline), which the
// planar-geometry library's predicates do not accept; the axes of every edge and of every
// edge's normal separate such flat boxes as well.
using Quad = std::array<Point, 4>;

// Projects both boxes onto the axis and compares the two ranges. The axis needs no unit length, as
// both ranges stretch alike. The comparison is strict, so boxes that merely touch are not
// separated.
bool separated_along(const Quad& a, const Quad& b, Point axis) {
    double amin = std::numeric_limits<double>::infinity(), amax = -amin, bmin = amin, bmax = -amin;
    for (const Point& p : a) {
        const double v = p * axis;
        amin = std::min(amin, v);
        amax = std::max(amax, v);
    }
    for (const Point& p : b) {
        const double v = p * axis;
        bmin = std::min(bmin, v);
        bmax = std::max(bmax, v);
    }
    return amax < bmin || bmax < amin;
}

bool quads_disjoint(const Quad& a, const Quad& b) {
    bool any_axis = false;
    for (const Quad* q : {&a, &b}) {
        for (std::size_t i = 0; i < 4; ++i) {
            const Point edge = (*q)[(i + 1) % 4] - (*q)[i];
            // An edge without length gives a zero axis, on which every corner projects to 0 and
            // nothing can be told apart.
            if (edge.length() == 0) continue;
            any_axis = true;
            // The edge direction matters for flat boxes. Two of them on the line y = 0, from x = 0
            // to 10 and from 20 to 30, both project to 0 on the normal; only the edge itself shows
            // the gap between 10 and 20.
            if (separated_along(a, b, edge.rotate_left()) || separated_along(a, b, edge)) return true;
        }
    }
    // Without a single usable edge both boxes have shrunk to points, which are disjoint exactly
    // when they differ.
    if (!any_axis) return !(a[0] == b[0]);
    return false;
}

Quad transform_quad(const Quad& q, Point translation, double rotation, double scaling, Point origin) {
    std::vector<Point> pts(q.begin(), q.end());
    pts = _transform_outline(translation, rotation, scaling, pts, origin, 0);
    return {pts[0], pts[1], pts[2], pts[3]};
}

// ---- stitching the ripple lines

std::vector<Point> reversed(std::vector<Point> line) {
    std::reverse(line.begin(), line.end());
    return line;
}

// Rows sewn one after the other with staggered stitches and connectors between them.
std::vector<Point> staggered_stitching(const RippleStroke& s, const RippleLines& lines, long long skip_offset) {
    // The row index i drives direction, stagger phase and random seed. Rows that are too short are
    // skipped without renumbering, so their neighbours keep their direction and phase.
    std::vector<Point> out;
    std::optional<Point> last;
    const bool flat = s.join_style != 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        check_stop_flag();
        const auto& line = lines[i];
        if (line.size() < 2) continue;
        const bool odd = i % 2 == 1;
        std::vector<Point> connector;
        if (flat && last) {
            // The connector must aim at the end where this row will start, so this choice has to
            // agree with runs_reversed below: an odd row starts at its back when copies are
            // flipped.
            const Point entry = (!odd || !s.flip_copies) ? line.front() : line.back();
            auto run = even_running_stitch({*last, entry}, s.running_stitch_length, s.running_stitch_tolerance);
            // Both ends are dropped: the first is the stitch already sewn and the last is where
            // the row starts. A run of two points therefore adds nothing.
            if (run.size() > 2) connector.assign(run.begin() + 1, run.end() - 1);
        }
        // Converged rows were slanted by their index before any copies were skipped, so the
        // direction has to follow that original index. With skip_offset 3, row 0 here was copy 3
        // and runs backwards. Flat rows have no slant and simply alternate from the first one
        // kept.
        const long long parity = flat ? static_cast<long long>(i) : static_cast<long long>(i) + skip_offset;
        const bool runs_reversed = s.flip_copies && parity % 2 != 0;
        const std::string seed = join_args(s.random_seed, static_cast<long long>(i));
        std::vector<Point> row;
        if (s.staggers == 0) {
            row = running_stitch(runs_reversed ? reversed(line) : line, s.running_stitch_length,
                                 s.running_stitch_tolerance, s.enable_random_stitch_length,
                                 s.random_stitch_length_jitter, seed);
        } else {
            // The stagger is worked out on the line in its own direction and the row is turned
            // round afterwards. Turning it first would measure the phase from opposite ends on
            // neighbouring rows, and the stitch offsets between them would no longer line up.
            row = apply_stagger(line, s.running_stitch_length, s.staggers, static_cast<long long>(i),
                                s.running_stitch_tolerance, s.enable_random_stitch_length,
                                s.random_stitch_length_jitter, seed);
            if (runs_reversed) std::reverse(row.begin(), row.end());
        }
        // Leaving here also drops the connector and keeps the old last point, so the next row
        // connects from the stitch that was really sewn.
        if (row.empty()) continue;
        out.insert(out.end(), connector.begin(), connector.end());
        out.insert(out.end(), row.begin(), row.end());
        last = row.back();
    }
    return out;
}

// Every copy exactly as placed, joined by straight connectors split at the stitch length.
std::vector<Point> manual_stitching(const RippleStroke& s, const RippleLines& lines) {
    std::vector<Point> out;
    const double length = s.running_stitch_length.empty() ? 0 : s.running_stitch_length.front();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // With flipping on, the even copies run backwards and the odd ones as placed, counted from
        // the first copy kept.
        const std::vector<Point> line = (i % 2 == 0 && s.flip_copies) ? reversed(lines[i]) : lines[i];
        if (line.empty()) continue;
        if (i > 0 && !out.empty() && length > 0) {
            const Point a = out.back(), b = line.front();
            // Rounding up keeps each part no longer than the stitch length. A gap of 7 with a
            // length of 2.5 gives ceil(2.8) = 3 parts and two extra points, at 1/3 and 2/3 of the
            // gap. Copies that meet give 0 parts and no points.
            const double parts = std::ceil(a.distance(b) / length);
            if (parts > MAX_OUTLINE_POINTS) too_large(parts);
            const int n = static_cast<int>(parts);
            for (int k = 1; k < n; ++k) out.push_back(lerp(a, b, static_cast<double>(k) / n));
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

std::vector<Point> stitch_ripple_lines(const RippleStroke& s, const RippleLines& lines, bool linear,
                                       long long skip_start) {
    // Manual placement comes first because its points are final and must not be resampled. Flipped
    // linear copies need row-by-row sewing. The rest are strung into one path, where the jump from
    // one copy to the next is stitched like any other segment.
    if (s.manual_pattern_placement) return manual_stitching(s, lines);
    if (linear && s.flip_copies) return staggered_stitching(s, lines, skip_start);
    std::vector<Point> path;
    for (const auto& line : lines) path.insert(path.end(), line.begin(), line.end());
    if (path.empty()) return {};
    return running_stitch(path, s.running_stitch_length, s.running_stitch_tolerance, s.enable_random_stitch_length,
                          s.random_stitch_length_jitter, s.random_seed);
}

// The grid: the grid lines cut to the copies kept, turned toward the ripple's last stitch.
std::vector<Point> grid_stitches(const RippleStroke& s, const RippleHelperLines& helper, long long skip_start,
                                 long long skip_end, Point last_stitch) {
    RippleLines lines;
    for (std::size_t i = 0; i < helper.grid_lines.size(); ++i) {
        const auto& g = helper.grid_lines[i];
        const long long size = static_cast<long long>(g.size());
        // The skip counts are applied to each grid line's own length, since a satin ripple builds
        // its grid lines separately and they may hold a different number of copies than the ripple
        // lines.
        const long long end = size - skip_end;
        std::vector<Point> line;
        if (skip_start < end) line.assign(g.begin() + skip_start, g.begin() + end);
        // staggered_stitching turns odd rows only when copies are flipped. Without flipping, the
        // odd grid lines are turned here instead, so the grid still runs back and forth and its
        // connectors stay short.
        if (helper.linear && !s.flip_copies && s.join_style != 1 && i % 2 == 1) std::reverse(line.begin(), line.end());
        lines.push_back(std::move(line));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // The corners below read the front and back of the first and last lines, so neither may be
    // empty.
    if (lines.empty() || lines.front().empty()) return {};
    const std::array<Point, 4> corners = {lines.front().front(), lines.front().back(), lines.back().front(),
                                          lines.back().back()};
    // The corner index encodes two choices: 1 and 3 lie at the far end of a line, 2 and 3 on the
    // last line. Corner 3 thus needs both reversals below to become the starting point, and corner
    // 0 needs none. On a tie the lower index stays.
    std::size_t nearest = 0;
    for (std::size_t k = 1; k < 4; ++k)
        if (corners[k].distance(last_stitch) < corners[nearest].distance(last_stitch)) nearest = k;
    if (nearest == 1 || nearest == 3)
        for (auto& line : lines) std::reverse(line.begin(), line.end());
    if (nearest == 2 || nearest == 3) std::reverse(lines.begin(), lines.end());
    // The offset is 0 because skipping copies shortens the grid lines but removes none of them, so
    // their numbering has not shifted.
    return staggered_stitching(s, lines, 0);
}

std::vector<Stitch> to_stitches(const std::vector<Point>& points) {
    std::vector<Stitch> out;
    out.reserve(points.size());
    for (const Point& p : points) out.emplace_back(p);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helper lines

double get_rotation(Point a, Point b) { return std::atan2(b.y - a.y, b.x - a.x); }

// Gives n values from start to end, each raised to the exponent; n = 1 uses start alone. Flipping
// mirrors the curve so that the dense end changes sides. Five steps from 0 to 1 with exponent 2
// give 0, 0.0625, 0.25, 0.5625, 1, and flipped 0, 0.4375, 0.75, 0.9375, 1.
std::vector<double> _get_steps(long long n, double start, double end, double exponent, bool flip) {
    if (n <= 0) return {};
    std::vector<double> values(static_cast<std::size_t>(n));
    for (long long k = 0; k < n; ++k) {
        const double v = n == 1 ? start : start + (end - start) * static_cast<double>(k) / static_cast<double>(n - 1);
        values[static_cast<std::size_t>(k)] = exponent == 1 ? v : std::pow(v, exponent);
    }
    if (!flip) return values;
    std::vector<double> flipped(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) flipped[k] = 1 - values[values.size() - 1 - k];
    return flipped;
}

long long _line_count_adjust(const RippleStroke& s, long long count) {
    // A count derived from a distance is made odd or even like the stroke's line count, by
    // dropping one copy: 8 becomes 7 when line_count is 5. The added 2 handles negative numbers,
    // whose remainder in C++ is negative.
    if (min_line_dist(s) && (count % 2 + 2) % 2 != (s.line_count % 2 + 2) % 2) count -= 1;
    count = std::max(count, 1LL);
    // Converging blends each copy with the next and so returns one copy fewer. The extra copy here
    // makes up for that in closed and join style 1 ripples.
    if (s.closed || s.join_style == 1) count += 1;
    return count;
}

long long _get_satin_line_count(const RippleStroke& s, const std::vector<RipplePointPair>& pairs) {
    const auto distance = min_line_dist(s);
    if (!distance) return _line_count_adjust(s, s.line_count);
    // The shortest pair sets the count; a pair of no length does not.
    double length = 0;
    for (const auto& [a, b] : pairs) {
        const double l = a.distance(b);
        if (length == 0 || l < length) length = l;
    }
    return _line_count_adjust(s, bounded_count(std::ceil(length / *distance)));
}

// Each vertex forms a pair with the target, so the ripple toward a point shares the count rule of
// the satin ripple.
long long _get_target_line_count(const RippleStroke& s, Point target, const std::vector<Point>& outline) {
    std::vector<RipplePointPair> pairs;
    pairs.reserve(outline.size());
    for (const Point& p : outline) pairs.emplace_back(p, target);
    return _get_satin_line_count(s, pairs);
}

long long _get_guided_line_count(const RippleStroke& s, const std::vector<Point>& guide_line) {
    const auto distance = min_line_dist(s);
    if (!distance) return _line_count_adjust(s, s.line_count);
    // Rounding up gives n copies but only n - 1 gaps, so evenly spaced copies are not closer than
    // the distance before the adjustment. A guide of length 21 with a distance of 2 gives
    // ceil(10.5) = 11 copies and 10 gaps of 2.1.
    return _line_count_adjust(s, bounded_count(std::ceil(polyline_length(guide_line) / *distance)));
}

// Slants each copy so that it starts on its own line and ends on the next one, which makes a
// closed outline a spiral. Vertex i of n moves i/(n - 1) of the way: with five vertices, vertex 2
// lies halfway. A helper line of m points gives m - 1 points, and one of a single point becomes
// empty.
RippleLines _converge_helper_line_points(const RippleLines& helper_lines, bool point_edge, bool alternate) {
    const std::size_t n = helper_lines.size();
    const std::vector<double> steps = _get_steps(static_cast<long long>(n));
    RippleLines out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        check_stop_flag();
        const auto& line = helper_lines[i];
        std::vector<Point> converged;
        if (line.size() > 1) converged.reserve(line.size() - 1);
        for (std::size_t j = 0; j + 1 < line.size(); ++j) {
            // Alternating rows are sewn in opposite directions, so odd ones slant the other way.
            // Row 0 ends on copy 1 at the last vertex; row 1 has t = 0 there, so it starts on copy
            // 1 too, and reaches copy 2 at vertex 0.
            const double t = (point_edge && alternate && j % 2 == 1) ? steps[n - 1 - i] : steps[i];
            converged.push_back(lerp(line[j], line[j + 1], t));
        }
        out.push_back(std::move(converged));
    }
    return out;
}

// Moves the points, turns them about the origin and then scales them from it, in that order.
// Scaling happens after the turn and so acts along the fixed x and y axes, not along the turned
// outline. Axis 0 scales both directions, 1 only x, 2 only y, and 3 neither.
std::vector<Point> _transform_outline(Point translation, double rotation, double scaling,
                                      const std::vector<Point>& geometry, Point origin, long long scale_axis) {
    const double fx = (scale_axis == 2 || scale_axis == 3) ? 1 : scaling;
    const double fy = (scale_axis == 1 || scale_axis == 3) ? 1 : scaling;
    std::vector<Point> out;
    out.reserve(geometry.size());
    for (const Point& p : geometry) {
        Point q = p + translation - origin;
        if (rotation != 0) q = q.rotate(rotation);
        out.push_back(origin + q.scale(fx, fy));
    }
    return out;
}

RippleLines _target_point_helper_lines(const RippleStroke& s, const std::vector<Point>& outline) {
    const Point target = s.target;
    const long long count = _get_target_line_count(s, target, outline);
    check_size(static_cast<double>(count), static_cast<double>(outline.size()));
    // The same steps serve every vertex, so copy p is the outline shrunk toward the target by one
    // common fraction. At step 0 it is the outline itself and at step 1 it collapses onto the
    // target.
    const std::vector<double> steps = _get_steps(count, 0, 1, s.exponent, s.flip_exponent);
    RippleLines lines;
    lines.reserve(outline.size());
    for (const Point& vertex : outline) {
        check_stop_flag();
        std::vector<Point> line;
        line.reserve(steps.size());
        for (double t : steps) line.push_back(lerp(vertex, target, t));
        lines.push_back(std::move(line));
    }
    return lines;
}

RippleLines _generate_guided_helper_lines(const RippleStroke& s, const std::vector<Point>& outline,
                                          const std::vector<double>& spacing, const std::vector<Point>& guide_line) {
    if (guide_line.empty() || outline.empty()) return {};
    // Manual placement keeps its vertices untouched, because manual_stitching later sews exactly
    // those points.
    const std::vector<Point> shape =
        s.manual_pattern_placement ? outline : resample(outline, spacing, s.running_stitch_tolerance);
    std::vector<Point> places;
    // Here the guide line's own vertices are the places, so neither the line count nor the minimum
    // distance has a say.
    if (s.satin_guide_pattern_position == "render_at_rungs") {
        places = guide_line;
    } else {
        const long long count = _get_guided_line_count(s, guide_line);
        check_size(static_cast<double>(count), static_cast<double>(shape.size()));
        const double length = polyline_length(guide_line);
        for (double t : _get_steps(count, 0, 1, s.exponent, s.flip_exponent))
            places.push_back(interpolate(guide_line, t * length));
    }
    // Places taken straight from the guide line have not been measured yet, so the check is needed
    // here as well.
    check_size(static_cast<double>(places.size()), static_cast<double>(shape.size()));
    // The scales are percentages spread evenly over the copies, without the exponent. From 100 to
    // 50 over three places they are 1, 0.75 and 0.5.
    const std::vector<double> scales =
        _get_steps(static_cast<long long>(places.size()), s.scale_start / 100, s.scale_end / 100);
    // The guide's heading over its first 0.1 is the zero angle. Subtracting it turns copies only
    // by how much the guide has bent since its start.
    const double start_rotation = get_rotation(interpolate(guide_line, 0), interpolate(guide_line, 0.1));
    RippleLines lines(shape.size());
    for (auto& line : lines) line.reserve(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        check_stop_flag();
        const Point g = places[i];
        const double rotation = (i == 0 || !s.rotate_ripples) ? 0 : get_rotation(places[i - 1], g) - start_rotation;
        // The shift is measured from the guide's first point, so the outline keeps its offset from
        // the guide. Turning and scaling then happen about the place on the guide, not about the
        // outline's own centre.
        collect_copy(lines, _transform_outline(g - guide_line.front(), rotation, scales[i], shape, g, s.scale_axis));
    }
    return lines;
}

// Fits the outline between the rails of a satin. An open outline, or one with an anchor line, has
// a reference segment whose ends are laid on the two rail points of a pair. A closed outline is
// centred between them instead. The position setting decides whether pairs come from rungs, from a
// count or from testing candidates for overlap.
RippleLines generate_satin_guide_helper_lines(const RippleStroke& s, const std::vector<Point>& outline,
                                              const RippleSatin& guide) {
    if (outline.empty()) return {};
    Point first_end = outline.front(), last_end = outline.back();
    bool simple = false;
    if (s.anchor_line && !s.anchor_line->empty()) {
        first_end = s.anchor_line->front();
        last_end = s.anchor_line->back();
    } else {
        // A closed outline has no reference segment; it is centred on the rungs instead.
        simple = first_end.distance(last_end) < 0.05;
    }
    const double reference_width = first_end.distance(last_end);
    const double reference_rotation = get_rotation(first_end, last_end);
    const std::string& position = s.satin_guide_pattern_position;
    const bool at_rungs = position == "render_at_rungs";
    // A reference of no length cannot give a scale: such copies keep their size.
    auto scale_to = [](double length, double reference) { return reference > 0 ? length / reference : 1.0; };

    // The pairs at the spacing that the line count or minimum line distance gives.
    auto pairs_by_count = [&] {
        const std::vector<Point> center = guide.center_line();
        const long long count = _get_guided_line_count(s, center);
        check_size(static_cast<double>(count), static_cast<double>(outline.size()));
        // One gap fewer than copies: a centre line of 20 with 5 copies gives a spacing of 5. The
        // inner maximum avoids dividing by zero for a single copy, and the floor of 0.01 keeps the
        // rails from being plotted at almost no spacing.
        const double spacing = std::max(polyline_length(center) / static_cast<double>(std::max(1LL, count - 1)), 0.01);
        return guide.plot_points_on_rails(spacing);
    };
    auto section_ends = [&] {
        std::vector<RipplePointPair> pairs;
        for (const auto& [rail0, rail1] : guide.flattened_sections())
            if (!rail0.empty() && !rail1.empty()) pairs.emplace_back(rail0.back(), rail1.back());
        return pairs;
    };

    RippleLines lines;
    auto place = [&](const std::vector<Point>& copy) {
        // The number of pairs the rails give is not known from the count, so the size is tested
        // again before each copy is added.
        if (static_cast<double>(lines.empty() ? 0 : lines.front().size() + 1) * static_cast<double>(copy.size()) >
            MAX_HELPER_POINTS)
            too_large(MAX_HELPER_POINTS);
        collect_copy(lines, copy);
    };

    if (simple) {
        std::vector<RipplePointPair> pairs;
        if (at_rungs) {
            pairs = section_ends();
            // The closing pair at the end of the last section is left out. If no pair is left
            // after that, the copies are placed by count instead.
            if (!pairs.empty()) pairs.pop_back();
        }
        if (pairs.empty()) pairs = pairs_by_count();
        if (pairs.empty()) return {};
        // The first pair sets the zero angle and the unit size, so the first copy keeps the
        // outline's own shape. A later pair 15 apart, after a first one of 10, scales by 1.5.
        const double start_rotation = get_rotation(pairs.front().first, pairs.front().second);
        const double start_scale = pairs.front().first.distance(pairs.front().second);
        const Point centroid = line_centroid(outline);
        for (const auto& [p0, p1] : pairs) {
            check_stop_flag();
            const Point centre = lerp(p0, p1, 0.5);
            const double rotation = s.rotate_ripples ? get_rotation(p0, p1) - start_rotation : 0;
            place(_transform_outline(centre - centroid, rotation, scale_to(p0.distance(p1), start_scale), outline,
                                     centre, s.scale_axis));
        }
        return lines;
    }

    if (position == "adaptive") {
        // Lays the reference segment along the x axis first. The bounding box then fits the
        // outline in that direction, and a copy can be turned by the full angle of its rail pair
        // with no reference angle to subtract.
        const std::vector<Point> turned = _transform_outline({0, 0}, -reference_rotation, 1, outline, first_end, 3);
        double minx = std::numeric_limits<double>::infinity(), miny = minx, maxx = -minx, maxy = -minx;
        for (const Point& p : turned) {
            minx = std::min(minx, p.x);
            miny = std::min(miny, p.y);
            maxx = std::max(maxx, p.x);
            maxy = std::max(maxy, p.y);
        }
        const Quad box = {Point(minx, miny), Point(maxx, miny), Point(maxx, maxy), Point(minx, maxy)};
        const double d = min_line_dist(s).value_or(0.1);
        Quad moved = box;
        // The box of the copy just placed is remembered with this shift, so the next copy has to
        // clear the shifted box and not the real one. The shift is made before scaling and
        // therefore grows and shrinks with the copy.
        for (Point& p : moved) p.y -= d;
        std::optional<Quad> last_moved;
        for (const auto& [p0, p1] : guide.plot_points_on_rails(0.1)) {
            check_stop_flag();
            const double scaling = scale_to(p0.distance(p1), reference_width);
            const double rotation = get_rotation(p0, p1);
            const Point translation = p0 - first_end;
            // Greedy placement: candidates come every 0.1 along the rails, and the first whose box
            // clears the last placed one is taken. Only that last copy is compared, not the
            // earlier ones.
            if (last_moved && !quads_disjoint(*last_moved, transform_quad(box, translation, rotation, scaling, p0)))
                continue;
            place(_transform_outline(translation, rotation, scaling, turned, p0, 0));
            last_moved = transform_quad(moved, translation, rotation, scaling, p0);
        }
        return lines;
    }

    std::vector<RipplePointPair> pairs = at_rungs ? section_ends() : pairs_by_count();
    // On a satin that closes on itself the last pair repeats the first and would sew the same copy
    // twice.
    if (pairs.size() > 1 && pairs.front() == pairs.back()) pairs.pop_back();
    for (const auto& [p0, p1] : pairs) {
        check_stop_flag();
        // Moves the reference start onto p0, turns the segment to point at p1 and scales it to the
        // pair's width, so its other end lands on p1. A reference 10 wide on rails 15 apart is
        // scaled by 1.5.
        place(_transform_outline(p0 - first_end, get_rotation(p0, p1) - reference_rotation,
                                 scale_to(p0.distance(p1), reference_width), outline, p0, 0));
    }
    return lines;
}

RippleLines _get_satin_ripple_helper_lines(const RippleStroke& s, bool grid) {
    if (!s.satin) return {};
    // Helper lines for the grid are spaced by the grid size, as they become the grid itself. Those
    // for the ripple use the tolerance, so the copies follow the rails closely.
    const double spacing = grid && s.grid_size > 0 ? s.grid_size : s.running_stitch_tolerance;
    // The rails are the stroke's own lines: their length bounds the pairs before they are made.
    double longest = 0;
    for (const auto& line : s.lines) longest = std::max(longest, polyline_length(line));
    if (!(spacing > 0) || longest / spacing > MAX_OUTLINE_POINTS) too_large(longest / spacing);
    const std::vector<RipplePointPair> pairs = s.satin->plot_points_on_rails(spacing);
    if (pairs.empty()) return {};
    // At least two copies are needed, one on each rail, so that converging them below still leaves
    // one.
    const long long count = std::max(2LL, _get_satin_line_count(s, pairs));
    check_size(static_cast<double>(count), static_cast<double>(pairs.size()));
    const std::vector<double> steps = _get_steps(count, 0, 1, s.exponent, s.flip_exponent);
    RippleLines lines;
    lines.reserve(pairs.size());
    for (const auto& [p0, p1] : pairs) {
        check_stop_flag();
        std::vector<Point> line;
        line.reserve(steps.size());
        for (double t : steps) line.push_back(lerp(p0, p1, t));
        lines.push_back(std::move(line));
    }
    // Rows slant toward the next copy when they join at a point or run in the same direction. The
    // slant alternates only with flipped copies, to match the turning of odd rows in
    // staggered_stitching.
    if (s.join_style == 1 || !s.flip_copies) lines = _converge_helper_line_points(lines, true, s.flip_copies);
    return lines;
}

namespace {

// A satin guide takes precedence over a guide line, and the target point is used when there is
// neither.
RippleLines linear_helper_lines(const RippleStroke& s, const std::vector<Point>& outline) {
    if (s.guide_satin) return generate_satin_guide_helper_lines(s, outline, *s.guide_satin);
    if (s.guide_line) return _generate_guided_helper_lines(s, outline, spacing_of(s), *s.guide_line);
    return _target_point_helper_lines(s, outline);
}

}  // namespace

RippleHelperLines _get_helper_lines(const RippleStroke& s) {
    RippleHelperLines out;
    // Several lines mean the stroke is itself a satin whose rails bound the ripple. The grid then
    // needs its own helper lines, as its spacing differs from that of the ripple.
    if (s.lines.size() > 1) {
        out.lines = _get_satin_ripple_helper_lines(s, false);
        out.grid_lines = s.grid_size > 0 ? _get_satin_ripple_helper_lines(s, true) : out.lines;
        return out;
    }
    if (s.lines.empty()) return out;
    const std::vector<Point> outline = s.manual_pattern_placement
                                           ? s.manual_outline
                                           : resample(s.lines.front(), spacing_of(s), s.running_stitch_tolerance);
    if (outline.empty()) return out;
    if (s.closed) {
        out.lines = _converge_helper_line_points(linear_helper_lines(s, outline), false);
        // The converged copies form one continuous spiral. Marking them as not linear makes
        // stitch_ripple_lines sew a single path, without turning rows.
        out.linear = false;
    } else if (s.join_style == 1) {
        out.lines = _converge_helper_line_points(linear_helper_lines(s, outline), true, true);
    } else {
        out.lines = linear_helper_lines(s, outline);
    }
    // The outline was already resampled at the grid size when one is set, so the same lines serve
    // as the grid.
    out.grid_lines = out.lines;
    return out;
}

// ---------------------------------------------------------------------------
// Placement

std::vector<Point> apply_stagger(const std::vector<Point>& line, const std::vector<double>& stitch_length,
                                 double staggers, long long row, double tolerance, bool is_random, double jitter,
                                 const std::string& seed) {
    if (line.size() < 2) return {};
    if (staggers == 0) staggers = 1;
    double sum = 0;
    for (double l : stitch_length) sum += l;
    const double ratio = static_cast<double>(row) / staggers;
    // Only the fraction of row / staggers counts, so the pattern repeats. With staggers 4 and one
    // length of 2.5, row 5 gives 1.25, fraction 0.25 and a phase of 0.625, the same as row 1.
    // Taking the floor keeps the phase from being negative.
    const double phase = (ratio - std::floor(ratio)) * sum;
    // The first segment lengthened by the phase at both ends; its new start leads the line.
    const Point a = line[0], b = line[1];
    const double length = std::max(a.distance(b), 0.1);
    const Point middle = lerp(a, b, 0.5);
    std::vector<Point> extended;
    extended.reserve(line.size() + 1);
    // Scaling from the middle puts the new start one phase ahead of a. With a at x = 0, b at x =
    // 10 and a phase of 2 the factor is 14/10, and 5 - 5 * 1.4 = -2. Stitching from there shifts
    // the needle points along the line.
    extended.push_back(middle + (a - middle) * ((length + 2 * phase) / length));
    extended.insert(extended.end(), line.begin(), line.end());
    const std::vector<Point> sewn = running_stitch(extended, stitch_length, tolerance, is_random, jitter, seed);
    if (sewn.size() < 2) return {};
    // The sewn line from the phase on.
    std::vector<Point> out;
    double walked = 0;
    for (std::size_t i = 1; i < sewn.size(); ++i) {
        const double d = sewn[i - 1].distance(sewn[i]);
        // The lead is cut off again where the walked length reaches the phase, so the row starts
        // near the line's real start. If stitches fall every 2.5 from the lead and the phase is
        // 0.625, the first stitch is 1.875 long and the later ones are back in step.
        if (out.empty() && walked + d >= phase)
            out.push_back(d > 0 ? lerp(sewn[i - 1], sewn[i], (phase - walked) / d) : sewn[i]);
        // The strict comparison keeps a stitch that falls exactly on the phase from being added
        // twice.
        if (!out.empty() && walked + d > phase) out.push_back(sewn[i]);
        walked += d;
    }
    // Rounding or a shortened stitched path can leave the walk just under the phase; the last
    // point then stands for the row.
    if (out.empty()) out.push_back(sewn.back());
    return out;
}

namespace ripple {

RippleLines clip_polyline(const std::vector<Point>& polyline, const GeometryView& clip) {
    // Cut segment by segment: the pieces of one straight segment order themselves along it,
    // so the parts come in the order the path runs whatever order the overlay gives them.
    const PreparedGeometry prepared = PreparedGeometry::borrowing(clip);
    RippleLines parts;
    bool open = false;  // the last part ends where the current segment starts
    for (std::size_t i = 1; i < polyline.size(); ++i) {
        const Point a = polyline[i - 1], b = polyline[i];
        // A segment without length has no direction to order pieces by, and skipping it leaves
        // open as it was.
        if (a == b) continue;
        const Geometry segment = Geometry::line_string({a, b});
        // A segment wholly inside is taken as it is, so its end points stay exact and the overlay
        // is run only where the path meets the clip's edge.
        if (prepared.covers(segment)) {
            if (open && parts.back().back() == a) {
                parts.back().push_back(b);
            } else {
                parts.push_back({a, b});
            }
            open = true;
            continue;
        }
        std::vector<std::vector<Point>> pieces;
        if (prepared.intersects(segment)) {
            const Geometry hit = segment.intersection(clip);
            std::vector<GeometryView> lines;
            collect_lines(hit, lines);
            for (const auto& l : lines) {
                std::vector<Point> piece = l.coords();
                if (piece.size() < 2) continue;
                // The overlay may return a piece in either direction, so the end nearer to a
                // becomes its front. For a segment from 0 to 10 over a clip that covers 2 to 4 and
                // 6 to 8, turning and sorting give 2-4 and then 6-8.
                if (piece.front().distance(a) > piece.back().distance(a)) std::reverse(piece.begin(), piece.end());
                pieces.push_back(std::move(piece));
            }
            std::sort(pieces.begin(), pieces.end(),
                      [&](const auto& p, const auto& q) { return p.front().distance(a) < q.front().distance(a); });
        }
        open = false;
        for (auto& piece : pieces) {
            // A piece continues the last part only when both meet exactly at a. A piece that
            // starts further along has come in from outside and opens a new part.
            if (!parts.empty() && !parts.back().empty() && parts.back().back() == piece.front() && piece.front() == a) {
                parts.back().insert(parts.back().end(), piece.begin() + 1, piece.end());
            } else {
                parts.push_back(std::move(piece));
            }
            open = parts.back().back() == b;
        }
    }
    return parts;
}

namespace {

std::vector<Stitch> travel_on(const PreparedGeometry& boundary, const FillGraph& travel_graph, const PathEdge& edge,
                              const std::vector<double>& stitch_length, double tolerance) {
    std::vector<Point> route;
    // The search needs both ends as nodes of the travel graph. If one is absent or no path exists,
    // the route falls back to a straight line between them.
    if (travel_graph.find_index(edge[0]) != graph::npos && travel_graph.find_index(edge[1]) != graph::npos) {
        if (auto nodes = graph::dijkstra_path(travel_graph, edge[0], edge[1],
                                              [](const auto& e) { return e.data.weight.value_or(1.0); })) {
            for (const auto& n : *nodes) route.push_back(to_point(n));
        }
    }
    if (route.empty()) route = {to_point(edge[0]), to_point(edge[1])};
    // Travel stays on the clip's edge; points the route takes across the inside are left out.
    std::vector<Point> kept;
    for (const Point& p : route)
        if (boundary.distance(Geometry::point(p)) < 1) kept.push_back(p);
    if (kept.empty()) return {};
    const std::vector<Point> pts = even_running_stitch(kept, stitch_length, tolerance);
    std::vector<Stitch> out;
    const TagSet tags{"travel"};
    // Starts at 1 because the previous row, or the opening stitch of the route, already stands at
    // the first point. The tag lets clip_and_route tell travel from sewn rows when it trims the
    // ends.
    for (std::size_t i = 1; i < pts.size(); ++i) out.emplace_back(pts[i], StitchOptions().set_tags(tags));
    return out;
}

std::vector<Stitch> route_to_stitches(const PreparedGeometry& boundary, const StitchPath& raw_path,
                                      FillGraph& travel_graph, const FillGraph& fill_graph,
                                      const std::vector<double>& stitch_length, double tolerance) {
    // The order of the steps matters: the travel graph is changed after each sewn row, so a later
    // travel step may find another route than it would have at the start. The graph should not be
    // reused for a second path.
    const StitchPath path = collapse_sequential_outline_edges(raw_path, fill_graph);
    std::vector<Stitch> stitches;
    // A path that opens with travel needs its first point placed here, since travel_on leaves out
    // the start of its route.
    if (!path.empty() && !path.front().is_segment())
        stitches.emplace_back(to_point(path.front()[0]), StitchOptions().set_tags({"travel"}));
    for (const PathEdge& step : path) {
        check_stop_flag();
        if (step.is_segment()) {
            // The clipped ripple stitches themselves: no new stitches are placed on rows.
            std::vector<Point> row;
            const std::size_t e = fill_graph.find_edge(step[0], step[1], EdgeKey(EdgeKind::Segment));
            if (e != graph::npos) row = fill_graph.edge_at(e).data.geometry;
            if (row.empty()) row = {to_point(step[0]), to_point(step[1])};
            // The stored geometry has one fixed direction, while the path may cross the edge
            // either way. It is turned when its front is not the node the path comes from.
            if (!(row.front() == to_point(step[0]))) std::reverse(row.begin(), row.end());
            for (const Point& p : row) stitches.emplace_back(p);
            remove_underpath_edges(fill_graph, travel_graph, step[0], step[1]);
        } else {
            auto more = travel_on(boundary, travel_graph, step, stitch_length, tolerance);
            stitches.insert(stitches.end(), more.begin(), more.end());
        }
    }
    return stitches;
}

bool is_travel(const Stitch& s) { return s.has_tag("travel"); }

}  // namespace

std::vector<Stitch> travel(const GeometryView& clip, const FillGraph& travel_graph, const PathEdge& edge,
                           const std::vector<double>& stitch_length, double tolerance) {
    // The prepared geometry only borrows the boundary, so the boundary has to live in a local
    // variable for as long as the call runs.
    const Geometry boundary = clip.boundary();
    return travel_on(PreparedGeometry::borrowing(boundary), travel_graph, edge, stitch_length, tolerance);
}

std::vector<Stitch> path_to_stitches(const GeometryView& clip, const StitchPath& path, FillGraph& travel_graph,
                                     const FillGraph& fill_graph, const std::vector<double>& stitch_length,
                                     double tolerance) {
    const Geometry boundary = clip.boundary();
    return route_to_stitches(PreparedGeometry::borrowing(boundary), path, travel_graph, fill_graph, stitch_length,
                             tolerance);
}

std::vector<std::vector<Stitch>> clip_and_route(const RippleStroke& s, const std::vector<Stitch>& stitches,
                                                bool drop_leading_travel, bool drop_trailing_travel,
                                                std::optional<Point> start) {
    // Cuts the stitches to the clip shape and links the pieces by travel, giving one list for each
    // connected part of the fill graph. Without a usable clip shape, or when nothing can be cut or
    // routed, the stitches come back whole as a single list.
    if (stitches.empty()) return {};
    if (!s.clip_shape || s.clip_shape->is_null() || s.clip_shape->is_empty() || stitches.size() < 2) return {stitches};
    const GeometryView clip = *s.clip_shape;
    std::vector<std::vector<Stitch>> lists;
    std::optional<Point> end;
    try {
        std::vector<Point> polyline(stitches.begin(), stitches.end());
        const RippleLines parts = clip_polyline(polyline, clip);
        if (parts.empty()) return {stitches};

        const Geometry boundary = clip.boundary();
        const PreparedGeometry prepared_boundary = PreparedGeometry::borrowing(boundary);
        RippleLines segments;
        std::vector<Point> current;
        for (const auto& part : parts) {
            if (part.empty()) continue;
            // A part that starts on the clip's edge has really entered the shape, so it begins a
            // new segment. One that starts inside is the continuation of the part before it.
            if (prepared_boundary.distance(Geometry::point(part.front())) < 0.0001) {
                if (!current.empty()) segments.push_back(std::move(current));
                current = part;
            } else if (current.size() > 1) {
                // The overlay split the path here without leaving the clip: join the two
                // halves again, without the point of the split.
                current.pop_back();
                current.insert(current.end(), part.begin() + 1, part.end());
            } else {
                current.insert(current.end(), part.begin(), part.end());
            }
        }
        if (!current.empty()) segments.push_back(std::move(current));
        // A segment needs two points to become an edge of the graph.
        std::erase_if(segments, [](const auto& seg) { return seg.size() < 2; });
        if (segments.empty()) return {stitches};

        // A caller's start, such as the last ripple stitch before a grid, takes the place of the
        // path's own first point. Both ends are then fixed for the graph and for the ordering of
        // the lists below.
        const Point first = start.value_or(segments.front().front());
        end = segments.back().back();
        start = first;
        FillGraph fill_graph = build_fill_stitch_graph(clip, segments, start, end);
        if (fill_graph.number_of_edges() == 0) return {stitches};
        for (const auto& component : graph::connected_components(fill_graph)) {
            check_stop_flag();
            // The parts of the graph are not connected, so no single path can cover them. Each
            // gets its own travel graph and route, and the same start and end are offered to all.
            FillGraph part = fill_graph.subgraph(component);
            if (part.number_of_edges() == 0) continue;
            graph_make_valid(part);
            FillGraph travel_graph = build_travel_graph(part, clip, 0, false);
            const StitchPath path = find_stitch_path(part, travel_graph, start, end, true);
            auto list = route_to_stitches(prepared_boundary, path, travel_graph, part, s.running_stitch_length,
                                          s.running_stitch_tolerance);
            if (!list.empty()) lists.push_back(std::move(list));
        }
    } catch (const std::exception&) {
        // The routing gives up on shapes it cannot read; the ripple is then sewn unclipped.
        return {stitches};
    }
    if (lists.empty()) return {stitches};

    if (lists.size() > 1) {
        const Point first = *start, last = *end;
        auto front = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return Point(l.front()) == first; });
        // The rotation moves one list to the front and keeps the order of the others: A B C D with
        // C at the start becomes C A B D. If A ends at the end point, the second rotation gives C
        // B D A.
        if (front != lists.end()) std::rotate(lists.begin(), front, front + 1);
        // A list that both starts at the start and ends at the end keeps its place in front.
        const auto from = lists.begin() + (front != lists.end() ? 1 : 0);
        auto back = std::find_if(from, lists.end(), [&](const auto& l) { return Point(l.back()) == last; });
        if (back != lists.end()) std::rotate(back, back + 1, lists.end());
    }

    for (auto& list : lists) {
        const auto untagged = [](const Stitch& st) { return !is_travel(st); };
        auto first_sewn = std::find_if(list.begin(), list.end(), untagged);
        // A list of nothing but travel is left as it is, since there is no sewn stitch to trim
        // toward.
        if (first_sewn == list.end()) continue;
        if (drop_trailing_travel) {
            auto last_sewn = std::find_if(list.rbegin(), list.rend(), untagged);
            // The base of the reverse iterator points just past the last sewn stitch, so the erase
            // removes only the travel after it.
            list.erase(last_sewn.base(), list.end());
        }
        if (drop_leading_travel) list.erase(list.begin(), std::find_if(list.begin(), list.end(), untagged));
    }
    std::erase_if(lists, [](const auto& l) { return l.empty(); });
    return lists;
}

}  // namespace ripple

std::vector<std::vector<Stitch>> ripple_stitch(const RippleStroke& s) {
    double total = 0;
    for (const auto& line : s.lines) total += polyline_length(line);
    // Strokes with hardly any length give no stitches; the later steps divide by lengths and need
    // a real line.
    if (!(total >= 0.1)) return {};

    const RippleHelperLines helper = _get_helper_lines(s);
    if (helper.lines.empty() || helper.lines.front().empty()) return {};

    const long long copies = static_cast<long long>(helper.lines.front().size());
    long long skip_start = s.skip_start, skip_end = s.skip_end;
    // Skips that are negative or would leave no copy are both dropped, not shortened. With 10
    // copies, skipping 6 and 3 keeps copy 6 alone, while 6 and 4 keeps all ten.
    if (skip_start < 0 || skip_end < 0 || skip_start + skip_end >= copies) skip_start = skip_end = 0;
    RippleLines ripple_lines;
    ripple_lines.reserve(static_cast<std::size_t>(copies - skip_start - skip_end));
    // Turns the table on its side: entry p of every helper line, taken in vertex order, makes up
    // copy p.
    for (long long p = skip_start; p < copies - skip_end; ++p) {
        std::vector<Point> line;
        line.reserve(helper.lines.size());
        for (const auto& h : helper.lines)
            if (p < static_cast<long long>(h.size())) line.push_back(h[static_cast<std::size_t>(p)]);
        ripple_lines.push_back(std::move(line));
    }

    std::vector<Point> stitched = stitch_ripple_lines(s, ripple_lines, helper.linear, skip_start);
    if (stitched.empty()) return {};
    if (s.reverse) std::reverse(stitched.begin(), stitched.end());

    // Travel before the first stitch is not needed. Travel at the end is dropped only without a
    // grid, because the grid goes on from where the ripple's route stops.
    std::vector<std::vector<Stitch>> lists = ripple::clip_and_route(s, to_stitches(stitched), true, s.grid_size == 0);
    // Repeats run back and forth so the thread need not return to the start: A B C with three
    // passes gives A B C, C B A, A B C. They are applied before the grid is added, so the grid is
    // sewn once.
    if (s.repeats > 1) {
        for (auto& list : lists) {
            if (static_cast<double>(list.size()) * static_cast<double>(s.repeats) > MAX_STITCHES)
                too_large(static_cast<double>(list.size()) * static_cast<double>(s.repeats));
            std::vector<Stitch> joined;
            joined.reserve(list.size() * static_cast<std::size_t>(s.repeats));
            for (long long pass = 0; pass < s.repeats; ++pass) {
                if (pass % 2 == 0)
                    joined.insert(joined.end(), list.begin(), list.end());
                else
                    joined.insert(joined.end(), list.rbegin(), list.rend());
            }
            list = std::move(joined);
        }
    }
    if (!lists.empty() && s.grid_size != 0) {
        const std::vector<Point> grid = grid_stitches(s, helper, skip_start, skip_end, stitched.back());
        // This reference is read once, while the loop's range is being built. Adding lists
        // afterwards may move the storage, so it must not be used inside the loop.
        const Stitch& last = lists.back().back();
        for (auto& list : ripple::clip_and_route(s, to_stitches(grid), false, true, Point(last.x, last.y)))
            lists.push_back(std::move(list));
        // Reversing both the order of the lists and the stitches within each one runs the whole
        // path backwards. The grid then comes first and still joins the ripple at the same point.
        if (s.grid_first) {
            std::reverse(lists.begin(), lists.end());
            for (auto& list : lists) std::reverse(list.begin(), list.end());
        }
    }
    return lists;
}

}  // namespace korvanell
