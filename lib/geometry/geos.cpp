/*
 * Wraps the GEOS C API in owning and borrowing geometry types, and adds line splitting, prepared
 * geometries and an envelope index. Engine calls use the calling thread's context, whose handlers
 * record the message that fail() turns into an exception. New engine objects pass through wrap(),
 * which takes ownership, and yes/no answers through check_bool(). Views of parts and rings point
 * into their parent geometry, so the parent has to outlive them. Longer operations such as
 * nearest_points_between(), split() and STRtree::nearest() are built from these calls plus their
 * own handling of special cases and ties.
 */
#include "lib/geometry/geos.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>
#include <string_view>

namespace korvanell::geos {

namespace {

// One engine context per thread. The last error message of the context is kept
// beside it so that a failed call can report what went wrong.
struct ThreadContext {
    GEOSContextHandle_t handle = nullptr;
    std::string last_error;
    // The engine ran out of memory: it tells that only as the text of the exception it caught.
    bool out_of_memory = false;

    ThreadContext() {
        // A throw here means that no object comes into being, so the destructor does not run with
        // a null handle.
        handle = GEOS_init_r();
        if (!handle) throw std::bad_alloc();
        // The engine keeps `this` for the handlers, so the object has to stay at one address for
        // as long as the handle is in use.
        GEOSContext_setErrorMessageHandler_r(handle, &ThreadContext::on_error, this);
        GEOSContext_setNoticeMessageHandler_r(handle, &ThreadContext::on_notice, this);
    }
    ~ThreadContext() { GEOS_finish_r(handle); }
    // A copy would finish the same handle a second time, and the handlers would go on writing to
    // the original.
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    // Called from inside the engine's own handler of a failure: nothing may leave it.
    static void on_error(const char* message, void* userdata) noexcept {
        auto* self = static_cast<ThreadContext*>(userdata);
        const std::string_view text = message ? message : "";
        // Each message sets the flag anew, so a later ordinary error also clears an earlier memory
        // failure.
        self->out_of_memory = text == "std::bad_alloc" || text == "std::bad_array_new_length";
        try {
            self->last_error = text;
        } catch (...) {
            // Storing the text can itself run out of memory. The flag needs none, so fail() can
            // still report the right kind of error.
            self->last_error.clear();
            self->out_of_memory = true;
        }
    }
    // Notices are dropped; stored in last_error they would look like a failure to project().
    static void on_notice(const char*, void*) {}
};

// The context of the threads that have none of their own, made when the program starts, while
// memory is still there to make it: geometries freed on a thread that never ran the engine, or
// after its context has gone in the thread's teardown (statics of the main thread), are freed
// with it. Freeing never fails, and nothing that frees may throw. Deliberately never freed.
ThreadContext* const spare_context = new ThreadContext();

// Null until the thread first uses the engine and again after its context is gone. Reading this
// plain pointer creates nothing, which is what free_ctx() relies on.
thread_local ThreadContext* t_context = nullptr;
// Set once the calling thread's context is gone.
thread_local bool t_context_gone = false;

// Ties t_context to the life of the context. A destructor's body runs before the members are
// destroyed, so the pointer is cleared before the handle is finished.
struct ContextHolder {
    ThreadContext context;
    ContextHolder() { t_context = &context; }
    ~ContextHolder() {
        t_context = nullptr;
        t_context_gone = true;
    }
};

// The holder is built on a thread's first call and reused after that. The flag is tested first so
// that a late call during thread teardown does not reach the destroyed holder.
ThreadContext& thread_context() {
    if (t_context_gone) return *spare_context;
    thread_local ContextHolder holder;
    return holder.context;
}

inline GEOSContextHandle_t ctx() { return thread_context().handle; }

// The context to free an engine object with: never made here, so never a failure.
inline GEOSContextHandle_t free_ctx() noexcept { return (t_context ? t_context : spare_context)->handle; }

// Throws what the last failed call recorded. Both fields are reset before the throw, so one
// failure is not reported again by a later call. Running out of memory becomes std::bad_alloc and
// the rest GeosError; a failed "buffer" without a recorded message reads "buffer: geometry engine
// failure".
[[noreturn]] void fail(const char* what) {
    ThreadContext& context = thread_context();
    const bool out_of_memory = std::exchange(context.out_of_memory, false);
    std::string msg = std::move(context.last_error);
    context.last_error.clear();
    if (out_of_memory) throw std::bad_alloc();
    if (msg.empty()) msg = "geometry engine failure";
    throw GeosError(std::string(what) + ": " + msg);
}

// Takes ownership of a new engine object. Null is the engine's sign of failure, so the message has
// to be read before another call can replace it.
Geometry wrap(GEOSGeometry* g, const char* what) {
    if (!g) fail(what);
    return Geometry(g);
}

// The engine answers 0 for false, 1 for true and 2 for an exception. Used directly as a bool, a
// failure would count as true.
bool check_bool(char r, const char* what) {
    if (r == 2) fail(what);
    return r == 1;
}

// Stops a null view before the engine sees the pointer. Null is not the same as empty: an empty
// geometry is a real engine object and passes.
const GEOSGeometry* need(const GeometryView& g, const char* what) {
    if (!g.get()) throw GeosError(std::string(what) + ": null geometry");
    return g.get();
}

// The caller owns the sequence until it passes it to a create call, which takes it over. The two
// zeros say that the buffer holds neither Z nor M values.
GEOSCoordSequence* make_seq(const std::vector<Point>& pts) {
    // Point is two packed doubles, the layout the engine's buffer copy expects.
    static_assert(sizeof(Point) == 2 * sizeof(double));
    GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(ctx(), reinterpret_cast<const double*>(pts.data()),
                                                           static_cast<unsigned>(pts.size()), 0, 0);
    if (!seq) fail("coordinate sequence");
    return seq;
}

// Copies the coordinates out, so the result does not depend on the life of the sequence. It does
// not free the sequence: some callers own theirs and others borrow it from a geometry.
std::vector<Point> seq_points(const GEOSCoordSequence* seq) {
    unsigned n = 0;
    if (!GEOSCoordSeq_getSize_r(ctx(), seq, &n)) fail("coordinate sequence size");
    std::vector<Point> out(n);
    if (n && !GEOSCoordSeq_copyToBuffer_r(ctx(), seq, reinterpret_cast<double*>(out.data()), 0, 0))
        fail("coordinate copy");
    return out;
}

}  // namespace

GEOSContextHandle_t context() { return ctx(); }

void Geometry::destroy() noexcept {
    // The pointer is swapped for null as it is handed over, so a second call does nothing.
    if (g_) GEOSGeom_destroy_r(free_ctx(), const_cast<GEOSGeometry*>(std::exchange(g_, nullptr)));
}

// A null view gives a null Geometry here and in detached(), where the calls that go through need()
// would throw.
Geometry GeometryView::clone() const {
    if (!g_) return Geometry();
    return wrap(GEOSGeom_clone_r(ctx(), g_), "clone");
}

Geometry GeometryView::detached() const {
    if (!g_) return Geometry();
    // Asked for the grid it already has, the engine copies the geometry onto a new factory.
    const double grid = GEOSGeom_getPrecision_r(ctx(), g_);
    // A grid of 0 stands for full floating precision; a negative number is the failure value.
    if (grid < 0) fail("detached");
    return wrap(GEOSGeom_setPrecision_r(ctx(), g_, grid, 0), "detached");
}

// ---------------------------------------------------------------- construction

Geometry Geometry::point(double x, double y) { return wrap(GEOSGeom_createPointFromXY_r(ctx(), x, y), "point"); }

Geometry Geometry::line_string(const std::vector<Point>& pts) {
    if (pts.empty()) return empty(GeomType::LineString);
    if (pts.size() == 1) throw GeosError("line string: a line needs 0 or at least 2 points");
    // The sequence goes straight into the create call and belongs to the engine from then on, so
    // there is nothing to free here.
    return wrap(GEOSGeom_createLineString_r(ctx(), make_seq(pts)), "line string");
}

// Takes the points by value because it may append one. {A, B, C} is closed to {A, B, C, A}, whose
// 4 points pass the check; {A, B} becomes {A, B, A} and is refused. A list that is already closed
// is left alone, and an empty one gives an empty ring.
Geometry Geometry::linear_ring(std::vector<Point> pts) {
    if (pts.empty()) return wrap(GEOSGeom_createLinearRing_r(ctx(), make_seq(pts)), "linear ring");
    if (!(pts.front() == pts.back())) pts.push_back(pts.front());
    if (pts.size() < 4) throw GeosError("linear ring: a ring needs at least 3 distinct points");
    return wrap(GEOSGeom_createLinearRing_r(ctx(), make_seq(pts)), "linear ring");
}

// The engine takes over the shell and the holes but not the array of pointers. Each wrapper gives
// up its pointer through release() first; otherwise wrapper and polygon would both free the same
// ring.
Geometry Geometry::polygon_from_rings(Geometry shell, std::vector<Geometry> holes) {
    std::vector<GEOSGeometry*> raw;
    raw.reserve(holes.size());
    for (auto& h : holes) raw.push_back(h.release());
    GEOSGeometry* s = shell.release();
    return wrap(GEOSGeom_createPolygon_r(ctx(), s, raw.data(), static_cast<unsigned>(raw.size())), "polygon");
}

// With an empty shell the holes are ignored. Rings may be given open or closed, since
// linear_ring() closes them, and their direction stays as given; orient() changes it.
Geometry Geometry::polygon(const std::vector<Point>& shell, const std::vector<std::vector<Point>>& holes) {
    if (shell.empty()) return empty(GeomType::Polygon);
    std::vector<Geometry> h;
    for (const auto& ring : holes) h.push_back(linear_ring(ring));
    return polygon_from_rings(linear_ring(shell), std::move(h));
}

// The corners run so that signed_area() is positive: 0, 0, 2, 1 gives (0,0), (2,0), (2,1), (0,1)
// with area 2. linear_ring() adds the fifth, closing point.
Geometry Geometry::box(double minx, double miny, double maxx, double maxy) {
    return polygon({{minx, miny}, {maxx, miny}, {maxx, maxy}, {minx, maxy}});
}

// Consumes the parts, whose pointers the engine takes over as in polygon_from_rings(). An empty
// list still gives a geometry of the requested type, so orient() keeps the type of an empty
// multipolygon.
Geometry Geometry::collection(GeomType type, std::vector<Geometry> parts) {
    if (parts.empty()) return empty(type);
    std::vector<GEOSGeometry*> raw;
    raw.reserve(parts.size());
    for (auto& p : parts) {
        if (!p.get()) throw GeosError("collection: null part");
        raw.push_back(p.release());
    }
    return wrap(GEOSGeom_createCollection_r(ctx(), static_cast<int>(type), raw.data(),
                                            static_cast<unsigned>(raw.size())),
                "collection");
}

Geometry Geometry::multi_point(const std::vector<Point>& pts) {
    std::vector<Geometry> parts;
    parts.reserve(pts.size());
    for (const auto& p : pts) parts.push_back(point(p));
    return collection(GeomType::MultiPoint, std::move(parts));
}

// GeomType has the engine's own type numbers, so the default branch can pass the value on
// unchanged. A new enumerator has to keep to that numbering.
Geometry Geometry::empty(GeomType type) {
    switch (type) {
        case GeomType::Point: return wrap(GEOSGeom_createEmptyPoint_r(ctx()), "empty point");
        case GeomType::LineString: return wrap(GEOSGeom_createEmptyLineString_r(ctx()), "empty line");
        case GeomType::LinearRing: return wrap(GEOSGeom_createLinearRing_r(ctx(), make_seq({})), "empty ring");
        case GeomType::Polygon: return wrap(GEOSGeom_createEmptyPolygon_r(ctx()), "empty polygon");
        default: return wrap(GEOSGeom_createEmptyCollection_r(ctx(), static_cast<int>(type)), "empty collection");
    }
}

Geometry Geometry::from_wkt(const std::string& text) {
    GEOSWKTReader* r = GEOSWKTReader_create_r(ctx());
    GEOSGeometry* g = GEOSWKTReader_read_r(ctx(), r, text.c_str());
    // The reader is destroyed before wrap() tests the result, so a parse error does not leak it.
    // The message waits in the thread's context meanwhile.
    GEOSWKTReader_destroy_r(ctx(), r);
    return wrap(g, "reading WKT");
}

// ---------------------------------------------------------------- access

GeomType GeometryView::type() const {
    int t = GEOSGeomTypeId_r(ctx(), need(*this, "type"));
    // Type numbers start at 0, so a negative one can only mean failure.
    if (t < 0) fail("type");
    return static_cast<GeomType>(t);
}

std::string GeometryView::type_name() const {
    // The engine allocates this text, so it is copied and given back through GEOSFree_r, not
    // free() or delete. wkt(), is_valid_reason() and relate() follow the same pattern.
    char* s = GEOSGeomType_r(ctx(), need(*this, "type name"));
    if (!s) fail("type name");
    std::string out(s);
    GEOSFree_r(ctx(), s);
    return out;
}

bool GeometryView::is_empty() const { return check_bool(GEOSisEmpty_r(ctx(), need(*this, "is_empty")), "is_empty"); }

bool GeometryView::is_multi() const {
    GeomType t = type();
    return t == GeomType::MultiPoint || t == GeomType::MultiLineString || t == GeomType::MultiPolygon ||
           t == GeomType::GeometryCollection;
}

std::string GeometryView::wkt(int decimals) const {
    GEOSWKTWriter* w = GEOSWKTWriter_create_r(ctx());
    // Trimming drops trailing zeros, so 1.500 is written as 1.5. A negative `decimals` leaves the
    // writer's own rounding precision in place.
    GEOSWKTWriter_setTrim_r(ctx(), w, 1);
    if (decimals >= 0) GEOSWKTWriter_setRoundingPrecision_r(ctx(), w, decimals);
    char* s = GEOSWKTWriter_write_r(ctx(), w, need(*this, "wkt"));
    GEOSWKTWriter_destroy_r(ctx(), w);
    if (!s) fail("writing WKT");
    std::string out(s);
    GEOSFree_r(ctx(), s);
    return out;
}

std::size_t GeometryView::num_geometries() const {
    int n = GEOSGetNumGeometries_r(ctx(), need(*this, "num_geometries"));
    if (n < 0) fail("num_geometries");
    return static_cast<std::size_t>(n);
}

// The result borrows from this geometry and is valid only while it lives. num_geometries() has
// already rejected a null view, which is why g_ can be used directly after it.
GeometryView GeometryView::geometry_n(std::size_t i) const {
    if (i >= num_geometries()) throw std::out_of_range("geometry part index out of range");
    const GEOSGeometry* p = GEOSGetGeometryN_r(ctx(), g_, static_cast<int>(i));
    if (!p) fail("geometry_n");
    return GeometryView(p);
}

// Lets callers loop over single and multi geometries alike. A single geometry is its own one part,
// even when it is empty, while an empty collection has none. Collections inside a collection are
// returned as they are, not opened.
std::vector<GeometryView> GeometryView::parts() const {
    std::vector<GeometryView> out;
    if (!is_multi()) {
        out.push_back(*this);
        return out;
    }
    std::size_t n = num_geometries();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GEOSGeometry* p = GEOSGetGeometryN_r(ctx(), g_, static_cast<int>(i));
        if (!p) fail("parts");
        out.emplace_back(p);
    }
    return out;
}

