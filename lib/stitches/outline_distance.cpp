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

bool segments_meet(Point a, Point b, Point c, Point d) {
    if (!segment_boxes_meet(a, b, c, d)) return false;
    const double denom = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    if (denom == 0) return false;
    const double r_num = (a.y - c.y) * (d.x - c.x) - (a.x - c.x) * (d.y - c.y);
    const double s_num = (a.y - c.y) * (b.x - a.x) - (a.x - c.x) * (b.y - a.y);
    const double s = s_num / denom;
    const double r = r_num / denom;
    return !(r < 0 || r > 1 || s < 0 || s > 1);
}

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
    if (segments_meet(a, b, c, d)) return 0.0;
    return std::min(point_to_segment(a, c, d),
                    std::min(point_to_segment(b, c, d),
                             std::min(point_to_segment(c, a, b), point_to_segment(d, a, b))));
}

}  // namespace segment_distance

namespace {

using segment_distance::point_to_segment;

constexpr std::size_t kFanout = BoxTree::kFanout;

Box segment_box(Point a, Point b) { return Box(a.x, a.y, b.x, b.y); }

// A lower bound of the distance between anything in `a` and anything in `b`, squared: it is
// only ever compared, and a root per box would cost more than the comparison.
double box_gap_squared(const Box& a, const Box& b) {
    const double dx = std::max({a.left - b.right, 0.0, b.left - a.right});
    const double dy = std::max({a.top - b.bottom, 0.0, b.top - a.bottom});
    return dx * dx + dy * dy;
}

// A segment measured in its own frame: across its line and along it from `a`. Distances so
// measured round differently from the engine's and serve only to rule segments out.
struct Frame {
    Point a, b;
    Point along;  // a unit vector from a towards b (any unit vector where they are one point)
    double length;
};

Frame frame_of(Point a, Point b) {
    const Point d = b - a;
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    return {a, b, length > 0 ? Point{d.x / length, d.y / length} : Point{1, 0}, length};
}

// The squared distance from p to the segment: across its line, and along it past the nearer end.
double distance_squared(const Frame& f, Point p) {
    const Point d = p - f.a;
    const double t = d.x * f.along.x + d.y * f.along.y, o = d.y * f.along.x - d.x * f.along.y;
    const double gap = std::max({0.0, t - f.length, -t});
    return o * o + gap * gap;
}

// A lower bound of the squared distance between the segment and pq: the least distance across
// its line (none where pq meets the line) and the gap between their stretches along it, each
// squared and added.
double bound_squared(const Frame& f, Point p, Point q) {
    const Point dp = p - f.a, dq = q - f.a;
    const double tp = dp.x * f.along.x + dp.y * f.along.y, tq = dq.x * f.along.x + dq.y * f.along.y;
    const double op = dp.y * f.along.x - dp.x * f.along.y, oq = dq.y * f.along.x - dq.x * f.along.y;
    const double across = op > 0 && oq > 0 ? std::min(op, oq) : op < 0 && oq < 0 ? -std::max(op, oq) : 0.0;
    const double gap = std::max({0.0, std::min(tp, tq) - f.length, -std::max(tp, tq)});
    return across * across + gap * gap;
}

// segment_distance::segment_to_segment(s.a, s.b, q.a, q.b) wherever that is at most `limit`;
// elsewhere some figure above `limit`. Of the four distances between an end and the other
// segment, the one with the least bound is worked out first, and the others only where their
// bound lies within that distance and `slack`, which dwarfs the rounding of either.
double distance_within(const Frame& s, const Frame& q, double limit, double slack) {
    if (s.length == 0 || q.length == 0) return segment_distance::segment_to_segment(s.a, s.b, q.a, q.b);
    if (segment_distance::segments_meet(s.a, s.b, q.a, q.b)) return 0.0;
    const std::array<double, 4> bounds{distance_squared(q, s.a), distance_squared(q, s.b), distance_squared(s, q.a),
                                       distance_squared(s, q.b)};
    // The distance from end k to the other segment, in the engine's own order of its arguments.
    auto exact = [&](std::size_t k) {
        switch (k) {
            case 0: return point_to_segment(s.a, q.a, q.b);
            case 1: return point_to_segment(s.b, q.a, q.b);
            case 2: return point_to_segment(q.a, s.a, s.b);
            default: return point_to_segment(q.b, s.a, s.b);
        }
    };
    std::size_t first = 0;
    for (std::size_t k = 1; k < 4; ++k)
        if (bounds[k] < bounds[first]) first = k;
    double most = limit * limit;
    if (!(bounds[first] <= most)) return std::numeric_limits<double>::infinity();
    double d = exact(first);
    const double within = d * (1 + 1e-9) + slack;
    most = std::min(most, within * within);
    for (std::size_t k = 0; k < 4; ++k)
        if (k != first && bounds[k] <= most) d = std::min(d, exact(k));
    return d;
}

// The farthest any point of box `c` lies from segment ab: the distance to a segment is convex,
// so over a box it is greatest at a corner.
double farthest_in_box(Point a, Point b, const Box& c) {
    return std::max({point_to_segment({c.left, c.top}, a, b), point_to_segment({c.right, c.top}, a, b),
                     point_to_segment({c.right, c.bottom}, a, b), point_to_segment({c.left, c.bottom}, a, b)});
}

// How near segment ab comes to box `c`, up to rounding: 0 where they meet (no axis of the
// box, nor the segment's normal, separates them), else the nearest of the segment's ends to
// the box and the box's corners to the segment, as between any two convex figures apart.
double segment_box_distance(Point a, Point b, const Box& c) {
    const std::array<Point, 4> corners{Point{c.left, c.top}, Point{c.right, c.top}, Point{c.right, c.bottom},
                                       Point{c.left, c.bottom}};
    if (box_gap_squared(segment_box(a, b), c) == 0) {
        int below = 0, above = 0;
        for (const Point& q : corners) {
            const double side = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
            below += side < 0;
            above += side > 0;
        }
        if (below < 4 && above < 4) return 0;
    }
    double d = std::sqrt(std::min(box_gap_squared(segment_box(a, a), c), box_gap_squared(segment_box(b, b), c)));
    for (const Point& q : corners) d = std::min(d, point_to_segment(q, a, b));
    return d;
}

// About as many cells as four times the segments: a cell then lists a handful of them.
constexpr double kCellsPerSegment = 4;
constexpr std::size_t kMostCells = std::size_t{1} << 18;
// A line whose box meets more cells than this is searched in the tree.
constexpr std::size_t kMostCellsPerLine = 4;

// Depth first, nearer boxes first, over the boxes whose squared gap to `query` is at most
// `skip` (which `leaf` may lower as it goes): `leaf(k)` for each segment position k in them.
// `leaf` returns false to end the search.
template <class Leaf>
void visit_near(const BoxTree& tree, const Box& query, const double& skip, Leaf&& leaf) {
    const auto& levels = tree.levels();
    struct Entry {
        std::uint32_t level, node;
    };
    // The stack holds at most kFanout entries per level.
    std::array<Entry, 32 * kFanout> stack;
    std::size_t top = 0;
    stack[top++] = {static_cast<std::uint32_t>(levels.size() - 1), 0};
    while (top > 0) {
        const Entry e = stack[--top];
        const BoxTree::Node& node = levels[e.level][e.node];
        if (box_gap_squared(query, node.box) > skip) continue;
        if (e.level == 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k)
                if (!leaf(k)) return;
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
}

}  // namespace

struct OutlineDistance::Segment : Frame {};

// The lists of the grid's cells: the segments in ascending order of their distance from the cell.
struct OutlineDistance::Near {
    std::uint32_t segment;
    float gap;  // rounded down
};

OutlineDistance::OutlineDistance(const geos::GeometryView& lineal) {
    if (lineal.is_null() || lineal.is_empty()) return;
    std::vector<Frame> frames;
    for (const geos::GeometryView& part : lineal.parts()) {
        if (part.is_empty()) continue;
        const std::vector<Point> pts = part.coords();
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) frames.push_back(frame_of(pts[i], pts[i + 1]));
        // A lone point (a collapsed part) is measured as a point: a segment of no length.
        if (pts.size() == 1) frames.push_back(frame_of(pts[0], pts[0]));
    }
    if (frames.empty()) return;

