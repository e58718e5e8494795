#include "lib/stitches/nearby_holes.h"

#include <algorithm>
#include <utility>

namespace korvanell {

namespace {

constexpr std::size_t KEPT_OUTLINES = 64;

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

}  // namespace

NearbyHoles::NearbyHoles(const GeometryView& shape) : shape_(shape) {
    if (shape.is_null() || shape.type() != geos::GeomType::Polygon || shape.is_empty() ||
        shape.num_interior_rings() == 0)
        return;
    shell_ = shape.exterior_ring().coords();
    for (const GeometryView& ring : shape.interior_rings()) {
        holes_.push_back(ring.coords());
        toolkit::Box box;
        for (const Point& p : holes_.back()) box.add(p);
        boxes_.push_back(box);
    }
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
