#include "lib/utils/grid_snap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace korvanell {

namespace {

using geos::Geometry;
using geos::GeometryView;
using geos::GeomType;

constexpr double kMaxCoordinate = 1e5;   // beyond this a grid cell nears the spacing of doubles
constexpr double kClearanceCells = 100;  // how far apart, in grid cells, rings must stay
constexpr double kMaxGrid = 1e-6;
// Pairs of segments compared per segment before the engine is left to it.
constexpr std::size_t kPairsPerSegment = 32;

// The engine's rounding of a scaled coordinate: to the nearest whole number,
// halves away from zero for positive values and towards zero for negative ones.
// The library's rounding takes every half away from zero; a negative half, whose
// distance to its rounding is exact, goes back towards zero.
double engine_round(double v) {
    const double r = std::round(v);
    return v < 0 && r - v == -0.5 ? std::trunc(v) : r;
}

// Whether the grid cell that the engine centres on v's rounded value holds v
// itself. Snap rounding leaves a segment's own end cells alone only when they
// do; rounding and cell test differ in the last bit, so a value on a cell
// border may fall outside its own cell, and the engine may then split the
// ring at that vertex.
bool in_own_cell(double v, double grid, double scale) {
    const double snapped = engine_round(v / grid) * grid;
    const double centre = engine_round(snapped * scale);
    const double scaled = v * scale;
    return scaled >= centre - 0.5 && scaled < centre + 0.5;
}

// A ring without consecutive repeats, as the engine reads it, and the vertices
// (other than the first) that lie outside their own grid cell.
struct Ring {
    std::vector<Point> pts;
    std::vector<std::size_t> off_cell;
};

struct Segment {
    Point a, b;
    double minx, maxx, miny, maxy;
    std::uint32_t ring;
    std::uint32_t index;  // position in its ring
};

// The side of line a->b that p lies on, or 0 when rounding could hide it.
int side(Point a, Point b, Point p) {
    const double l = (b.x - a.x) * (p.y - a.y);
    const double r = (b.y - a.y) * (p.x - a.x);
    const double det = l - r;
    const double bound = 1e-14 * (std::fabs(l) + std::fabs(r));
    if (det > bound) return 1;
    if (det < -bound) return -1;
    return 0;
}

// Whether two segments that share no vertex stay more than `clearance` apart.
// Segments that do not cross are nearest at one of their end points.
bool apart(const Segment& s, const Segment& t, double clearance) {
    if (point_segment_distance(s.a, t.a, t.b) <= clearance || point_segment_distance(s.b, t.a, t.b) <= clearance ||
        point_segment_distance(t.a, s.a, s.b) <= clearance || point_segment_distance(t.b, s.a, s.b) <= clearance)
        return false;
    const int o1 = side(s.a, s.b, t.a), o2 = side(s.a, s.b, t.b);
    const int o3 = side(t.a, t.b, s.a), o4 = side(t.a, t.b, s.b);
    if (o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0) return false;  // undecided: assume the worst
    return o1 == o2 || o3 == o4;
}

// Whether every segment stays more than `clearance` from every other one,
// neighbours in a ring apart from their shared vertex. False also when the
// comparison grows past its budget.
bool rings_clear(const std::vector<Ring>& rings, double clearance) {
    std::vector<Segment> segments;
    std::size_t total = 0;
    for (const auto& r : rings) total += r.pts.size() - 1;
    segments.reserve(total);
    for (std::uint32_t k = 0; k < rings.size(); ++k) {
        const auto& r = rings[k].pts;
        for (std::uint32_t i = 0; i + 1 < r.size(); ++i) {
            const Point a = r[i], b = r[i + 1];
            // A short segment could collapse when rounded.
            if (a.distance(b) <= clearance) return false;
            segments.push_back(
                {a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), k, i});
        }
    }
    std::vector<std::uint32_t> order(segments.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t i, std::uint32_t j) { return segments[i].minx < segments[j].minx; });

    const std::size_t budget = kPairsPerSegment * segments.size() + 4096;
    std::size_t work = 0;
    std::vector<std::uint32_t> active;
    for (std::uint32_t si : order) {
        const Segment& s = segments[si];
        std::size_t kept = 0;
        for (std::uint32_t ti : active) {
            const Segment& t = segments[ti];
            if (t.maxx < s.minx - clearance) continue;  // left behind by the sweep for good
            active[kept++] = ti;
            if (++work > budget) return false;
            if (t.miny > s.maxy + clearance || s.miny > t.maxy + clearance) continue;
            if (s.ring == t.ring) {
                const std::uint32_t m = static_cast<std::uint32_t>(rings[s.ring].pts.size() - 1);
                // Neighbours share one vertex; each one's far end must keep clear of the other.
                if ((s.index + 1) % m == t.index) {
                    if (point_segment_distance(s.a, t.a, t.b) <= clearance ||
                        point_segment_distance(t.b, s.a, s.b) <= clearance)
                        return false;
                    continue;
                }
                if ((t.index + 1) % m == s.index) {
                    if (point_segment_distance(t.a, s.a, s.b) <= clearance ||
                        point_segment_distance(s.b, t.a, t.b) <= clearance)
                        return false;
                    continue;
                }
            }
            if (!apart(s, t, clearance)) return false;
        }
        active.resize(kept);
        active.push_back(si);
    }
    return true;
}