    std::vector<Box> boxes;
    boxes.reserve(frames.size());
    for (const Frame& f : frames) {
        boxes.push_back(segment_box(f.a, f.b));
        scale_ = std::max({scale_, std::abs(f.a.x), std::abs(f.a.y), std::abs(f.b.x), std::abs(f.b.y)});
    }
    tree_ = BoxTree(boxes);
    segments_.reserve(frames.size());
    for (std::uint32_t i : tree_.order()) segments_.push_back({frames[i]});

    // An outline of one leaf's segments is searched as fast in the tree as in cells, whose
    // lists would cost more to make than the few lines of a small shape ever save.
    if (segments_.size() <= kFanout) return;
    const Box all = tree_.levels().back()[0].box;
    const double width = all.right - all.left, height = all.bottom - all.top;
    if (!std::isfinite(width) || !std::isfinite(height) || std::max(width, height) <= 0) return;
    const double cells =
        std::min(kCellsPerSegment * static_cast<double>(segments_.size()), static_cast<double>(kMostCells));
    cell_size_ = std::max(std::sqrt(width * height / cells), std::max(width, height) / cells);
    columns_ = static_cast<std::size_t>(std::ceil(width / cell_size_)) + 1;
    rows_ = static_cast<std::size_t>(std::ceil(height / cell_size_)) + 1;
    if (columns_ * rows_ > 2 * kMostCells) return;
    grid_ = Box(all.left, all.top, all.left + static_cast<double>(columns_) * cell_size_,
                all.top + static_cast<double>(rows_) * cell_size_);
    cells_ = std::make_unique<std::atomic<void*>[]>(columns_ * rows_);
}

