#include "lib/stitches/outline_distance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace korvanell {

namespace segment_distance {

// Both formulas are the engine's, term for term and in its order of operations: a
// different but equivalent form rounds differently, and the fill's travel weights
// (and so its stitches) would change in the last digits.

namespace {
double point_distance(Point p, Point q) {
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool segment_boxes_meet(Point p1, Point p2, Point q1, Point q2) {
    double minq = std::min(q1.x, q2.x);
    double maxq = std::max(q1.x, q2.x);
    double minp = std::min(p1.x, p2.x);
    double maxp = std::max(p1.x, p2.x);
    if (minp > maxq || maxp < minq) return false;
    minq = std::min(q1.y, q2.y);
    maxq = std::max(q1.y, q2.y);
    minp = std::min(p1.y, p2.y);
    maxp = std::max(p1.y, p2.y);
    return !(minp > maxq || maxp < minq);
}
}  // namespace

double point_to_segment(Point p, Point a, Point b) {
    if (a.x == b.x && a.y == b.y) return point_distance(p, a);
    const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double r = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2;
    if (r <= 0.0) return point_distance(p, a);
    if (r >= 1.0) return point_distance(p, b);
    const double s = ((a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y)) / len2;
    return std::fabs(s) * std::sqrt(len2);
}

double segment_to_segment(Point a, Point b, Point c, Point d) {
    if (a.x == b.x && a.y == b.y) return point_to_segment(a, c, d);
    if (c.x == d.x && c.y == d.y) return point_to_segment(d, a, b);
    bool apart = !segment_boxes_meet(a, b, c, d);
    if (!apart) {
        const double denom = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
        if (denom == 0) {
            apart = true;
        } else {
            const double r_num = (a.y - c.y) * (d.x - c.x) - (a.x - c.x) * (d.y - c.y);
            const double s_num = (a.y - c.y) * (b.x - a.x) - (a.x - c.x) * (b.y - a.y);
            const double s = s_num / denom;
            const double r = r_num / denom;
            apart = r < 0 || r > 1 || s < 0 || s > 1;
        }
    }
    if (!apart) return 0.0;
    return std::min(point_to_segment(a, c, d),
                    std::min(point_to_segment(b, c, d),
                             std::min(point_to_segment(c, a, b), point_to_segment(d, a, b))));
}

}  // namespace segment_distance

namespace {

constexpr std::size_t kFanout = BoxTree::kFanout;

Box segment_box(Point a, Point b) { return Box(a.x, a.y, b.x, b.y); }

// A lower bound of the distance between anything in `a` and anything in `b`, squared: it is
// only ever compared, and a root per box would cost more than the comparison.
double box_gap_squared(const Box& a, const Box& b) {
    const double dx = std::max({a.left - b.right, 0.0, b.left - a.right});
    const double dy = std::max({a.top - b.bottom, 0.0, b.top - a.bottom});
    return dx * dx + dy * dy;
}

// A box is skipped only when its lower bound is clearly above the best distance so far:
// the bound and the distances are rounded separately, and a segment at a tie must not
// be lost to a bound rounded the other way. The margin dwarfs the rounding of the squares.
double skip_above(double best) {
    const double bound = best * (1 + 1e-9) + 1e-12;
    return bound * bound;
}

}  // namespace

OutlineDistance::OutlineDistance(const geos::GeometryView& lineal) {
    if (lineal.is_null() || lineal.is_empty()) return;
    for (const geos::GeometryView& part : lineal.parts()) {
        if (part.is_empty()) continue;
        const std::vector<Point> pts = part.coords();
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) segments_.push_back({pts[i], pts[i + 1]});
        // A lone point (a collapsed part) is measured as a point: a segment of no length.
        if (pts.size() == 1) segments_.push_back({pts[0], pts[0]});
    }
    if (segments_.empty()) return;

    std::vector<Box> boxes;
    boxes.reserve(segments_.size());
    for (const Segment& s : segments_) boxes.push_back(segment_box(s.a, s.b));
    tree_ = BoxTree(boxes);
    std::vector<Segment> packed;
    packed.reserve(segments_.size());
    for (std::uint32_t i : tree_.order()) packed.push_back(segments_[i]);
    segments_ = std::move(packed);
}

double OutlineDistance::nearest(Point a, Point b, double best, std::size_t& which) const {
    const Box query = segment_box(a, b);
    const auto& levels = tree_.levels();
    struct Entry {
        std::uint32_t level, node;
    };
    // Depth first, nearer boxes first; the stack holds at most kFanout entries per level.
    std::array<Entry, 32 * kFanout> stack;
    std::size_t top = 0;
    stack[top++] = {static_cast<std::uint32_t>(levels.size() - 1), 0};
    double skip = skip_above(best);
    while (top > 0) {
        const Entry e = stack[--top];
        const BoxTree::Node& node = levels[e.level][e.node];
        if (box_gap_squared(query, node.box) > skip) continue;
        if (e.level == 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                const Segment& s = segments_[k];
                if (box_gap_squared(query, segment_box(s.a, s.b)) > skip) continue;
                // The outline's segment comes first, as the engine measures it.
                const double d = segment_distance::segment_to_segment(s.a, s.b, a, b);
                if (d < best) best = d, which = k, skip = skip_above(best);
                if (best == 0) return best;
            }
            continue;
        }
        const std::vector<BoxTree::Node>& below = levels[e.level - 1];
        std::array<std::pair<double, std::uint32_t>, kFanout> order;
        std::size_t m = 0;
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
            const double gap = box_gap_squared(query, below[k].box);
            if (gap <= skip) order[m++] = {gap, k};
        }
        // Farthest pushed first, so that the nearest is searched first.
        std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(m),
                  [](const auto& l, const auto& r) { return l.first > r.first; });
        for (std::size_t k = 0; k < m; ++k) stack[top++] = {e.level - 1, order[k].second};
    }
    return best;
}

double OutlineDistance::distance(std::span<const Point> pts) const {
    std::size_t hint = npos;
    return distance(pts, hint);
}

double OutlineDistance::distance(std::span<const Point> pts, std::size_t& hint) const {
    double best = std::numeric_limits<double>::infinity();
    if (pts.empty() || segments_.empty()) return best;
    // The hinted segment's distance is one of those the least is taken of, and no box that may
    // hold a segment as near is skipped: the result is the same, found sooner.
    const Point end = pts.size() == 1 ? pts[0] : pts[1];
    if (hint < segments_.size())
        best = segment_distance::segment_to_segment(segments_[hint].a, segments_[hint].b, pts[0], end);
    if (pts.size() == 1) return nearest(pts[0], pts[0], best, hint);
    for (std::size_t i = 0; i + 1 < pts.size() && best > 0; ++i) best = nearest(pts[i], pts[i + 1], best, hint);
    return best;
}

}  // namespace korvanell