std::size_t GeometryView::num_coordinates() const {
    int n = GEOSGetNumCoordinates_r(ctx(), need(*this, "num_coordinates"));
    if (n < 0) fail("num_coordinates");
    return static_cast<std::size_t>(n);
}

// type() rejects null, and an empty geometry returns before the engine is asked for its sequence.
// A polygon is refused because its points are spread over several rings; take exterior_ring() or
// interior_ring() first. The sequence belongs to the geometry, so it is not destroyed here.
std::vector<Point> GeometryView::coords() const {
    GeomType t = type();
    if (t != GeomType::Point && t != GeomType::LineString && t != GeomType::LinearRing)
        throw GeosError("coords: only points and lines have a coordinate sequence, not " + type_name());
    if (is_empty()) return {};
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(ctx(), g_);
    if (!seq) fail("coords");
    return seq_points(seq);
}

// Copies the whole sequence to read one point, as last_coord() does; code that needs several
// points should call coords() once.
Point GeometryView::first_coord() const {
    auto c = coords();
    if (c.empty()) throw GeosError("first coordinate of an empty geometry");
    return c.front();
}

Point GeometryView::last_coord() const {
    auto c = coords();
    if (c.empty()) throw GeosError("last coordinate of an empty geometry");
    return c.back();
}