OutlineDistance::~OutlineDistance() {
    if (cells_)
        for (std::size_t i = 0; i < columns_ * rows_; ++i)
            delete[] static_cast<Near*>(cells_[i].load(std::memory_order_relaxed));
}

double OutlineDistance::limit_above(double best, Point a, Point b) const {
    // The bounds round in proportion to the coordinates.
    const double scale = std::max({scale_, std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)});
    return best * (1 + 1e-9) + 1e-9 * scale;
}

std::span<const OutlineDistance::Near> OutlineDistance::cell(std::size_t index) const {
    // A cell's list starts with an entry that holds its length.
    auto cell_list = [](const void* made) {
        const auto* list = static_cast<const Near*>(made);
        return std::span<const Near>(list, list[0].segment + 1);
    };
    if (const void* made = cells_[index].load(std::memory_order_acquire)) return cell_list(made);
    const std::size_t column = index % columns_, row = index / columns_;
    // A point is put in a cell by rounded arithmetic: the cell is taken a little wider than it is,
    // so that every point put in it lies inside.
    const double pad = 1e-6 * cell_size_ + 1e-12 * scale_;
    const Box box(grid_.left + static_cast<double>(column) * cell_size_ - pad,
                  grid_.top + static_cast<double>(row) * cell_size_ - pad,
                  grid_.left + static_cast<double>(column + 1) * cell_size_ + pad,
                  grid_.top + static_cast<double>(row + 1) * cell_size_ + pad);
    // No point of the cell lies farther than `upper` from the outline, so a segment nearest to
    // one of its points comes within `upper` of the cell; the margin keeps rounding from losing it.
    double upper = std::numeric_limits<double>::infinity();
    const double margin =
        1e-9 * std::max({scale_, std::abs(box.left), std::abs(box.right), std::abs(box.top), std::abs(box.bottom)});
    auto limit = [&] { return upper * (1 + 1e-9) + margin; };
    double skip = upper;
    std::vector<std::pair<double, std::uint32_t>> near;
    visit_near(tree_, box, skip, [&](std::uint32_t k) {
        const Segment& s = segments_[k];
        if (box_gap_squared(box, segment_box(s.a, s.b)) > skip) return true;
        const double gap = segment_box_distance(s.a, s.b, box);
        if (gap > limit()) return true;
        near.push_back({gap, k});
        upper = std::min(upper, farthest_in_box(s.a, s.b, box));
        skip = limit() * limit();
        return true;
    });
    std::erase_if(near, [&](const auto& n) { return n.first > limit(); });
    std::sort(near.begin(), near.end());
    auto* list = new Near[near.size() + 1];
    // Rounded up, as the gaps are rounded down.
    list[0] = {static_cast<std::uint32_t>(near.size()), static_cast<float>(upper * (1 + 1e-6))};
    for (std::size_t k = 0; k < near.size(); ++k)
        list[k + 1] = {near[k].second, static_cast<float>(near[k].first * (1 - 1e-6))};
    void* expected = nullptr;
    if (!cells_[index].compare_exchange_strong(expected, list, std::memory_order_acq_rel)) {
        delete[] list;
        return cell_list(expected);
    }
    return cell_list(list);
}

