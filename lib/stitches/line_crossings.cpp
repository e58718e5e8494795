#include "lib/stitches/line_crossings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "lib/geometry/geos.h"
#include "lib/geometry/segment_meeting.h"

namespace korvanell {

namespace {

// Along a segment of octant `octant` (of its direction), the engine orders points on it by
// their coordinates, the larger step first: the key that sorts them that way.
std::pair<double, double> along_key(int octant, Point p) {
    switch (octant) {
        case 0: return {p.x, p.y};
        case 1: return {p.y, p.x};
        case 2: return {p.y, -p.x};
        case 3: return {-p.x, p.y};
        case 4: return {-p.x, -p.y};
        case 5: return {-p.y, -p.x};
        case 6: return {-p.y, p.x};
        default: return {p.x, -p.y};
    }
}

int octant(Point d) {
    const double ax = std::abs(d.x), ay = std::abs(d.y);
    if (d.x >= 0) {
        if (d.y >= 0) return ax >= ay ? 0 : 1;
        return ax >= ay ? 7 : 6;
    }
    if (d.y >= 0) return ax >= ay ? 3 : 2;
    return ax >= ay ? 4 : 5;
}

}  // namespace

namespace detail {

Meeting segment_meeting(Point p1, Point p2, Point q1, Point q2, Point& at) {
    switch (noding::meeting(p1, p2, q1, q2, at)) {
        case noding::Meeting::None: return Meeting::None;
        case noding::Meeting::At: return Meeting::At;
        default: return Meeting::Unsure;
    }
}

}  // namespace detail

std::optional<FlatLines> cut_at_crossings(const std::vector<std::vector<Point>>& lines, std::size_t first,
                                          std::size_t last, const std::vector<std::vector<Point>>& by) {
    FlatLines pieces;
    if (first >= last) return pieces;
    for (std::size_t i = first; i < last; ++i)
        if (lines[i].size() != 2 || lines[i][0] == lines[i][1]) return std::nullopt;
    for (const auto& line : by)
        if (line.size() != 2) return std::nullopt;

    // The lines of `by` sorted by their offset across their own direction: a line of
    // `lines` can meet only those whose offsets lie within its own span of offsets.
    struct Offset {
        double low;
        std::size_t index;
    };
    std::vector<Offset> offsets;
    Point normal{0, 0};
    double spread = 0, scale = 1;
    if (!by.empty()) {
        normal = (by.front()[1] - by.front()[0]).rotate_left();
        const double length = normal.length();
        if (!(length > 0)) return std::nullopt;
        normal = normal * (1 / length);
        offsets.reserve(by.size());
        for (std::size_t j = 0; j < by.size(); ++j) {
            const double a = by[j][0] * normal, b = by[j][1] * normal;
            offsets.push_back({std::min(a, b), j});
            spread = std::max(spread, std::abs(a - b));
            scale = std::max({scale, std::abs(a), std::abs(b)});
        }
        std::sort(offsets.begin(), offsets.end(), [](const Offset& a, const Offset& b) { return a.low < b.low; });
    }
    // Generous: a line listed that does not meet adds nothing.
    const double slack = spread + 1e-6 * scale;

    std::vector<std::pair<std::pair<double, double>, Point>> nodes;
    for (std::size_t i = first; i < last; ++i) {
        const Point a = lines[i][0], b = lines[i][1];
        const int oct = octant(b - a);
        nodes.clear();
        const double ta = a * normal, tb = b * normal;
        const double low = std::min(ta, tb) - slack, high = std::max(ta, tb) + slack;
        auto it = std::lower_bound(offsets.begin(), offsets.end(), low - spread,
                                   [](const Offset& o, double v) { return o.low < v; });
        for (; it != offsets.end() && it->low <= high; ++it) {
            const auto& q = by[it->index];
            Point at;
            switch (detail::segment_meeting(a, b, q[0], q[1], at)) {
                case detail::Meeting::None: continue;
                case detail::Meeting::Unsure: return std::nullopt;
                case detail::Meeting::At: break;
            }
            if (at == a || at == b) continue;
            nodes.push_back({along_key(oct, at), at});
        }
        std::sort(nodes.begin(), nodes.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        Point from = a;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (k > 0 && nodes[k].second == nodes[k - 1].second) continue;
            pieces.push_back(from, nodes[k].second);
            from = nodes[k].second;
        }
        pieces.push_back(from, b);
    }
    return pieces;
}

std::vector<std::pair<Point, Point>> outline_segments(const geos::GeometryView& shape) {
    std::vector<std::pair<Point, Point>> out;
    auto add_ring = [&](const geos::GeometryView& ring) {
        const std::vector<Point> pts = ring.coords();
        for (std::size_t j = 0; j + 1 < pts.size(); ++j)
            if (!(pts[j] == pts[j + 1])) out.emplace_back(pts[j], pts[j + 1]);
    };
    auto add = [&](const geos::GeometryView& g, auto& self) -> void {
        if (g.type() != geos::GeomType::Polygon) {
            for (const auto& part : g.parts()) self(part, self);
        } else if (!g.is_empty()) {
            add_ring(g.exterior_ring());
            for (const auto& hole : g.interior_rings()) add_ring(hole);
        }
    };
    if (!shape.is_null()) add(shape, add);
    return out;
}

std::optional<std::vector<Point>> snap_segment_ends(Point a, Point b, const FlatLines& pieces,
                                                    const std::vector<std::size_t>& which, double tolerance) {
    // Distances are taken with arithmetic of our own: a margin far above its rounding keeps
    // every decision on the side the engine takes, and anything within it goes to the engine.
    const double scale = std::max({std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y), 1.0});
    const double margin = std::max(1e-6 * tolerance, 1e-12 * scale);
    const double inside = tolerance - margin, outside = tolerance + margin;
    // Compared squared: the margin is far wider than the rounding of the squares.
    auto squared = [](Point p, Point q) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); };
    // A segment this long has no point within the tolerance of both ends.
    if (!(squared(a, b) > 16 * outside * outside)) return std::nullopt;
    std::optional<Point> to_a, to_b;
    // Whether p leaves the end as it is or is the one point it snaps to.
    auto settles = [inside, outside, &squared](Point p, Point end, std::optional<Point>& to) {
        const double d = squared(p, end);
        if (d >= outside * outside) return true;
        if (d > inside * inside || (to && !(*to == p))) return false;
        to = p;
        return true;
    };
    for (std::size_t j : which)
        for (const Point& p : pieces[j])
            if (!settles(p, a, to_a) || !settles(p, b, to_b)) return std::nullopt;
    const Point first = to_a.value_or(a), last = to_b.value_or(b);
    // The snapped ends are points the others are measured from as well: every other point stays
    // clear of the whole snapped segment, its ends included. A point beyond the segment's box by
    // more than the tolerance and the margin is clear of it without measuring: most of the
    // nearby pieces' points are their far ends.
    const double reach = outside + margin;
    const double left = std::min(first.x, last.x) - reach, right = std::max(first.x, last.x) + reach;
    const double top = std::min(first.y, last.y) - reach, bottom = std::max(first.y, last.y) + reach;
    for (std::size_t j : which)
        for (const Point& p : pieces[j]) {
            if (p == first || p == last || p.x < left || p.x > right || p.y < top || p.y > bottom) continue;
            if (toolkit::point_segment_distance(p, first, last) < outside) return std::nullopt;
        }
    return std::vector<Point>{first, last};
}

}  // namespace korvanell
