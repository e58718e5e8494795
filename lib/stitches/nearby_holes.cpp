#include "lib/stitches/nearby_holes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "lib/stitches/line_crossings.h"

namespace korvanell {

namespace {

constexpr std::size_t KEPT_OUTLINES = 64;
// A grid of this many cells a side; boxes over more cells than kGridLook search the tree.
constexpr std::size_t kGridSide = 128;
constexpr std::size_t kGridLook = 16;

// Whether the segment a-b meets the box (clipped against its four sides in turn).
bool segment_meets(Point a, Point b, const toolkit::Box& box) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    return clip(-dx, a.x - box.left) && clip(dx, box.right - a.x) && clip(-dy, a.y - box.top) &&
           clip(dy, box.bottom - a.y) && t0 <= t1;
}

double distance_to_segment(Point p, Point a, Point b) {
    const Point d = b - a;
    const double span = d * d;
    const double t = span > 0 ? std::clamp((p - a) * d / span, 0.0, 1.0) : 0.0;
    return p.distance(a + d * t);
}

// An input's box grown by a tenth of its smaller side (of its larger one when the smaller is
// nil): the overlay cuts nothing inside both inputs' grown boxes, and widens the box it works
// in to take whole every ring edge that reaches into them, so that a crossing there is computed
// from the edge itself.
toolkit::Box grown(const toolkit::Box& box) {
    const double w = box.right - box.left, h = box.bottom - box.top;
    double size = std::min(h, w);
    if (size <= 0) size = std::max(h, w);
    const double d = 0.1 * size;
    toolkit::Box out;
    out.left = box.left - d;
    out.right = box.right + d;
    out.top = box.top - d;
    out.bottom = box.bottom + d;
    return out;
}

bool covers(const toolkit::Box& outer, const toolkit::Box& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

}  // namespace

int certain_side(Point a, Point b, Point p) {
    const double left = (a.x - p.x) * (b.y - p.y);
    const double right = (a.y - p.y) * (b.x - p.x);
    const double det = left - right;
    const double bound = 1e-12 * (std::abs(left) + std::abs(right));
    return det > bound ? 1 : det < -bound ? -1 : 0;
}

NearbyHoles::NearbyHoles(const GeometryView& shape) : shape_(shape) {
    if (shape.is_null() || shape.type() != geos::GeomType::Polygon || shape.is_empty()) return;
    auto add_ring = [&](const std::vector<Point>& ring) {
        for (std::size_t i = 1; i < ring.size(); ++i) edges_.push_back({ring[i - 1], ring[i]});
    };
    shell_ = shape.exterior_ring().coords();
    add_ring(shell_);
    for (const Point& p : shell_) shell_box_.add(p);
    for (const GeometryView& ring : shape.interior_rings()) {
        holes_.push_back(ring.coords());
        add_ring(holes_.back());
        toolkit::Box box;
        for (const Point& p : holes_.back()) box.add(p);
        boxes_.push_back(box);
    }
    std::vector<toolkit::Box> boxes;
    boxes.reserve(edges_.size());
    for (const Edge& e : edges_) boxes.emplace_back(e.a.x, e.a.y, e.b.x, e.b.y);
    edge_tree_ = BoxTree(boxes);

    const double width = shell_box_.right - shell_box_.left, height = shell_box_.bottom - shell_box_.top;
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return;
    for (const toolkit::Box& b : boxes)
        if (!std::isfinite(b.left) || !std::isfinite(b.right) || !std::isfinite(b.top) || !std::isfinite(b.bottom))
            return;
    columns_ = rows_ = kGridSide;
    cell_width_ = width / static_cast<double>(columns_);
    cell_height_ = height / static_cast<double>(rows_);
    cells_.assign(columns_ * rows_, 0);
    for (const toolkit::Box& b : boxes) {
        const std::size_t c0 = column_of(b.left), c1 = column_of(b.right);
        const std::size_t r0 = row_of(b.top), r1 = row_of(b.bottom);
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c) cells_[r * columns_ + c] = 1;
    }
}

// Cell numbers grow with the coordinate (the arithmetic is monotonic), so a box meeting an
// edge's box shares a cell with the cells marked for it.
std::size_t NearbyHoles::column_of(double x) const { return grid_cell(x, shell_box_.left, cell_width_, columns_); }