double OutlineDistance::nearest(Point a, Point b, double best, std::size_t& which) const {
    const Frame q = frame_of(a, b);
    // The hinted segment's distance is one of those the least is taken of, and no segment that
    // may be as near is skipped: the result is the same, found sooner.
    if (which < segments_.size())
        best = std::min(best, segment_distance::segment_to_segment(segments_[which].a, segments_[which].b, a, b));
    const Box query = segment_box(a, b);
    double limit = limit_above(best, a, b), skip = limit * limit;
    const double slack = limit_above(0, a, b);
    visit_near(tree_, query, skip, [&](std::uint32_t k) {
        const Segment& s = segments_[k];
        if (bound_squared(s, a, b) > skip) return true;
        // The outline's segment comes first, as the engine measures it.
        const double d = distance_within(s, q, limit, slack);
        if (d < best) best = d, which = k, limit = limit_above(best, a, b), skip = limit * limit;
        return best != 0;
    });
    return best;
}

double OutlineDistance::nearest_by_cells(Point a, Point b, double best, std::size_t& which) const {
    const Box query = segment_box(a, b);
    // Also false for a NaN coordinate.
    if (!cells_ || !(query.left >= grid_.left && query.right < grid_.right && query.top >= grid_.top &&
                     query.bottom < grid_.bottom))
        return nearest(a, b, best, which);
    const auto column = [&](double x) { return static_cast<std::size_t>((x - grid_.left) / cell_size_); };
    const auto row = [&](double y) { return static_cast<std::size_t>((y - grid_.top) / cell_size_); };
    const std::size_t c1 = std::min(column(query.right), columns_ - 1), c0 = std::min(column(query.left), c1);
    const std::size_t r1 = std::min(row(query.bottom), rows_ - 1), r0 = std::min(row(query.top), r1);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMostCellsPerLine) return nearest(a, b, best, which);
    const Frame q = frame_of(a, b);
    // limit_above for this line, its scale worked out once.
    const double slack = limit_above(0, a, b);
    auto above = [slack](double v) { return v * (1 + 1e-9) + slack; };
    // No point of the cell that holds a lies farther from the outline than the cell's bound, and
    // nor does the line: any segment beyond it is ruled out before a distance is found.
    const std::span<const Near> first = cell(std::min(row(a.y), r1) * columns_ + std::min(column(a.x), c1));
    // The segment nearest the line before is mostly nearest this one too: its distance, found
    // first, rules out most of the cells' segments at once.
    const std::size_t hinted = which;
    if (hinted < segments_.size()) {
        const double d = distance_within(segments_[hinted], q, std::numeric_limits<double>::infinity(), slack);
        if (d < best) best = d;
        if (best == 0) return best;
    }
    double limit = std::min(above(best), above(first[0].gap)), skip = limit * limit;
    // Neighbouring cells list mostly the same segments: one already tried for this line is
    // passed over in the cells after (its distance is no less the second time).
    std::array<std::uint32_t, 16> tried;
    std::size_t tries = 0;
    const bool several = c1 > c0 || r1 > r0;
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c)
            for (const Near& n : cell(r * columns_ + c).subspan(1)) {
                // Every point of the line lies in one of its cells: a segment that is nearest to
                // one of them is listed in that cell before any farther from it.
                if (n.gap > limit) break;
                if (n.segment == hinted) continue;
                if (several) {
                    if (std::find(tried.begin(), tried.begin() + tries, n.segment) != tried.begin() + tries) continue;
                    if (tries < tried.size()) tried[tries++] = n.segment;
                }
                const Segment& s = segments_[n.segment];
                if (bound_squared(s, a, b) > skip) continue;
                const double d = distance_within(s, q, limit, slack);
                if (d < best) best = d, which = n.segment, limit = above(best), skip = limit * limit;
                if (best == 0) return best;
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
    if (pts.size() == 1) return nearest_by_cells(pts[0], pts[0], best, hint);
    for (std::size_t i = 0; i + 1 < pts.size() && best > 0; ++i)
        best = nearest_by_cells(pts[i], pts[i + 1], best, hint);
    return best;
}

}  // namespace korvanell
