#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/geometry/geos.h"
#include "toolkit/point.h"

namespace korvanell::detail {

using toolkit::Point;

// Whether a shape covers a point (its border counts as inside), as the geometry engine's prepared
// shape answers it: by the parity of the shape's rings' crossings of a ray from the point, counted
// over the edges of the point's horizontal band. A point within a rounding of an edge, where the
// sign of the arithmetic is not certain, is left to the engine.
class ShapeCover {
public:
    explicit ShapeCover(const geos::GeometryView& shape);
    // The closed rings of a polygonal shape, read already, and the shape's prepared form, which must
    // outlive the cover and answers the points the rings leave in doubt. Unbanded, each point is tried
    // against every edge of the rings, which must outlive the cover too: quicker for a few points than
    // sorting the edges into bands.
    ShapeCover(const std::vector<std::vector<Point>>& rings, const geos::PreparedGeometry& prepared,
               bool banded = true);
    ShapeCover(const ShapeCover&) = delete;
    ShapeCover& operator=(const ShapeCover&) = delete;

    bool covers(Point p) const;
    // The ray's answer; empty when it leaves the point to the engine.
    std::optional<bool> by_ray(Point p) const;

private:
    struct Edge {
        Point a, b;
    };
    // `all`: the edges, every end finite.
    void index(std::vector<Edge> all, double bottom);
    std::size_t band(double y) const;
    std::optional<geos::PreparedGeometry> own_;
    const geos::PreparedGeometry* prepared_ = nullptr;
    double top_ = 0, scale_ = 0;
    std::vector<std::uint32_t> first_;  // where each band's edges start, and the end
    std::vector<Edge> edges_;           // of each band, band after band
    // Unbanded, the rings whose edges are all tried instead.
    const std::vector<std::vector<Point>>* rings_ = nullptr;
};

}  // namespace korvanell::detail
