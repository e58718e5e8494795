#pragma once

// RAII layer over the reentrant planar-geometry C API. Every thread gets its own
// engine context (created on first use, released when the thread ends); geometry
// handles own their engine object and may move between threads.
//
// Ownership is explicit: a `Geometry` owns its engine object and can only be
// moved; a deep copy is made by `clone()`, never by an assignment. Code that
// only reads takes a `GeometryView` (or `const Geometry&`): a non-owning handle
// that is also what the parts of a geometry come as (a polygon's rings, the
// members of a collection), valid while their owner lives. Moving the owner
// keeps its views valid: the engine object stays where it is.
//
// Failures of the engine become `GeosError` exceptions carrying the engine's
// message. Overlay results come in the engine's own part order: where a caller's
// result depends on that order it must sort explicitly.

#ifndef GEOS_USE_ONLY_R_API
#define GEOS_USE_ONLY_R_API
#endif
#include <geos_c.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/affine.h"
#include "toolkit/box.h"
#include "toolkit/point.h"

namespace korvanell {
using toolkit::Affine;
using toolkit::Box;
using toolkit::Point;
}  // namespace korvanell

namespace korvanell::geos {

class GeosError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The calling thread's engine context.
GEOSContextHandle_t context();

enum class GeomType {
    Point = GEOS_POINT,
    LineString = GEOS_LINESTRING,
    LinearRing = GEOS_LINEARRING,
    Polygon = GEOS_POLYGON,
    MultiPoint = GEOS_MULTIPOINT,
    MultiLineString = GEOS_MULTILINESTRING,
    MultiPolygon = GEOS_MULTIPOLYGON,
    GeometryCollection = GEOS_GEOMETRYCOLLECTION,
};

enum class CapStyle { Round = GEOSBUF_CAP_ROUND, Flat = GEOSBUF_CAP_FLAT, Square = GEOSBUF_CAP_SQUARE };
enum class JoinStyle { Round = GEOSBUF_JOIN_ROUND, Mitre = GEOSBUF_JOIN_MITRE, Bevel = GEOSBUF_JOIN_BEVEL };

struct BufferOptions {
    int quad_segs = 16;
    CapStyle cap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    double mitre_limit = 5.0;
    bool single_sided = false;
};

class Geometry;

// A geometry owned by someone else: a whole `Geometry` or a part of one. Cheap
// to copy; valid while the owner lives. Every read and every operation that
// builds a new geometry lives here, so owners and views offer the same.
class GeometryView {
public:
    GeometryView() = default;  // a null handle; most operations need a real geometry
    explicit GeometryView(const GEOSGeometry* g) : g_(g) {}
    // A view of a temporary would dangle at the end of the statement.
    GeometryView(Geometry&&) = delete;
    GeometryView& operator=(Geometry&&) = delete;

    bool is_null() const { return !g_; }
    explicit operator bool() const { return g_ != nullptr; }
    const GEOSGeometry* get() const { return g_; }
    // A deep copy that the caller owns (a null handle stays null).
    Geometry clone() const;
    // A copy for another thread: equal to the last bit and with the same precision grid,
    // but built by a factory of its own. A copy made by clone() shares its factory with
    // the original, and the engine counts a factory's users without a lock: geometries of
    // one factory made and dropped on two threads at once can free it while still in use.
    Geometry detached() const;

    // --- access ---------------------------------------------------------------
    GeomType type() const;
    std::string type_name() const;
    bool is_empty() const;
    bool is_multi() const;  // multi-point, multi-line string, multi-polygon or collection
    std::string wkt(int decimals = -1) const;

    std::size_t num_geometries() const;
    GeometryView geometry_n(std::size_t i) const;
    std::vector<GeometryView> parts() const;  // the members (the geometry itself when single)
    std::size_t num_coordinates() const;
    // Coordinates of a point, line string or linear ring (copied out in one go).
    std::vector<Point> coords() const;
    Point first_coord() const;
    Point last_coord() const;
    GeometryView exterior_ring() const;
    std::size_t num_interior_rings() const;
    GeometryView interior_ring(std::size_t i) const;
    std::vector<GeometryView> interior_rings() const;
    double x() const;
    double y() const;