GeometryView GeometryView::exterior_ring() const {
    if (type() != GeomType::Polygon) throw GeosError("exterior_ring: not a polygon");
    const GEOSGeometry* r = GEOSGetExteriorRing_r(ctx(), g_);
    if (!r) fail("exterior_ring");
    return GeometryView(r);
}

std::size_t GeometryView::num_interior_rings() const {
    if (type() != GeomType::Polygon) throw GeosError("interior rings: not a polygon");
    int n = GEOSGetNumInteriorRings_r(ctx(), g_);
    if (n < 0) fail("num_interior_rings");
    return static_cast<std::size_t>(n);
}

GeometryView GeometryView::interior_ring(std::size_t i) const {
    if (i >= num_interior_rings()) throw std::out_of_range("interior ring index out of range");
    const GEOSGeometry* r = GEOSGetInteriorRingN_r(ctx(), g_, static_cast<int>(i));
    if (!r) fail("interior_ring");
    return GeometryView(r);
}

std::vector<GeometryView> GeometryView::interior_rings() const {
    std::vector<GeometryView> out;
    std::size_t n = num_interior_rings();
    for (std::size_t i = 0; i < n; ++i) out.push_back(interior_ring(i));
    return out;
}

// Works on points; for other types the engine reports an error, which arrives as an exception.
double GeometryView::x() const {
    double v;
    if (!GEOSGeomGetX_r(ctx(), need(*this, "x"), &v)) fail("x");
    return v;
}

double GeometryView::y() const {
    double v;
    if (!GEOSGeomGetY_r(ctx(), need(*this, "y"), &v)) fail("y");
    return v;
}

// ---------------------------------------------------------------- measures

double GeometryView::length() const {
    double v;
    if (!GEOSLength_r(ctx(), need(*this, "length"), &v)) fail("length");
    return v;
}

double GeometryView::area() const {
    double v;
    if (!GEOSArea_r(ctx(), need(*this, "area"), &v)) fail("area");
    return v;
}

// The extent is filled in as smallest x, smallest y, largest x, largest y, so `top` is the smaller
// y and `bottom` the larger.
Box GeometryView::bounds() const {
    Box b;
    if (is_empty()) {
        // An empty geometry has no extent. Ordered comparisons with NaN are false, so this box is
        // not mistaken for one at the origin.
        double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    if (!GEOSGeom_getExtent_r(ctx(), g_, &b.left, &b.top, &b.right, &b.bottom)) fail("bounds");
    return b;
}

double GeometryView::distance(const GeometryView& o) const {
    double v;
    if (!GEOSDistance_r(ctx(), need(*this, "distance"), need(o, "distance"), &v)) fail("distance");
    return v;
}

double GeometryView::hausdorff_distance(const GeometryView& o) const {
    double v;
    if (!GEOSHausdorffDistance_r(ctx(), need(*this, "hausdorff"), need(o, "hausdorff"), &v)) fail("hausdorff");
    return v;
}

// Element 0 lies on this geometry and element 1 on `o`. Unlike the sequence read in coords(), this
// one is ours, hence the destroy call once its points are copied.
std::array<Point, 2> GeometryView::nearest_points(const GeometryView& o) const {
    GEOSCoordSequence* seq = GEOSNearestPoints_r(ctx(), need(*this, "nearest_points"), need(o, "nearest_points"));
    if (!seq) fail("nearest_points");
    auto pts = seq_points(seq);
    GEOSCoordSeq_destroy_r(ctx(), seq);
    if (pts.size() != 2) throw GeosError("nearest_points: unexpected result");
    return {pts[0], pts[1]};
}

namespace {

Box box_of(const std::vector<Point>& points) {
    Box b;
    for (const Point& p : points) b.add(p);
    return b;
}

// The square of the distance from the box of the segment pq to the box b.
double box_distance_squared(Point p, Point q, const Box& b) {
    // The gap along one axis, or 0 where the ranges overlap; at most one of the two differences is
    // positive. For a segment from (0,0) to (2,1) and a box with left 5, top 5, right 8, bottom 9,
    // dx is 5 - 2 = 3 and dy is 5 - 1 = 4, which gives 25.
    const double dx = std::max({0.0, b.left - std::max(p.x, q.x), std::min(p.x, q.x) - b.right});
    const double dy = std::max({0.0, b.top - std::max(p.y, q.y), std::min(p.y, q.y) - b.bottom});
    return dx * dx + dy * dy;
}

// The runs of segments of `ring` whose boxes come within `reach` of `box`, as line strings.
void near_runs(const std::vector<Point>& ring, const Box& box, double reach_squared, std::vector<Geometry>& out) {
    std::size_t start = ring.size();  // of the run being gathered
    // Segment i joins points i and i + 1, and `start` equal to ring.size() means that no run is
    // open. If segments 1 and 2 are near and 3 is not, the run closes at i = 3 with points 1 to 3,
    // so a run has at least two points.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        if (box_distance_squared(ring[i], ring[i + 1], box) <= reach_squared) {
            if (start == ring.size()) start = i;
            continue;
        }
        if (start != ring.size())
            out.push_back(Geometry::line_string(std::vector<Point>(ring.begin() + start, ring.begin() + i + 1)));
        start = ring.size();
    }
    // A run still open here takes the last point as well. It is not joined to a run at the start
    // of the ring, so a near stretch that passes the closing point comes out as two.
    if (start != ring.size())
        out.push_back(Geometry::line_string(std::vector<Point>(ring.begin() + start, ring.end())));
}

}  // namespace

Point nearest_point_on(const GeometryView& from, const GeometryView& to) { return nearest_points_between(from, to)[0]; }