// Empty when the ring cannot be taken over as it is.
Ring read_ring(const GeometryView& ring, double grid, double scale) {
    Ring out;
    out.pts = ring.coords();
    std::vector<Point>& pts = out.pts;
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 4 || !(pts.front() == pts.back())) return {};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point p = pts[i];
        if (!(std::fabs(p.x) < kMaxCoordinate) || !(std::fabs(p.y) < kMaxCoordinate)) return {};
        if (i > 0 && i + 1 < pts.size() && (!in_own_cell(p.x, grid, scale) || !in_own_cell(p.y, grid, scale)))
            out.off_cell.push_back(i);
    }
    return out;
}

// Whether snap rounding splits a ring at `at`, a vertex outside its own grid
// cell, between the vertices `before` and `after`. Only the cell and the two
// segments decide that, so the engine is asked on a small stand-in ring:
// those two segments closed by a far point, turned counter-clockwise and
// starting at `before`. The engine hands such a ring back from the vertex
// before its first split, which is `before` exactly when `at` was split.
bool splits_at(Point before, Point at, Point after, double grid) {
    const Point chord = after - before;
    const double length = std::sqrt(chord * chord);
    if (!(length > 0)) return true;
    const Point normal(-chord.y / length, chord.x / length);
    const double lean = (at - before) * normal;
    // The far point goes to the other side of the chord from `at`.
    const Point far = (before + after) * 0.5 + normal * (lean > 0 ? -length : length);
    std::vector<Point> ring{before, at, after, far, before};
    if (geos::signed_area(ring) < 0) ring = {after, at, before, far, after};
    const Geometry reduced = Geometry::polygon(ring).set_precision(grid);
    if (reduced.type() != GeomType::Polygon || reduced.is_empty()) return true;
    const Point first = reduced.exterior_ring().first_coord();
    return first.distance(ring.front()) < 1e3 * grid;
}

std::optional<bool> counter_clockwise(const GeometryView& ring) {
    const GEOSContextHandle_t ctx = geos::context();
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(ctx, ring.get());
    char ccw = 0;
    if (!seq || !GEOSCoordSeq_isCCW_r(ctx, seq, &ccw)) return std::nullopt;
    return ccw != 0;
}

// The ring as the engine's overlay hands it back: turned to `ccw_wanted`.
// Walked forwards it starts one vertex along; walked backwards it starts at
// the vertex before the first one where snap rounding split it (the ring's
// own start when nothing split it).
std::vector<Point> engine_ring(const Ring& ring, bool ccw_now, bool ccw_wanted, double grid) {
    const std::vector<Point>& pts = ring.pts;
    const std::size_t n = pts.size() - 1;  // distinct vertices; pts[n] closes the ring
    std::vector<Point> out;
    out.reserve(pts.size());
    if (ccw_now == ccw_wanted) {
        // Splits do not move the start of a ring walked forwards.
        out.assign(pts.begin() + 1, pts.end());
        out.push_back(pts[1]);
        return out;
    }
    std::size_t split = n;
    for (std::size_t k : ring.off_cell)
        if (splits_at(pts[k - 1], pts[k], pts[k + 1], grid)) {
            split = k;
            break;
        }
    const std::size_t start = split - 1;
    for (std::size_t i = start + 1; i-- > 0;) out.push_back(pts[i]);
    for (std::size_t i = n - 1; i > start; --i) out.push_back(pts[i]);
    out.push_back(pts[start]);
    return out;
}

}  // namespace

std::optional<Geometry> quick_set_precision(const GeometryView& shape, double grid_size) {
    if (shape.is_null() || !(grid_size > 0) || grid_size > kMaxGrid) return std::nullopt;
    const GEOSContextHandle_t ctx = geos::context();
    if (GEOSHasZ_r(ctx, shape.get()) != 0) return std::nullopt;
    GeometryView polygon;
    if (shape.type() == GeomType::Polygon) {
        polygon = shape;
    } else if (shape.type() == GeomType::MultiPolygon && shape.num_geometries() == 1) {
        polygon = shape.geometry_n(0);
    } else {
        return std::nullopt;
    }
    if (polygon.is_empty()) return std::nullopt;

    // The same scale as the engine's grid: the reciprocal of the cell size.
    const double scale = 1.0 / grid_size;
    std::vector<GeometryView> ring_views{polygon.exterior_ring()};
    for (const auto& h : polygon.interior_rings()) ring_views.push_back(h);
    std::vector<Ring> rings;
    std::vector<bool> ccw;
    rings.reserve(ring_views.size());
    for (const auto& view : ring_views) {
        Ring ring = read_ring(view, grid_size, scale);
        if (ring.pts.empty()) return std::nullopt;
        // The turn of the ring as given decides which way the engine walks it.
        const auto turn = counter_clockwise(view);
        if (!turn) return std::nullopt;
        rings.push_back(std::move(ring));
        ccw.push_back(*turn);
    }
    if (!rings_clear(rings, kClearanceCells * grid_size)) return std::nullopt;

    std::vector<Point> shell = engine_ring(rings[0], ccw[0], false, grid_size);
    std::vector<std::vector<Point>> holes;
    holes.reserve(rings.size() - 1);
    for (std::size_t k = 1; k < rings.size(); ++k) holes.push_back(engine_ring(rings[k], ccw[k], true, grid_size));
    rings.clear();
    Geometry plain = Geometry::polygon(shell, holes);
    // Rounding vertex by vertex keeps the rings as built and gives the result the
    // engine's own grid, which later overlays and buffers of the shape work on.
    GEOSGeometry* rounded = GEOSGeom_setPrecision_r(ctx, plain.get(), grid_size, GEOS_PREC_NO_TOPO);
    if (!rounded) return std::nullopt;
    return Geometry(rounded);
}

}  // namespace korvanell
