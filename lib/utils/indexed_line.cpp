/*
 * Answers box queries and nearest-point projections on a polyline through a tree of bounding boxes
 * built once in the constructor. A query descends from the single top box to runs of segments and
 * tests each segment's own box there. The projection passes the indices it gets to the exact
 * distance and measure formulas, and scans the whole line when the nearby segments do not settle
 * the answer. The points, lengths and boxes are set up together and not changed afterwards, so
 * their indices stay in step.
 */
#include "lib/utils/indexed_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace korvanell {

namespace {

// Segments per box of the lowest level.
constexpr std::size_t RUN = 8;

// Boxes that merely touch count as meeting, so a segment on the border of a query box is reported;
// an empty box meets nothing.
bool meets(const toolkit::Box& a, const toolkit::Box& b) {
    return !a.empty() && !b.empty() && a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

double distance(Point a, Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

IndexedLine::IndexedLine(std::vector<Point> points) : points_(std::move(points)) {
    const std::size_t n = segment_count();
    start_.reserve(n);
    length_.reserve(n);
    // Summed one segment after the other from the start, as the projection sums them.
    double along = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        start_.push_back(along);
        length_.push_back(distance(points_[i], points_[i + 1]));
        along += length_.back();
    }
    std::vector<toolkit::Box> level;
    // Both end points of each segment go in, so neighbouring runs share a point and no segment
    // falls between two boxes. 20 segments give three boxes: 0-7, 8-15 and 16-19.
    for (std::size_t i = 0; i < n; i += RUN) {
        toolkit::Box box;
        for (std::size_t j = i; j < std::min(n, i + RUN); ++j) {
            box.add(points_[j]);
            box.add(points_[j + 1]);
        }
        level.push_back(box);
    }
    levels_.push_back(std::move(level));
    // Three boxes become two and then one, an odd last box moving up alone. Without segments the
    // lowest level is empty and stays the only one.
    while (levels_.back().size() > 1) {
        const auto& below = levels_.back();
        std::vector<toolkit::Box> up;
        up.reserve((below.size() + 1) / 2);
        for (std::size_t i = 0; i < below.size(); i += 2)
            up.push_back(i + 1 < below.size() ? below[i] | below[i + 1] : below[i]);
        // Growing levels_ may move its elements and leave `below` dangling, so this comes last in
        // the round.
        levels_.push_back(std::move(up));
    }
}

void IndexedLine::query(std::size_t level, std::size_t node, const toolkit::Box& box,
                        std::vector<std::size_t>& out) const {
    // A parent made from a lone box has no second child, so `node` can lie one past the end of its
    // level.
    if (node >= levels_[level].size() || !meets(levels_[level][node], box)) return;
    if (level > 0) {
        // Left before right keeps the indices in `out` ascending, which the tie rule of
        // project_among and the runs of segments_geometry rely on.
        query(level - 1, 2 * node, box, out);
        query(level - 1, 2 * node + 1, box, out);
        return;
    }
    const std::size_t n = segment_count();
    for (std::size_t i = node * RUN; i < std::min(n, node * RUN + RUN); ++i) {
        toolkit::Box segment;
        segment.add(points_[i]);
        segment.add(points_[i + 1]);
        if (meets(segment, box)) out.push_back(i);
    }
}

void IndexedLine::segments_meeting(const toolkit::Box& box, std::vector<std::size_t>& out) const {
    out.clear();
    if (segment_count() == 0) return;
    query(levels_.size() - 1, 0, box, out);
}

Geometry IndexedLine::segments_geometry(std::span<const std::size_t> segments) const {
    std::vector<Geometry> parts;
    std::vector<Point> run;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const std::size_t i = segments[k];
        if (run.empty()) run.push_back(points_[i]);
        run.push_back(points_[i + 1]);
        // A run ends where the next index does not follow on: segments 3, 4, 7 give the parts
        // 3-4-5 and 7-8, counted in points.
        if (k + 1 == segments.size() || segments[k + 1] != i + 1) {
            parts.push_back(Geometry::line_string(run));
            run.clear();
        }
    }
    return Geometry::multi_line_string(std::move(parts));
}

// The two functions below compute exactly what the engine's point-to-segment distance and
// segment projection factor compute, operation for operation, so that the results agree bit
// for bit.
double IndexedLine::segment_distance(std::size_t i, Point p) const {
    const Point a = points_[i], b = points_[i + 1];
    // A segment of no length would divide by zero below.
    if (a.x == b.x && a.y == b.y) return distance(p, a);
    const double r = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) /
                     ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    if (r <= 0.0) return distance(p, a);
    if (r >= 1.0) return distance(p, b);
    // Here s is the signed offset from the line as a fraction of the segment's length. For a = (0,
    // 0), b = (4, 0), p = (1, 3), r is 0.25 and s is -0.75, so the distance is 0.75 * 4 = 3.
    const double s = ((a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y)) /
                     ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    return std::fabs(s) * std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

double IndexedLine::segment_measure(std::size_t i, Point p) const {
    const Point a = points_[i], b = points_[i + 1];
    double factor;
    if (p.x == a.x && p.y == a.y) {
        factor = 0.0;
    } else if (p.x == b.x && p.y == b.y) {
        factor = 1.0;
    } else {
        const double dx = b.x - a.x, dy = b.y - a.y;
        factor = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    }
    // For a segment of no length and p elsewhere the factor is 0/0; NaN fails both tests, and the
    // last return adds a length of 0.
    if (factor <= 0.0) return start_[i];
    if (factor <= 1.0) return start_[i] + factor * length_[i];
    return start_[i] + length_[i];
}

// An empty list gives -1 and leaves `best` infinite, which sends project on to the full scan.
double IndexedLine::project_among(std::span<const std::size_t> segments, Point p, double& best) const {
    // The first segment of the smallest distance wins, as in a walk from the start.
    double measure = -1.0;
    best = std::numeric_limits<double>::infinity();
    for (std::size_t i : segments) {
        const double d = segment_distance(i, p);
        if (d < best) {
            best = d;
            measure = segment_measure(i, p);
        }
    }
    return measure;
}

double IndexedLine::project(Point p) const {
    // Only segments within `reach` of p can be nearer than `reach`; when the nearest of them
    // is well inside it, no segment outside can win or tie. Otherwise every segment is asked.
    const double reach = 1e-6 * std::max({1.0, std::fabs(p.x), std::fabs(p.y)});
    std::vector<std::size_t> near;
    segments_meeting(toolkit::Box(p.x - reach, p.y - reach, p.x + reach, p.y + reach), near);
    double best;
    const double measure = project_among(near, p, best);
    // For p = (2000, 50) reach is 0.002, and the quick answer stands below 0.001; the other half
    // is margin for rounding.
    if (best < reach / 2) return measure;
    std::vector<std::size_t> all(segment_count());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return project_among(all, p, best);
}

}  // namespace korvanell