// Narrows from.nearest_points(to) to the boundary stretches that can hold the answer when two
// areas lie apart. It collects the rings, finds a distance that is certainly reached, drops the
// segments beyond it and lets the engine compare the rest. When a condition for this is not met,
// plain() asks the engine about the whole shapes.
std::array<Point, 2> nearest_points_between(const GeometryView& from, const GeometryView& to) {
    const auto plain = [&] { return from.nearest_points(to); };
    // The null test comes first because type() throws on a null view. A null operand then ends in
    // plain(), which raises the error under its own name.
    const auto polygonal = [](const GeometryView& g) {
        return !g.is_null() && (g.type() == GeomType::Polygon || g.type() == GeomType::MultiPolygon) && !g.is_empty();
    };
    if (!polygonal(from) || !polygonal(to)) return plain();
    const std::vector<GeometryView> to_parts = to.parts();
    // The steps below treat `to` as one ring, so several parts or a hole rule the shortcut out.
    if (to_parts.size() != 1 || to_parts[0].is_empty() || to_parts[0].num_interior_rings() != 0) return plain();
    std::vector<std::vector<Point>> rings;
    for (const GeometryView& polygon : from.parts()) {
        if (polygon.is_empty()) return plain();
        rings.push_back(polygon.exterior_ring().coords());
        for (const GeometryView& hole : polygon.interior_rings()) rings.push_back(hole.coords());
    }
    const std::vector<Point> ring = to_parts[0].exterior_ring().coords();
    Box a;
    for (const auto& r : rings) {
        if (r.size() < 2) return plain();
        a |= box_of(r);
    }
    if (ring.size() < 2) return plain();
    const Box b = box_of(ring);
    // Boxes apart: no point of either lies in the other, and the engine's answer is the first
    // pair of segments, the rings of `from` and their points outermost, that comes nearest.
    if (!(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top)) return plain();
    // Some distance that is reached: from the point of `from` nearest to the box of `to`, to
    // the point of `to` nearest to that.
    Point near = rings[0][0];
    double near_box = box_distance_squared(near, near, b);
    for (const auto& r : rings)
        for (const Point& p : r)
            if (const double d = box_distance_squared(p, p, b); d < near_box) near_box = d, near = p;
    // Squared, like the box distances it is compared with. If `near` is (1,0) and the closest
    // vertex of `to` is (4,4), this is 9 + 16 = 25. The true minimum cannot be larger, so looking
    // at vertices alone is enough for a bound.
    double reached = std::numeric_limits<double>::infinity();
    for (const Point& q : ring)
        reached = std::min(reached, (near.x - q.x) * (near.x - q.x) + (near.y - q.y) * (near.y - q.y));
    // A segment whose box lies farther than that from the other shape's box cannot come nearest;
    // the margin keeps those that rounding could bring level with it.
    const double reach_squared = reached * (1 + 1e-9) + 1e-24;
    // Runs of `from` in the order of its rings are compared in that order. Against one run of
    // `to` the pairs come in the order of the whole rings; against several they would not.
    std::vector<Geometry> near_to;
    // Two boxes are never farther apart than the shapes inside them, so a segment that attains the
    // minimum passes the test.
    near_runs(ring, a, reach_squared, near_to);
    // More than one run turns up, for example, when the near stretch passes the ring's first
    // point. There is at least one, because the segments at the vertex that gave `reached`
    // qualify.
    if (near_to.size() != 1) return plain();
    std::vector<Geometry> near_from;
    for (const auto& r : rings) near_runs(r, b, reach_squared, near_from);
    return Geometry::multi_line_string(std::move(near_from)).nearest_points(near_to[0]);
}

// Gives the distance along this line to the place nearest to `p`, or that distance as a fraction
// of the length when normalized.
double GeometryView::project(const GeometryView& p, bool normalized) const {
    double v = normalized ? GEOSProjectNormalized_r(ctx(), need(*this, "project"), need(p, "project"))
                          : GEOSProject_r(ctx(), need(*this, "project"), need(p, "project"));
    // The engine signals failure with -1, which is taken as an error when a message was recorded
    // too. fail() empties the message, so a reported failure does not count again here.
    if (v == -1.0 && !thread_context().last_error.empty()) fail("project");
    return v;
}

// The inverse of project(): on a line of length 10, 2.5 and a normalized 0.25 give the same point.
Geometry GeometryView::interpolate(double d, bool normalized) const {
    return wrap(normalized ? GEOSInterpolateNormalized_r(ctx(), need(*this, "interpolate"), d)
                           : GEOSInterpolate_r(ctx(), need(*this, "interpolate"), d),
                "interpolate");
}

// ---------------------------------------------------------------- predicates

bool GeometryView::is_valid() const { return check_bool(GEOSisValid_r(ctx(), need(*this, "is_valid")), "is_valid"); }

// A valid geometry also gets a text, "Valid Geometry", so test validity with is_valid() and not by
// looking for an empty string.
std::string GeometryView::is_valid_reason() const {
    char* s = GEOSisValidReason_r(ctx(), need(*this, "is_valid_reason"));
    if (!s) fail("is_valid_reason");
    std::string out(s);
    GEOSFree_r(ctx(), s);
    return out;
}

bool GeometryView::is_ring() const { return check_bool(GEOSisRing_r(ctx(), need(*this, "is_ring")), "is_ring"); }
bool GeometryView::is_closed() const {
    return check_bool(GEOSisClosed_r(ctx(), need(*this, "is_closed")), "is_closed");
}
bool GeometryView::is_simple() const {
    return check_bool(GEOSisSimple_r(ctx(), need(*this, "is_simple")), "is_simple");
}