    // --- measures -------------------------------------------------------------
    double length() const;
    double area() const;
    // The envelope; an empty geometry gives a box whose sides are all NaN (an empty box).
    Box bounds() const;
    double distance(const GeometryView& o) const;
    double hausdorff_distance(const GeometryView& o) const;
    // Returns [point on this, point on other].
    std::array<Point, 2> nearest_points(const GeometryView& o) const;
    double project(const GeometryView& point, bool normalized = false) const;
    double project(Point p, bool normalized = false) const;
    Geometry interpolate(double distance, bool normalized = false) const;

    // --- predicates -----------------------------------------------------------
    bool is_valid() const;
    std::string is_valid_reason() const;
    bool is_ring() const;
    bool is_closed() const;  // line strings and rings
    bool is_simple() const;
    bool contains(const GeometryView& o) const;
    bool covers(const GeometryView& o) const;
    bool within(const GeometryView& o) const;
    bool intersects(const GeometryView& o) const;
    bool touches(const GeometryView& o) const;
    bool crosses(const GeometryView& o) const;
    bool overlaps(const GeometryView& o) const;
    bool disjoint(const GeometryView& o) const;
    bool equals(const GeometryView& o) const;  // topological equality
    bool equals_exact(const GeometryView& o, double tolerance = 0) const;
    bool distance_within(const GeometryView& o, double distance) const;
    bool relate_pattern(const GeometryView& o, const std::string& pattern) const;
    std::string relate(const GeometryView& o) const;  // the DE-9IM matrix text

    // --- constructive ---------------------------------------------------------
    Geometry buffer(double distance, const BufferOptions& opts = {}) const;
    Geometry buffer(double distance, int quad_segs) const;
    Geometry offset_curve(double distance, int quad_segs, JoinStyle join = JoinStyle::Round,
                          double mitre_limit = 5.0) const;
    Geometry intersection(const GeometryView& o) const;
    Geometry difference(const GeometryView& o) const;
    Geometry union_(const GeometryView& o) const;
    Geometry sym_difference(const GeometryView& o) const;
    Geometry unary_union() const;
    // Overlays on a fixed precision grid (grid size > 0).
    Geometry union_prec(const GeometryView& o, double grid_size) const;
    Geometry intersection_prec(const GeometryView& o, double grid_size) const;
    Geometry difference_prec(const GeometryView& o, double grid_size) const;
    Geometry unary_union_prec(double grid_size) const;
    // The edges of the Voronoi diagram of this geometry's vertices, as lines.
    Geometry voronoi_edges(double tolerance = 0) const;
    Geometry make_valid() const;
    Geometry simplify(double tolerance, bool preserve_topology = true) const;
    Geometry densify(double max_segment_length) const;  // segmentize
    Geometry set_precision(double grid_size) const;
    Geometry snap(const GeometryView& reference, double tolerance) const;
    Geometry line_merge() const;
    Geometry normalize() const;
    Geometry reverse() const;
    Geometry boundary() const;
    Geometry envelope() const;
    Geometry convex_hull() const;
    Geometry centroid() const;
    Geometry representative_point() const;
    Geometry minimum_rotated_rectangle() const;
    Geometry minimum_bounding_circle() const;
    Geometry remove_repeated_points(double tolerance = 0) const;
    Geometry clip_by_rect(double minx, double miny, double maxx, double maxy) const;
    Geometry transform(const Affine& t) const;
    Geometry translate(double dx, double dy) const;
    Geometry scale(double sx, double sy, Point origin) const;
    Geometry rotate_degrees(double degrees, Point origin) const;
    // Polygons (also inside multi-polygons and collections) with the exterior ring
    // counter-clockwise (sign 1) or clockwise (sign -1) in a y-up frame; holes the
    // other way round.
    Geometry orient(int sign = 1) const;
    // The part of a line string between two distances along it (negative distances
    // count from the end); a point when both meet.
    Geometry substring(double start, double end, bool normalized = false) const;

protected:
    const GEOSGeometry* g_ = nullptr;
};

// The owner of one engine geometry. Move-only: copy with `clone()`. A moved-from
// Geometry is null and safe to destroy or assign to.
class Geometry : public GeometryView {
public:
    Geometry() = default;  // a null handle
    explicit Geometry(GEOSGeometry* owned) : GeometryView(owned) {}
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;
    Geometry(Geometry&& o) noexcept : GeometryView(std::exchange(o.g_, nullptr)) {}
    Geometry& operator=(Geometry&& o) noexcept {
        if (this != &o) {
            destroy();
            g_ = std::exchange(o.g_, nullptr);
        }
        return *this;
    }
    ~Geometry() { destroy(); }