std::size_t NearbyHoles::row_of(double y) const { return grid_cell(y, shell_box_.top, cell_height_, rows_); }

bool NearbyHoles::clear_in_grid(const toolkit::Box& box) const {
    if (cells_.empty()) return false;
    // Outside the grid (or not a number) the clamped cells would say nothing true.
    if (!(box.left >= shell_box_.left && box.right <= shell_box_.right && box.top >= shell_box_.top &&
          box.bottom <= shell_box_.bottom))
        return false;
    const std::size_t c0 = column_of(box.left), c1 = column_of(box.right);
    const std::size_t r0 = row_of(box.top), r1 = row_of(box.bottom);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > kGridLook) return false;
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c)
            if (cells_[r * columns_ + c]) return false;
    return true;
}

std::optional<std::vector<Point>> NearbyHoles::crossings(Point a, Point b) const {
    if (edges_.empty() || a == b) return std::nullopt;
    const toolkit::Box reach(a.x, a.y, b.x, b.y);
    if (!covers(grown(shell_box_), reach)) return std::nullopt;

    edge_tree_.query(reach, found_);
    const Point d = b - a;
    const double span = d * d;
    std::vector<std::pair<double, Point>>& found = crossed_;
    found.clear();
    for (std::size_t i : found_) {
        const Point q1 = edges_[i].a, q2 = edges_[i].b;
        if (q1 == q2) continue;
        const int s1 = certain_side(a, b, q1), s2 = certain_side(a, b, q2);
        if ((s1 > 0 && s2 > 0) || (s1 < 0 && s2 < 0)) continue;
        const int s3 = certain_side(q1, q2, a), s4 = certain_side(q1, q2, b);
        if ((s3 > 0 && s4 > 0) || (s3 < 0 && s4 < 0)) continue;
        if (s1 == 0 || s2 == 0 || s3 == 0 || s4 == 0) return std::nullopt;
        Point at;
        if (detail::segment_meeting(a, b, q1, q2, at) != detail::Meeting::At) return std::nullopt;
        // Too near a corner, the overlay might node the meeting differently.
        const double edge_span = (q2 - q1) * (q2 - q1);
        const double u = (at - q1) * (q2 - q1) / edge_span;
        if (!(u > 1e-9 && u < 1 - 1e-9)) return std::nullopt;
        found.emplace_back((at - a) * d / span, at);
    }
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Point> out;
    out.reserve(found.size());
    double last = 0;
    for (const auto& [t, p] : found) {
        if (!(t - last > 1e-9)) return std::nullopt;
        out.push_back(p);
        last = t;
    }
    if (!(1 - last > 1e-9)) return std::nullopt;
    return out;
}

bool NearbyHoles::clear_of_rings(Point p, double margin) const {
    return clear_of_rings(toolkit::Box(p.x - margin, p.y - margin, p.x + margin, p.y + margin));
}

bool NearbyHoles::clear_of_rings(const toolkit::Box& box) const {
    if (edges_.empty()) return false;
    if (clear_in_grid(box)) return true;
    edge_tree_.query(box, found_);
    return found_.empty();
}

GeometryView NearbyHoles::near_line(const std::vector<Point>& line, double margin) {
    if (holes_.empty() || line.empty()) return shape_;
    // The line lies within `stray` of its chord, and so does every segment of it.
    const Point a = line.front(), b = line.back();
    double stray = 0;
    for (const Point& p : line) stray = std::max(stray, distance_to_segment(p, a, b));
    margin += stray;
    std::vector<std::uint32_t> near;
    for (std::uint32_t i = 0; i < boxes_.size(); ++i) {
        const toolkit::Box& h = boxes_[i];
        if (segment_meets(a, b, toolkit::Box(h.left - margin, h.top - margin, h.right + margin, h.bottom + margin)))
            near.push_back(i);
    }
    if (near.size() == holes_.size()) return shape_;
    auto found = made_.find(near);
    if (found == made_.end()) {
        if (made_.size() >= KEPT_OUTLINES) made_.clear();
        std::vector<std::vector<Point>> kept;
        kept.reserve(near.size());
        for (std::uint32_t i : near) kept.push_back(holes_[i]);
        found = made_.emplace(std::move(near), Geometry::polygon(shell_, kept)).first;
    }
    return found->second;
}

}  // namespace korvanell
