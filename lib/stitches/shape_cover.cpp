#include "lib/stitches/shape_cover.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace korvanell::detail {

using geos::Geometry;
using geos::GeometryView;
using geos::GeomType;

ShapeCover::ShapeCover(const GeometryView& shape) : own_(geos::PreparedGeometry::borrowing(shape)), prepared_(&*own_) {
    std::vector<Edge> all;
    double bottom = -std::numeric_limits<double>::infinity();
    top_ = std::numeric_limits<double>::infinity();
    if (shape.type() != GeomType::Polygon && shape.type() != GeomType::MultiPolygon) return;
    for (const auto& polygon : shape.parts()) {
        if (polygon.type() != GeomType::Polygon) return;
        if (polygon.is_empty()) continue;
        std::vector<GeometryView> rings{polygon.exterior_ring()};
        for (const auto& hole : polygon.interior_rings()) rings.push_back(hole);
        // Every edge counts, even one of no length: the engine finds a point on it on the border.
        for (const auto& ring : rings) {
            const auto pts = ring.coords();
            for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
                all.push_back({pts[i], pts[i + 1]});
                top_ = std::min({top_, pts[i].y, pts[i + 1].y});
                bottom = std::max({bottom, pts[i].y, pts[i + 1].y});
            }
        }
    }
    for (const Edge& e : all)
        if (!(std::isfinite(e.a.x) && std::isfinite(e.a.y) && std::isfinite(e.b.x) && std::isfinite(e.b.y))) return;
    index(std::move(all), bottom);
}

ShapeCover::ShapeCover(const std::vector<std::vector<Point>>& rings, const geos::PreparedGeometry& prepared,
                       bool banded)
    : prepared_(&prepared) {
    double bottom = -std::numeric_limits<double>::infinity();
    top_ = std::numeric_limits<double>::infinity();
    std::size_t edges = 0;
    for (const auto& pts : rings) {
        if (pts.size() < 2) continue;
        for (const Point& p : pts) {
            if (!(std::isfinite(p.x) && std::isfinite(p.y))) return;
            top_ = std::min(top_, p.y);
            bottom = std::max(bottom, p.y);
        }
        edges += pts.size() - 1;
    }
    if (!banded) {
        // The rings' own edges, in their order, are the one band.
        if (edges == 0 || !(bottom > top_)) return;
        rings_ = &rings;
        first_ = {0, 0};
        return;
    }
    std::vector<Edge> all;
    all.reserve(edges);
    for (const auto& pts : rings)
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) all.push_back({pts[i], pts[i + 1]});
    index(std::move(all), bottom);
}

void ShapeCover::index(std::vector<Edge> all, double bottom) {
    if (all.empty() || !(bottom > top_)) return;
    const std::size_t bands = std::clamp<std::size_t>(all.size() / 4, 1, 4096);
    scale_ = static_cast<double>(bands) / (bottom - top_);
    first_.assign(bands + 1, 0);
    // Many tall edges would each fill many bands: the engine answers for such a shape.
    std::size_t entries = 0;
    for (const Edge& e : all) entries += band(std::max(e.a.y, e.b.y)) - band(std::min(e.a.y, e.b.y)) + 1;
    if (entries > 16 * all.size() || entries >= std::numeric_limits<std::uint32_t>::max()) {
        first_.clear();
        return;
    }
    for (const Edge& e : all)
        for (std::size_t k = band(std::min(e.a.y, e.b.y)); k <= band(std::max(e.a.y, e.b.y)); ++k) ++first_[k + 1];
    for (std::size_t k = 1; k < first_.size(); ++k) first_[k] += first_[k - 1];
    edges_.resize(first_.back());
    std::vector<std::uint32_t> at(first_.begin(), first_.end() - 1);
    for (const Edge& e : all)
        for (std::size_t k = band(std::min(e.a.y, e.b.y)); k <= band(std::max(e.a.y, e.b.y)); ++k) edges_[at[k]++] = e;
    // Rightmost first: the ray from a point meets none of a band's edges after the first that lies
    // wholly left of it. The order of the others counts for nothing, as the ray counts each once.
    auto right = [](const Edge& e) { return std::max(e.a.x, e.b.x); };
    for (std::size_t k = 0; k + 1 < first_.size(); ++k)
        std::sort(edges_.begin() + first_[k], edges_.begin() + first_[k + 1],
                  [&](const Edge& l, const Edge& r) { return right(l) > right(r); });
}

std::optional<bool> ShapeCover::by_ray(Point p) const {
    if (first_.empty() || !(std::isfinite(p.x) && std::isfinite(p.y))) return std::nullopt;
    bool inside = false;
    // False where the edge leaves the point to the engine.
    auto cross = [&](Point a, Point b) {
        // The engine passes over edges wholly left of the point and those that miss its height.
        if (a.x < p.x && b.x < p.x) return true;
        if (p.y < std::min(a.y, b.y) || p.y > std::max(a.y, b.y)) return true;
        const double left = (b.x - a.x) * (p.y - a.y), right = (b.y - a.y) * (p.x - a.x);
        const double side = left - right;
        // Far above the rounding of the two products and their difference: the sign the engine's
        // exact arithmetic gives. A point on an edge or its line comes here.
        if (!(std::abs(side) > 1e-12 * (std::abs(left) + std::abs(right)))) return false;
        // An edge upwards holds its first end and not its last, one downwards the reverse.
        if ((a.y > p.y) == (b.y > p.y)) return true;
        if ((side > 0) == (b.y > a.y)) inside = !inside;
        return true;
    };
    if (rings_) {
        for (const auto& ring : *rings_)
            for (std::size_t i = 0; i + 1 < ring.size(); ++i)
                if (!cross(ring[i], ring[i + 1])) return std::nullopt;
        return inside;
    }
    // An edge lies in every band from its lowest to its highest point's, so the point's band holds
    // each edge that reaches its height (bands grow with the height).
    const std::size_t k = band(p.y);
    for (std::uint32_t i = first_[k]; i < first_[k + 1]; ++i) {
        const Edge& e = edges_[i];
        if (std::max(e.a.x, e.b.x) < p.x) break;
        if (!cross(e.a, e.b)) return std::nullopt;
    }
    return inside;
}

std::size_t ShapeCover::band(double y) const {
    const double last = static_cast<double>(first_.size() - 2);
    return static_cast<std::size_t>(std::clamp((y - top_) * scale_, 0.0, last));
}

bool ShapeCover::covers(Point p) const {
    if (const auto quick = by_ray(p)) return *quick;
    return prepared_->covers(Geometry::point(p));
}

}  // namespace korvanell::detail