    // Hands the engine object to the caller, leaving this handle null.
    GEOSGeometry* release() { return const_cast<GEOSGeometry*>(std::exchange(g_, nullptr)); }

    // --- construction ---------------------------------------------------------
    static Geometry point(double x, double y);
    static Geometry point(Point p) { return point(p.x, p.y); }
    static Geometry line_string(const std::vector<Point>& pts);
    // Closes the ring when the first and last points differ.
    static Geometry linear_ring(std::vector<Point> pts);
    static Geometry polygon(const std::vector<Point>& shell, const std::vector<std::vector<Point>>& holes = {});
    static Geometry polygon_from_rings(Geometry shell, std::vector<Geometry> holes = {});
    static Geometry box(double minx, double miny, double maxx, double maxy);
    static Geometry collection(GeomType type, std::vector<Geometry> parts);
    static Geometry multi_point(const std::vector<Point>& pts);
    static Geometry multi_line_string(std::vector<Geometry> parts) {
        return collection(GeomType::MultiLineString, std::move(parts));
    }
    static Geometry multi_polygon(std::vector<Geometry> parts) {
        return collection(GeomType::MultiPolygon, std::move(parts));
    }
    static Geometry geometry_collection(std::vector<Geometry> parts) {
        return collection(GeomType::GeometryCollection, std::move(parts));
    }
    static Geometry empty(GeomType type);
    static Geometry from_wkt(const std::string& wkt);

    // Parts are views into this geometry, so a temporary has none to give.
    GeometryView geometry_n(std::size_t i) const& { return GeometryView::geometry_n(i); }
    GeometryView geometry_n(std::size_t i) const&& = delete;
    std::vector<GeometryView> parts() const& { return GeometryView::parts(); }
    std::vector<GeometryView> parts() const&& = delete;
    GeometryView exterior_ring() const& { return GeometryView::exterior_ring(); }
    GeometryView exterior_ring() const&& = delete;
    GeometryView interior_ring(std::size_t i) const& { return GeometryView::interior_ring(i); }
    GeometryView interior_ring(std::size_t i) const&& = delete;
    std::vector<GeometryView> interior_rings() const& { return GeometryView::interior_rings(); }
    std::vector<GeometryView> interior_rings() const&& = delete;

private:
    void destroy() noexcept;
};

inline double GeometryView::project(Point p, bool normalized) const { return project(Geometry::point(p), normalized); }
inline Geometry GeometryView::translate(double dx, double dy) const { return transform(Affine::translate(dx, dy)); }

// Splits a line by a point, points or lines, or a polygon by lines; the parts as a
// geometry collection (the geometry itself as the only part when nothing splits it).
// A line that overlaps a splitting line fails with GeosError.
Geometry split(const GeometryView& geom, const GeometryView& splitter);

// Polygons formed by a set of line work (only the polygons, no dangles or cut edges).
Geometry polygonize(const std::vector<GeometryView>& lines);
// The union of the parts, which it consumes.
Geometry unary_union(std::vector<Geometry> parts);

// Signed area of a closed point ring: positive when counter-clockwise in a y-up frame.
double signed_area(const std::vector<Point>& ring);

// A geometry prepared for many predicate tests against it. It owns its
// geometry, or borrows one that outlives it (see `borrowing`).
// The engine completes its indexes lazily during the first tests, so one
// prepared geometry must not be used by several threads at once.
class PreparedGeometry {
public:
    explicit PreparedGeometry(Geometry g);
    // Prepares `g` without copying it; `g`'s owner must outlive the result.
    static PreparedGeometry borrowing(const GeometryView& g);
    PreparedGeometry(PreparedGeometry&& o) noexcept;
    PreparedGeometry& operator=(PreparedGeometry&& o) noexcept;
    PreparedGeometry(const PreparedGeometry&) = delete;
    PreparedGeometry& operator=(const PreparedGeometry&) = delete;
    ~PreparedGeometry();