// Defines a predicate that checks both operands for null and turns the engine's three-way answer
// into a bool or an exception. #name puts the method's name into the error text.
#define KORVANELL_BINARY_PREDICATE(name, fn)                                     \
    bool GeometryView::name(const GeometryView& o) const {                       \
        return check_bool(fn(ctx(), need(*this, #name), need(o, #name)), #name); \
    }
// contains and covers differ at the boundary: a point on a polygon's edge is covered but not
// contained. equals compares the point sets, so the starting vertex and direction of a ring do not
// matter to it.
KORVANELL_BINARY_PREDICATE(contains, GEOSContains_r)
KORVANELL_BINARY_PREDICATE(covers, GEOSCovers_r)
KORVANELL_BINARY_PREDICATE(within, GEOSWithin_r)
KORVANELL_BINARY_PREDICATE(intersects, GEOSIntersects_r)
KORVANELL_BINARY_PREDICATE(touches, GEOSTouches_r)
KORVANELL_BINARY_PREDICATE(crosses, GEOSCrosses_r)
KORVANELL_BINARY_PREDICATE(overlaps, GEOSOverlaps_r)
KORVANELL_BINARY_PREDICATE(disjoint, GEOSDisjoint_r)
KORVANELL_BINARY_PREDICATE(equals, GEOSEquals_r)
#undef KORVANELL_BINARY_PREDICATE

bool GeometryView::equals_exact(const GeometryView& o, double tolerance) const {
    // Compares vertices pairwise in stored order, so the same ring started at another vertex
    // differs. Calling normalize() on both sides first removes that difference.
    return check_bool(GEOSEqualsExact_r(ctx(), need(*this, "equals_exact"), need(o, "equals_exact"), tolerance),
                      "equals_exact");
}

bool GeometryView::distance_within(const GeometryView& o, double distance) const {
    return check_bool(GEOSDistanceWithin_r(ctx(), need(*this, "distance_within"), need(o, "distance_within"), distance),
                      "distance_within");
}

bool GeometryView::relate_pattern(const GeometryView& o, const std::string& pattern) const {
    // The pattern has nine places: interior, boundary and exterior of this geometry, each against
    // those three of `o`. A place holds T, F, 0, 1, 2 or *; split_line_at_point() passes
    // "0********", which asks for interiors that meet in points.
    return check_bool(GEOSRelatePattern_r(ctx(), need(*this, "relate"), need(o, "relate"), pattern.c_str()), "relate");
}

std::string GeometryView::relate(const GeometryView& o) const {
    // Returns the nine places with their actual values, where relate_pattern() just tests them.
    // split() reads places 0 and 3.
    char* s = GEOSRelate_r(ctx(), need(*this, "relate"), need(o, "relate"));
    if (!s) fail("relate");
    std::string out(s);
    GEOSFree_r(ctx(), s);
    return out;
}

// ---------------------------------------------------------------- constructive

Geometry GeometryView::buffer(double distance, const BufferOptions& opts) const {
    // The cap and join enumerators go to the engine as plain numbers, so their values have to
    // match its own codes.
    GEOSBufferParams* p = GEOSBufferParams_create_r(ctx());
    GEOSBufferParams_setEndCapStyle_r(ctx(), p, static_cast<int>(opts.cap));
    GEOSBufferParams_setJoinStyle_r(ctx(), p, static_cast<int>(opts.join));
    GEOSBufferParams_setMitreLimit_r(ctx(), p, opts.mitre_limit);
    GEOSBufferParams_setQuadrantSegments_r(ctx(), p, opts.quad_segs);
    GEOSBufferParams_setSingleSided_r(ctx(), p, opts.single_sided ? 1 : 0);
    GEOSGeometry* g = GEOSBufferWithParams_r(ctx(), need(*this, "buffer"), p, distance);
    // Freed before wrap() looks at the result, because wrap() throws on failure.
    GEOSBufferParams_destroy_r(ctx(), p);
    return wrap(g, "buffer");
}

// The remaining options keep the defaults of BufferOptions. `quad_segs` counts segments per
// quarter circle, so 8 turns a point into a polygon with 32 sides.
Geometry GeometryView::buffer(double distance, int quad_segs) const {
    BufferOptions o;
    o.quad_segs = quad_segs;
    return buffer(distance, o);
}

Geometry GeometryView::offset_curve(double distance, int quad_segs, JoinStyle join, double mitre_limit) const {
    // The sign of the distance picks the side: positive lies to the left of the line's direction,
    // negative to the right.
    return wrap(GEOSOffsetCurve_r(ctx(), need(*this, "offset_curve"), distance, quad_segs, static_cast<int>(join),
                                  mitre_limit),
                "offset_curve");
}

// Defines an overlay operation that leaves both operands unchanged and returns a geometry of its
// own. The method's name labels errors, so union_ reports as "union_: ...".
#define KORVANELL_BINARY_OP(name, fn)                                      \
    Geometry GeometryView::name(const GeometryView& o) const {             \
        return wrap(fn(ctx(), need(*this, #name), need(o, #name)), #name); \
    }
// Operand order matters for difference: a.difference(b) keeps what lies in a but outside b. The
// other three describe the same area either way round.
KORVANELL_BINARY_OP(intersection, GEOSIntersection_r)
KORVANELL_BINARY_OP(difference, GEOSDifference_r)
KORVANELL_BINARY_OP(union_, GEOSUnion_r)
KORVANELL_BINARY_OP(sym_difference, GEOSSymDifference_r)
#undef KORVANELL_BINARY_OP

#define KORVANELL_UNARY_OP(name, fn) \
    Geometry GeometryView::name() const { return wrap(fn(ctx(), need(*this, #name)), #name); }
KORVANELL_UNARY_OP(unary_union, GEOSUnaryUnion_r)
KORVANELL_UNARY_OP(make_valid, GEOSMakeValid_r)
KORVANELL_UNARY_OP(line_merge, GEOSLineMerge_r)
KORVANELL_UNARY_OP(reverse, GEOSReverse_r)
KORVANELL_UNARY_OP(boundary, GEOSBoundary_r)
KORVANELL_UNARY_OP(envelope, GEOSEnvelope_r)
KORVANELL_UNARY_OP(convex_hull, GEOSConvexHull_r)
KORVANELL_UNARY_OP(centroid, GEOSGetCentroid_r)
KORVANELL_UNARY_OP(representative_point, GEOSPointOnSurface_r)
KORVANELL_UNARY_OP(minimum_rotated_rectangle, GEOSMinimumRotatedRectangle_r)
#undef KORVANELL_UNARY_OP

Geometry GeometryView::union_prec(const GeometryView& o, double grid) const {
    // Works on a grid instead of full precision: with 0.01, result coordinates are multiples of
    // 0.01. The three functions that follow use `grid` in the same way.
    return wrap(GEOSUnionPrec_r(ctx(), need(*this, "union"), need(o, "union"), grid), "union");
}
Geometry GeometryView::intersection_prec(const GeometryView& o, double grid) const {
    return wrap(GEOSIntersectionPrec_r(ctx(), need(*this, "intersection"), need(o, "intersection"), grid),
                "intersection");
}
Geometry GeometryView::difference_prec(const GeometryView& o, double grid) const {
    return wrap(GEOSDifferencePrec_r(ctx(), need(*this, "difference"), need(o, "difference"), grid), "difference");
}
Geometry GeometryView::unary_union_prec(double grid) const {
    return wrap(GEOSUnaryUnionPrec_r(ctx(), need(*this, "unary_union"), grid), "unary_union");
}

Geometry GeometryView::voronoi_edges(double tolerance) const {
    // The null envelope leaves the extent of the diagram to the engine, and the final 1 asks for
    // the edges as lines instead of the cells as polygons.
    return wrap(GEOSVoronoiDiagram_r(ctx(), need(*this, "voronoi"), nullptr, tolerance, 1), "voronoi");
}

Geometry GeometryView::minimum_bounding_circle() const {
    // The two null pointers decline the radius and the centre, which the engine offers as extra
    // outputs.
    return wrap(GEOSMinimumBoundingCircle_r(ctx(), need(*this, "minimum_bounding_circle"), nullptr, nullptr),
                "minimum_bounding_circle");
}

Geometry GeometryView::simplify(double tolerance, bool preserve_topology) const {
    // The plain variant is faster but can make a polygon cross itself or collapse; the other keeps
    // the topology intact.
    return wrap(preserve_topology ? GEOSTopologyPreserveSimplify_r(ctx(), need(*this, "simplify"), tolerance)
                                  : GEOSSimplify_r(ctx(), need(*this, "simplify"), tolerance),
                "simplify");
}

Geometry GeometryView::densify(double max_segment_length) const {
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths.
    if (!(max_segment_length > 0)) throw GeosError("densify: the segment length must be positive");
    return wrap(GEOSDensify_r(ctx(), need(*this, "densify"), max_segment_length), "densify");
}

Geometry GeometryView::set_precision(double grid_size) const {
    // Flag 0 asks for valid output, so parts that collapse on the grid disappear. Grid 0 returns
    // to floating precision and does not move coordinates.
    return wrap(GEOSGeom_setPrecision_r(ctx(), need(*this, "set_precision"), grid_size, 0), "set_precision");
}

Geometry GeometryView::snap(const GeometryView& reference, double tolerance) const {
    // Moves this geometry towards the vertices of `reference`; the reference itself stays as it
    // is.
    return wrap(GEOSSnap_r(ctx(), need(*this, "snap"), need(reference, "snap"), tolerance), "snap");
}

Geometry GeometryView::normalize() const {
    // The engine normalizes in place, so it is given a copy of our own, which also makes the
    // const_cast legitimate. Zero is success here, unlike the measures above, where zero is
    // failure.
    Geometry copy = clone();
    if (GEOSNormalize_r(ctx(), const_cast<GEOSGeometry*>(copy.get())) != 0) fail("normalize");
    return copy;
}

Geometry GeometryView::remove_repeated_points(double tolerance) const {
    return wrap(GEOSRemoveRepeatedPoints_r(ctx(), need(*this, "remove_repeated_points"), tolerance),
                "remove_repeated_points");
}

Geometry GeometryView::clip_by_rect(double minx, double miny, double maxx, double maxy) const {
    return wrap(GEOSClipByRect_r(ctx(), need(*this, "clip_by_rect"), minx, miny, maxx, maxy), "clip_by_rect");
}

// The translation part keeps `o` fixed. With sx = 2 and o.x = 3 it is 3 - 6 = -3, so x = 3 stays
// at 3 and x = 5 moves to 7, twice as far from the origin of scaling.
Geometry GeometryView::scale(double sx, double sy, Point o) const {
    return transform(Affine(sx, 0, 0, sy, o.x - sx * o.x, o.y - sy * o.y));
}

// Plain sin/cos of the angle in radians: right angles are not snapped to exact values here,
// so geometry rotated by 90 degrees keeps the coordinates it always had.
Geometry GeometryView::rotate_degrees(double degrees, Point o) const {
    double r = degrees * M_PI / 180.0;
    double c = std::cos(r), s = std::sin(r);
    // The same idea as in scale(): the last two values bring `o` back to its place after the turn.
    // Around (0,0), 90 degrees takes (1,0) to about (0,1), with x a tiny nonzero number.
    return transform(Affine(c, s, -s, c, o.x - c * o.x + s * o.y, o.y - s * o.x - c * o.y));
}

Geometry GeometryView::transform(const Affine& t) const {
    // A lambda without captures converts to the C callback that the engine needs, so the matrix
    // travels through userdata. Returning 1 reports success for the point. The const_cast merely
    // fits the void pointer, as the callback reads the matrix as const.
    auto cb = [](double* x, double* y, void* userdata) -> int {
        Point p = static_cast<const Affine*>(userdata)->apply({*x, *y});
        *x = p.x;
        *y = p.y;
        return 1;
    };
    return wrap(GEOSGeom_transformXY_r(ctx(), need(*this, "transform"), cb, const_cast<Affine*>(&t)), "transform");
}

// Shoelace formula; positive means counter-clockwise with y pointing up. The ring may be open or
// closed, since the closing term is added when the ends differ: the open unit square (0,0), (1,0),
// (1,1), (0,1) sums to 2 and gives 1. Fewer than two points give 0.
double signed_area(const std::vector<Point>& ring) {
    double s = 0;
    std::size_t n = ring.size();
    for (std::size_t i = 0; i + 1 < n; ++i) s += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    if (n > 1 && !(ring.front() == ring.back())) s += ring[n - 1].x * ring[0].y - ring[0].x * ring[n - 1].y;
    return s / 2.0;
}

namespace {

// Rings with fewer than 4 points, and those already turning the right way, are cloned. Reversing a
// closed ring leaves it closed, so the points can go back to the engine without linear_ring().
Geometry oriented_ring(const GeometryView& ring, bool ccw) {
    auto pts = ring.coords();
    if (pts.size() < 4) return ring.clone();
    bool is_ccw = signed_area(pts) > 0;
    if (is_ccw == ccw) return ring.clone();
    std::reverse(pts.begin(), pts.end());
    return wrap(GEOSGeom_createLinearRing_r(ctx(), make_seq(pts)), "orient");
}

}  // namespace

// Zero or a positive sign makes shells counter-clockwise and holes clockwise, in the sense of
// signed_area(); a negative sign does the opposite. Multipolygons and collections are rebuilt part
// by part, and types without rings come back as plain copies.
Geometry GeometryView::orient(int sign) const {
    GeomType t = type();
    if (t == GeomType::Polygon) {
        if (is_empty()) return clone();
        std::vector<Geometry> holes;
        for (auto& h : interior_rings()) holes.push_back(oriented_ring(h, sign < 0));
        return Geometry::polygon_from_rings(oriented_ring(exterior_ring(), sign >= 0), std::move(holes));
    }
    if (t == GeomType::MultiPolygon || t == GeomType::GeometryCollection) {
        std::vector<Geometry> out;
        for (const auto& p : parts()) out.push_back(p.orient(sign));
        return Geometry::collection(t, std::move(out));
    }
    return clone();
}

// Cuts out the stretch between two distances along the line. Negative distances count from the end
// and larger ones stop at it: on a line of length 10, -3 to 20 becomes 7 to 10. With `normalized`,
// 0.25 to 0.5 becomes 2.5 to 5. A start beyond the end returns the stretch in reverse, and equal
// ends return a point, not a line.
Geometry GeometryView::substring(double start, double end, bool normalized) const {
    if (type() != GeomType::LineString) throw GeosError("substring: not a line string");
    std::vector<Point> pts = coords();
    double total = length();
    if (normalized) {
        start *= total;
        end *= total;
    }
    // Fractions were turned into distances above, so -0.25 of 10 arrives as -2.5 and becomes 7.5.
    // Going back past the start stops at 0.
    if (start < 0) start = std::max(0.0, total + start);
    if (end < 0) end = std::max(0.0, total + end);
    start = std::min(start, total);
    end = std::min(end, total);
    bool reversed = start > end;
    if (reversed) std::swap(start, end);
    // Has to come before the interpolate() calls, whose first_coord() needs a point to read.
    if (pts.empty()) return clone();
    if (start == end) return Geometry::point(interpolate(start).first_coord());

    std::vector<Point> out;
    out.push_back(interpolate(start).first_coord());
    double walked = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        walked += pts[i - 1].distance(pts[i]);
        // Strictly between the two distances, because both ends are added from interpolate(); a
        // vertex lying exactly on an end would otherwise appear twice.
        if (walked > start && walked < end) out.push_back(pts[i]);
        if (walked >= end) break;
    }
    Point last = interpolate(end).first_coord();
    if (!(out.back() == last)) out.push_back(last);
    // Rounding can make both ends fall on the same coordinates. line_string() refuses a single
    // point, so the point is then repeated.
    if (out.size() < 2) out.push_back(last);
    if (reversed) std::reverse(out.begin(), out.end());
    return Geometry::line_string(out);
}

namespace {

// Returns two pieces that share the point, or the line unchanged. On (0,0), (10,0), (10,5), the
// point (4,0) gives (0,0), (4,0) and (4,0), (10,0), (10,5). An end point of an open line belongs
// to its boundary, so it does not split.
std::vector<Geometry> split_line_at_point(const GeometryView& line, const GeometryView& point) {
    std::vector<Geometry> out;
    // Only a point in the line's interior splits it.
    if (!line.relate_pattern(point, "0********")) {
        out.push_back(line.clone());
        return out;
    }
    double d = line.project(point);
    std::vector<Point> coords = line.coords();
    Point p = point.first_coord();
    double walked = 0;
    for (std::size_t i = 1; i < coords.size(); ++i) {
        walked += coords[i - 1].distance(coords[i]);
        // At an existing vertex the line is divided without adding a point, and the vertex goes
        // into both pieces. Coordinates are compared as well because the running sum can differ
        // from project()'s distance by rounding.
        if (coords[i] == p || walked == d) {
            out.push_back(Geometry::line_string(std::vector<Point>(coords.begin(), coords.begin() + i + 1)));
            out.push_back(Geometry::line_string(std::vector<Point>(coords.begin() + i, coords.end())));
            return out;
        }
        if (walked > d) {
            std::vector<Point> a(coords.begin(), coords.begin() + i);
            a.push_back(p);
            std::vector<Point> b{p};
            b.insert(b.end(), coords.begin() + i, coords.end());
            out.push_back(Geometry::line_string(a));
            out.push_back(Geometry::line_string(b));
            return out;
        }
    }
    // Reached when rounding leaves the running sum just short of `d`; the line is then kept whole.
    out.push_back(line.clone());
    return out;
}

// The parts of `g` as geometries of their own, to go into a new collection.
void append_cloned_parts(const GeometryView& g, std::vector<Geometry>& out) {
    for (const auto& part : g.parts()) out.push_back(part.clone());
}

Geometry single_collection(Geometry g) {
    std::vector<Geometry> parts;
    parts.push_back(std::move(g));
    return Geometry::geometry_collection(std::move(parts));
}

}  // namespace

// Cuts lines by points, lines or the outlines of areas, and polygons by lines; multi geometries
// are cut part by part. Each successful path returns a collection, even when nothing was cut, so
// callers can loop over parts(). Other pairs of types throw.
Geometry split(const GeometryView& geom, const GeometryView& splitter) {
    GeomType gt = geom.type(), st = splitter.type();
    if (gt == GeomType::LineString || gt == GeomType::LinearRing) {
        Geometry line = gt == GeomType::LineString ? geom.clone() : Geometry::line_string(geom.coords());
        if (st == GeomType::Point || st == GeomType::MultiPoint) {
            std::vector<Geometry> parts;
            parts.push_back(std::move(line));
            // Each point is tried on all pieces made so far. On a line from 0 to 10, a point at 3
            // gives 0-3 and 3-10, and a point at 7 then leaves the first alone and cuts the second
            // into 3-7 and 7-10.
            for (const auto& pt : splitter.parts()) {
                std::vector<Geometry> next;
                for (const auto& part : parts)
                    for (auto& piece : split_line_at_point(part, pt)) next.push_back(std::move(piece));
                parts.swap(next);
            }
            return Geometry::geometry_collection(std::move(parts));
        }
        if (st == GeomType::LineString || st == GeomType::MultiLineString || st == GeomType::LinearRing ||
            st == GeomType::Polygon || st == GeomType::MultiPolygon) {
            // An area cuts a line through its outline. `cutter` is a view of this object, so the
            // two have to stay in the same scope.
            Geometry boundary;
            if (st == GeomType::Polygon || st == GeomType::MultiPolygon) boundary = splitter.boundary();
            GeometryView cutter = boundary ? GeometryView(boundary) : splitter;
            // Place 0 tells how the interiors meet: '1' is a shared stretch, where no cutting
            // point exists, and '0' is a crossing. Place 3 is the boundary of the cutter against
            // the interior of the line, which catches a cutter that merely ends on the line.
            std::string rel = cutter.relate(line);
            if (rel[0] == '1') throw GeosError("split: the line overlaps the splitter");
            if (rel[0] == '0' || rel[3] == '0') {
                std::vector<Geometry> pieces;
                append_cloned_parts(line.difference(cutter), pieces);
                return Geometry::geometry_collection(std::move(pieces));
            }
            return single_collection(std::move(line));
        }
    }
    if (gt == GeomType::Polygon && (st == GeomType::LineString || st == GeomType::MultiLineString)) {
        // The union breaks outline and splitter wherever they meet, which polygonize() needs: it
        // builds faces from lines that touch at their end points.
        Geometry lines = geom.boundary().union_(splitter);
        Geometry polys = polygonize({lines});
        std::vector<Geometry> keep;
        // polygonize() also returns faces that fill a hole or lie outside the polygon. A point
        // inside each face tells them apart, and those not contained in the original are left out.
        for (const auto& p : polys.parts())
            if (geom.contains(p.representative_point())) keep.push_back(p.clone());
        return Geometry::geometry_collection(std::move(keep));
    }
    if (gt == GeomType::MultiLineString || gt == GeomType::MultiPolygon || gt == GeomType::GeometryCollection) {
        std::vector<Geometry> out;
        // The pieces of every part go into one flat list instead of a collection of collections. A
        // part that cannot be split by this splitter throws for the whole call.
        for (const auto& part : geom.parts()) append_cloned_parts(split(part, splitter), out);
        return Geometry::geometry_collection(std::move(out));
    }
    throw GeosError("split: cannot split a " + geom.type_name() + " by a " + splitter.type_name());
}

// The inputs stay with the caller, as the engine just reads the array. Lines that cross without a
// common vertex are not divided here, so they have to be noded beforehand, as split() does with a
// union.
Geometry polygonize(const std::vector<GeometryView>& lines) {
    std::vector<const GEOSGeometry*> raw;
    raw.reserve(lines.size());
    for (const auto& l : lines) raw.push_back(need(l, "polygonize"));
    GEOSGeometry* g = GEOSPolygonize_r(ctx(), raw.data(), static_cast<unsigned>(raw.size()));
    return wrap(g, "polygonize");
}

// Takes over the parts and merges them in one engine call. An empty list gives an empty
// collection, not null.
Geometry unary_union(std::vector<Geometry> parts) {
    if (parts.empty()) return Geometry::empty(GeomType::GeometryCollection);
    return Geometry::geometry_collection(std::move(parts)).unary_union();
}

// ---------------------------------------------------------------- prepared

PreparedGeometry::PreparedGeometry(Geometry owned, GeometryView view)
    : owned_(std::move(owned)), view_(owned_ ? GeometryView(owned_) : view) {
    // The prepared object keeps indexes over the geometry, which pays off when one geometry is
    // tested against many. It refers to the geometry behind view_ without owning it.
    prepared_ = GEOSPrepare_r(ctx(), need(view_, "prepare"));
    if (!prepared_) fail("prepare");
}

PreparedGeometry::PreparedGeometry(Geometry g) : PreparedGeometry(std::move(g), GeometryView()) {}

// Leaves owned_ null, so view_ refers to the caller's geometry, which has to outlive the result.
// STRtree::query() uses this to avoid a clone.
PreparedGeometry PreparedGeometry::borrowing(const GeometryView& g) { return PreparedGeometry(Geometry(), g); }

// The view and the prepared pointer move along with the owner, and the source is left with nulls,
// so its destructor frees nothing.
PreparedGeometry::PreparedGeometry(PreparedGeometry&& o) noexcept
    : owned_(std::move(o.owned_)),
      view_(std::exchange(o.view_, GeometryView())),
      prepared_(std::exchange(o.prepared_, nullptr)) {}

PreparedGeometry& PreparedGeometry::operator=(PreparedGeometry&& o) noexcept {
    if (this != &o) {
        // The old prepared object has to go before owned_ is overwritten, since that assignment
        // frees the geometry it refers to.
        destroy();
        owned_ = std::move(o.owned_);
        view_ = std::exchange(o.view_, GeometryView());
        prepared_ = std::exchange(o.prepared_, nullptr);
    }
    return *this;
}

PreparedGeometry::~PreparedGeometry() { destroy(); }

void PreparedGeometry::destroy() noexcept {
    // The prepared object refers to the geometry, so it goes first.
    if (prepared_) GEOSPreparedGeom_destroy_r(free_ctx(), std::exchange(prepared_, nullptr));
    owned_ = Geometry();
}

// The prepared geometry is the left operand: prepared.contains(o) asks whether the held geometry
// contains `o`. Adjacent literals join, so errors read "prepared contains: ...".
#define KORVANELL_PREPARED(name, fn)                                                \
    bool PreparedGeometry::name(const GeometryView& o) const {                      \
        return check_bool(fn(ctx(), prepared_, need(o, #name)), "prepared " #name); \
    }
KORVANELL_PREPARED(contains, GEOSPreparedContains_r)
KORVANELL_PREPARED(contains_properly, GEOSPreparedContainsProperly_r)
KORVANELL_PREPARED(covers, GEOSPreparedCovers_r)
KORVANELL_PREPARED(intersects, GEOSPreparedIntersects_r)
KORVANELL_PREPARED(within, GEOSPreparedWithin_r)
KORVANELL_PREPARED(touches, GEOSPreparedTouches_r)
KORVANELL_PREPARED(crosses, GEOSPreparedCrosses_r)
KORVANELL_PREPARED(disjoint, GEOSPreparedDisjoint_r)
#undef KORVANELL_PREPARED

bool PreparedGeometry::distance_within(const GeometryView& o, double distance) const {
    return check_bool(GEOSPreparedDistanceWithin_r(ctx(), prepared_, need(o, "prepared distance_within"), distance),
                      "prepared distance_within");
}

double PreparedGeometry::distance(const GeometryView& o) const {
    double d;
    if (!GEOSPreparedDistance_r(ctx(), prepared_, need(o, "prepared distance"), &d)) fail("prepared distance");
    return d;
}

// As in GeometryView::nearest_points(), the first point lies on the held geometry and the second
// on `o`.
std::array<Point, 2> PreparedGeometry::nearest_points(const GeometryView& o) const {
    GEOSCoordSequence* seq = GEOSPreparedNearestPoints_r(ctx(), prepared_, need(o, "prepared nearest_points"));
    if (!seq) fail("prepared nearest_points");
    auto pts = seq_points(seq);
    GEOSCoordSeq_destroy_r(ctx(), seq);
    if (pts.size() != 2) throw GeosError("nearest_points: unexpected result");
    return {pts[0], pts[1]};
}

// ---------------------------------------------------------------- STR tree

namespace {

// `b` grown by `d` on every side. Sides are set as computed, not reordered: a negative `d`
// larger than half the box gives an inverted box, which finds nothing.
Box grown_by(const Box& b, double d) {
    Box r;
    r.left = b.left - d;
    r.top = b.top - d;
    r.right = b.right + d;
    r.bottom = b.bottom + d;
    return r;
}

}  // namespace

STRtree::STRtree(const std::vector<Geometry>& items, std::size_t node_capacity) : items_(items.begin(), items.end()) {
    tree_ = GEOSSTRtree_create_r(ctx(), std::max<std::size_t>(2, node_capacity));
    if (!tree_) fail("STRtree");
    envelopes_.reserve(items_.size());
    // Sized once, before the loop, because the tree stores the addresses of these elements.
    // Resizing the vector later would leave the tree with dangling pointers.
    ids_.resize(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        ids_[i] = i;
        need(items_[i], "STRtree item");
        envelopes_.push_back(items_[i].bounds());
        // Empty items have no envelope to search by, so they are left out of the tree and no query
        // finds them. They still count as positions, so indexes match the list that was passed in.
        if (!items_[i].is_empty()) GEOSSTRtree_insert_r(ctx(), tree_, items_[i].get(), &ids_[i]);
    }
    // The engine builds the tree on the first query; doing that here keeps later
    // queries read-only, so threads may share the tree.
    Geometry probe = Geometry::point(0, 0);
    GEOSSTRtree_query_r(
        ctx(), tree_, probe.get(), [](void*, void*) {}, nullptr);
}

STRtree::~STRtree() {
    if (tree_) GEOSSTRtree_destroy_r(free_ctx(), tree_);
}

// Finds items whose envelopes meet that of `g`, which is a first selection and not an exact test.
// Null throws and an empty geometry finds nothing.
std::vector<std::size_t> STRtree::query(const GeometryView& g) const {
    std::vector<std::size_t> out;
    auto cb = [](void* item, void* userdata) {
        static_cast<std::vector<std::size_t>*>(userdata)->push_back(*static_cast<std::size_t*>(item));
    };
    need(g, "STRtree query");
    if (g.is_empty()) return out;
    GEOSSTRtree_query_r(ctx(), tree_, g.get(), cb, &out);
    // The engine reports hits in tree order. Ascending order makes results repeatable, and
    // nearest() depends on it to stop early.
    std::sort(out.begin(), out.end());
    return out;
}

// A box without width or height would make a degenerate polygon, so a point or a line with the
// same envelope is used. Left and right 2, top 0 and bottom 5 become the line (2,0), (2,5).
std::vector<std::size_t> STRtree::query(const Box& b) const {
    if (b.left == b.right && b.top == b.bottom) return query(Geometry::point(b.left, b.top));
    if (b.left == b.right || b.top == b.bottom)
        return query(Geometry::line_string({{b.left, b.top}, {b.right, b.bottom}}));
    return query(Geometry::box(b.left, b.top, b.right, b.bottom));
}

// Reads as `g` predicate item, so Within finds items that `g` lies within. Each predicate listed
// requires the envelopes to meet, so the first selection loses no hit, and the exact test follows.
// Overlaps and CoveredBy run unprepared, CoveredBy by asking whether the item covers `g`. The
// order stays ascending.
std::vector<std::size_t> STRtree::query(const GeometryView& g, Predicate predicate) const {
    std::vector<std::size_t> candidates = query(g);
    if (candidates.empty()) return candidates;
    PreparedGeometry prepared = PreparedGeometry::borrowing(g);
    std::vector<std::size_t> out;
    for (std::size_t i : candidates) {
        const GeometryView& item = items_[i];
        bool hit = false;
        switch (predicate) {
            case Predicate::Intersects: hit = prepared.intersects(item); break;
            case Predicate::Within: hit = prepared.within(item); break;
            case Predicate::Contains: hit = prepared.contains(item); break;
            case Predicate::Overlaps: hit = g.overlaps(item); break;
            case Predicate::Crosses: hit = prepared.crosses(item); break;
            case Predicate::Touches: hit = prepared.touches(item); break;
            case Predicate::Covers: hit = prepared.covers(item); break;
            case Predicate::CoveredBy: hit = item.covers(g); break;
            case Predicate::ContainsProperly: hit = prepared.contains_properly(item); break;
        }
        if (hit) out.push_back(i);
    }
    return out;
}

std::vector<std::size_t> STRtree::query_dwithin(const GeometryView& g, double distance) const {
    need(g, "STRtree query");
    if (g.is_empty()) return {};
    std::vector<std::size_t> out;
    // The grown box is only a coarse filter. Around the point (5,5) with distance 2 it spans 3 to
    // 7, so a point at (6.9, 6.9) gets this far, but it is about 2.69 away and is dropped by the
    // exact test.
    for (std::size_t i : query(grown_by(g.bounds(), distance)))
        if (items_[i].distance_within(g, distance)) out.push_back(i);
    return out;
}

// The engine finds one nearest item and a second pass settles ties. Null throws; an empty `g` or
// an empty list gives no answer.
std::optional<std::size_t> STRtree::nearest(const GeometryView& g) const {
    need(g, "STRtree nearest");
    if (items_.empty() || g.is_empty()) return std::nullopt;
    struct Ctx {
        const STRtree* self;
    } c{this};
    auto dist = [](const void* item1, const void* item2, double* distance, void* userdata) -> int {
        // item1/item2 are either the query geometry or one of our ids.
        auto* cx = static_cast<Ctx*>(userdata);
        auto resolve = [&](const void* item) -> const GEOSGeometry* {
            const auto* ids = cx->self->ids_.data();
            const auto* p = static_cast<const std::size_t*>(item);
            // Pointers into ids_ are recognised by their address and lead to an item; anything
            // else is the query geometry itself.
            if (p >= ids && p < ids + cx->self->ids_.size()) return cx->self->items_[*p].get();
            return static_cast<const GEOSGeometry*>(item);
        };
        return GEOSDistance_r(ctx(), resolve(item1), resolve(item2), distance);
    };
    // `g` is passed twice, as the item handed to `dist` and as the geometry whose envelope guides
    // the search.
    const void* found = GEOSSTRtree_nearest_generic_r(ctx(), tree_, g.get(), g.get(), dist, &c);
    if (!found) return std::nullopt;
    std::size_t best = *static_cast<const std::size_t*>(found);
    double d = items_[best].distance(g);
    // Ties go to the lowest index so the answer never depends on the tree layout.
    for (std::size_t i : query(grown_by(g.bounds(), d))) {
        // Candidates ascend, so the first that is no farther than `d` is the lowest tied index. If
        // 2 and 5 are equally near and the tree returned 5, index 2 is met first and returned; on
        // reaching `best` there is no lower one left.
        if (i >= best) break;
        if (items_[i].distance(g) <= d) return i;
    }
    return best;
}

}  // namespace korvanell::geos