    GeometryView geometry() const { return view_; }
    bool contains(const GeometryView& o) const;
    bool contains_properly(const GeometryView& o) const;
    bool covers(const GeometryView& o) const;
    bool intersects(const GeometryView& o) const;
    bool within(const GeometryView& o) const;
    bool touches(const GeometryView& o) const;
    bool crosses(const GeometryView& o) const;
    bool disjoint(const GeometryView& o) const;
    bool distance_within(const GeometryView& o, double distance) const;
    double distance(const GeometryView& o) const;
    std::array<Point, 2> nearest_points(const GeometryView& o) const;
    bool contains(Point p) const { return contains(Geometry::point(p)); }
    bool intersects(Point p) const { return intersects(Geometry::point(p)); }

private:
    PreparedGeometry(Geometry owned, GeometryView view);
    void destroy() noexcept;

    Geometry owned_;  // null when borrowing
    GeometryView view_;
    const GEOSPreparedGeometry* prepared_ = nullptr;
};

// A static spatial index over the envelopes of a list of geometries. Queries
// return the indices (positions in the list given to the constructor), sorted
// ascending so that the result never depends on the tree's internal order.
// The tree is complete after construction; queries may run on several threads.
// It borrows the items: they must outlive the tree (moving them, or the vector
// that holds them, is fine).
class STRtree {
public:
    explicit STRtree(const std::vector<Geometry>& items, std::size_t node_capacity = 10);
    STRtree(std::vector<Geometry>&&, std::size_t = 10) = delete;  // would borrow a temporary
    STRtree(const STRtree&) = delete;
    STRtree& operator=(const STRtree&) = delete;
    ~STRtree();

    std::size_t size() const { return envelopes_.size(); }
    GeometryView item(std::size_t i) const { return items_[i]; }
    // Items whose envelope intersects the envelope of `g`.
    std::vector<std::size_t> query(const GeometryView& g) const;
    std::vector<std::size_t> query(const Box& b) const;
    enum class Predicate {
        Intersects,
        Within,
        Contains,
        Overlaps,
        Crosses,
        Touches,
        Covers,
        CoveredBy,
        ContainsProperly
    };
    // Items for which `predicate(g, item)` holds, among those whose envelopes meet.
    std::vector<std::size_t> query(const GeometryView& g, Predicate predicate) const;
    // Items within `distance` of `g`.
    std::vector<std::size_t> query_dwithin(const GeometryView& g, double distance) const;
    // Index of the item nearest to `g` (by true distance); ties go to the lower index.
    std::optional<std::size_t> nearest(const GeometryView& g) const;

private:
    std::vector<GeometryView> items_;
    std::vector<Box> envelopes_;
    std::vector<std::size_t> ids_;
    GEOSSTRtree* tree_ = nullptr;
};

// The point of `from` nearest to `to`, as from.nearest_points(to)[0] gives it. Between
// polygons whose boxes lie apart, `to` being one ring, the engine is asked about the segments
// of `from` that can come nearest alone: it compares every segment with every other.
Point nearest_point_on(const GeometryView& from, const GeometryView& to);
// The same point, and the point of `to` nearest to it: they are one when the shapes meet.
std::array<Point, 2> nearest_points_between(const GeometryView& from, const GeometryView& to);

}  // namespace korvanell::geos
