#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/utils/box_tree.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// What the clamp's inside test (against the shape enlarged by 1e-9 px) makes of a route.
enum class Reach { Within, Leaves, Unsure };

// The border edges of a valid polygon or multipolygon in a box tree, for inside tests in
// plain floating point that settle what the engine's test against the enlarged shape would
// say. A route no farther than a fraction of the enlargement from the shape lies inside the
// enlarged shape, and one with a point outside by more than the enlargement does not; only
// routes that come near the enlarged border are left to the engine. Travel routes start and
// end on the outline and run along it, so points on the border, or a rounding off it, are
// part of what this proves. Any number of threads may ask one index at once.
class OutlineIndex {
public:
    // Proves nothing (every answer Unsure) for an invalid or empty shape, or one whose
    // coordinates are so large that rounding comes near the enlargement.
    explicit OutlineIndex(const geos::GeometryView& shape);
    bool usable() const { return !edges_.empty(); }
    // A single point is tested as a point; a route of one point repeated is Unsure, as the
    // engine reads it as a degenerate line.
    Reach reach(std::span<const Point> route) const;
    // Whether the segment keeps clear of every border edge, so that it cannot meet the border.
    bool clear(Point a, Point b) const;
    // The points where the engine's intersection of segment a-b with the border puts them, in
    // place of what `at` held (in no order, some repeated); false where floating point cannot
    // tell them.
    bool border_meetings(Point a, Point b, std::vector<Point>& at) const;
    // The border arc that the clamp takes from `exit` to `entry`: along the first ring of `holes`
    // (ring numbers: each part's exterior, then its holes) that comes near `exit`, else along
    // the exterior of the part nearest to it; the shortest of the ring's arcs outside the small
    // squares about the two points, turned to end at `entry`. The engine cuts the ring by the
    // squares; this finds its cuts in floating point and is Unsure wherever that could differ.
    enum class Detour { Unsure, None, Arc };
    Detour detour(Point exit, Point entry, std::span<const std::uint32_t> holes, std::vector<Point>& arc) const;
    // Whether the engine's enlarged shape is what the proofs assume: as many rings as the
    // shape, every corner about the enlargement away from its border. The engine may drop a
    // hole from it, or round it to a coarse grid when its first attempt fails.
    bool borders(const geos::GeometryView& enlarged) const;

private:
    struct Edge {
        Point a, b;
    };
    struct Node;
    // The ring's pieces between the points where the squares' sides cut it; false where unsure.
    bool cut_ring(std::uint32_t ring, const std::array<Point, 4> squares[2], std::vector<Node>& nodes) const;
    // The spans of [0, 1] along a..b that come within reach of a border edge, merged and
    // sorted; false when the segment is out of bounds.
    bool near_spans(Point a, Point b, std::vector<std::pair<double, double>>& spans,
                    std::vector<std::uint32_t>& near) const;
    Reach segment(Point a, Point b, std::vector<std::pair<double, double>>& spans,
                  std::vector<std::uint32_t>& near) const;
    // Inside (1), outside (0) or too close to an edge to tell (-1).
    int locate(Point p) const;
    template <class Visit>
    void visit(const Box& box, std::vector<std::uint32_t>& found, Visit&& visit) const;
    void build_bands();
    std::size_t band_of(double y) const;
    // `visit` for a small box, through the grid where it has one; edges in no set order.
    template <class Visit>
    void visit_small(const Box& box, std::vector<std::uint32_t>& found, Visit&& visit) const;
    void build_grid();
    std::size_t grid_column(double x) const;
    std::size_t grid_row(double y) const;

    std::vector<Edge> edges_;
    std::vector<Box> boxes_;
    // Each edge's ring and its place there: edge i runs from ring_points_[edge_ring_[i]][edge_at_[i]] to the next.
    std::vector<std::uint32_t> edge_ring_, edge_at_;
    std::vector<std::vector<Point>> ring_points_;  // closed, repeated points left out
    std::vector<Box> ring_boxes_;
    std::vector<std::uint32_t> ring_parts_, part_exteriors_;  // each ring's part, each part's exterior ring
    BoxTree tree_;
    // The inside test's ray crosses the whole outline, which opens most of the tree's nodes
    // along it; the edges sorted into bands of y instead give it just those of its band, the
    // farthest reaching to the right first, so that it stops at the first one behind it.
    struct BandEdge {
        Edge edge;
        double right;
    };
    std::vector<BandEdge> band_edges_;
    std::vector<std::uint32_t> band_first_;  // band n holds band_edges_[band_first_[n] .. band_first_[n + 1])
    double band_bottom_ = 0, band_top_ = 0, band_scale_ = 0;
    double right_ = 0;  // of the whole outline, where the inside test's ray ends
    // The routes' segments are short and run along the border, where the tree's nodes overlap
    // and a search opens several of each level: a grid whose cells list the edges whose boxes
    // meet them gives the few edges near such a segment at once.
    Box grid_;
    double grid_cell_ = 0;
    std::size_t grid_columns_ = 0, grid_rows_ = 0;
    std::vector<std::uint32_t> grid_first_;  // cell n lists grid_edges_[grid_first_[n] .. grid_first_[n + 1])
    std::vector<std::uint32_t> grid_edges_;
    std::size_t rings_ = 0;
};

// What every clamp of a polygon builds of it alike, whichever thread it serves: the outline
// index, and the enlarged shape with whether the index's proofs hold for it. Built once, it
// serves clamps of equal copies of the polygon on any number of threads at once; each of them
// prepares a copy of the enlarged shape of its own (the engine's geometries are not shared
// between threads). It keeps what it needs of the polygon, which may go once it is built.
class ClampOutline {
public:
    explicit ClampOutline(const geos::GeometryView& polygon);
    ClampOutline(const ClampOutline&) = delete;
    ClampOutline& operator=(const ClampOutline&) = delete;

private:
    friend class PolygonClamp;
    // A copy of the enlarged shape on a factory of its own, or none where the engine could not build it.
    geos::Geometry enlarged_copy() const;

    std::shared_ptr<const OutlineIndex> outline_;  // none where its proofs do not hold
    geos::Geometry enlarged_;
    mutable std::mutex copying_;
};

// Keeps a point path inside a polygon: every stretch where the path leaves the
// shape is replaced by the shorter way along the border ring it crossed (a hole
// when the path went into one, else the exterior). With `max_stitch_length` > 0
// the kept pieces are densified to at most that segment length. With
// `check_distance`, gaps between consecutive inside pieces (the path touched
// the border) wider than 0.01 px are bridged along the border as well.
// A path that never leaves the shape, or one the geometry engine cannot split,
// comes back unchanged. A path wholly outside becomes the border arc between
// the points nearest its ends, running from its first end towards its last.
std::vector<Point> clamp_path_to_polygon(const std::vector<Point>& path, const geos::GeometryView& polygon,
                                         double max_stitch_length = 0, bool check_distance = true);

// The same for many paths into one polygon: what every clamp needs of the
// shape (its slightly enlarged copy prepared for inside tests, its boundary
// prepared for crossing tests, its parts and usable holes) is built once here
// rather than per path. It borrows the polygon, which must outlive it; like a
// prepared geometry, one object serves one thread at a time, and while a
// PolygonClampSharing lives, only the thread that built it.
class PolygonClamp {
public:
    explicit PolygonClamp(const geos::GeometryView& polygon);
    // With the outline index of `polygon` built by the caller, or none: every inside test then goes to the engine.
    PolygonClamp(const geos::GeometryView& polygon, std::shared_ptr<const OutlineIndex> outline);
    // With what `shared`, built of an equal polygon, holds in place of building it again.
    PolygonClamp(const geos::GeometryView& polygon, const ClampOutline& shared);
    PolygonClamp(const PolygonClamp&) = delete;
    PolygonClamp& operator=(const PolygonClamp&) = delete;

    std::vector<Point> clamp(const std::vector<Point>& path, double max_stitch_length = 0,
                             bool check_distance = true) const;
    // Whether `clamp` hands this line's path back unchanged because it lies
    // inside the enlarged shape (false when the shape could not be prepared).
    // The enlarged shape keeps a path that runs along the border clear of its
    // own border, so this stays a quick indexed test where one against the
    // shape itself needs a full comparison of the two geometries.
    bool keeps(const geos::GeometryView& line) const;
    // What the outline index proves of the route (Unsure without one, or when the engine's
    // enlarged shape is not the one the index assumes).
    Reach reach(std::span<const Point> route) const { return outline_ ? outline_->reach(route) : Reach::Unsure; }
    // The same test, telling a line that leaves the enlarged shape (false) from
    // one the engine could not decide or a shape that could not be prepared
    // (nothing); after a false, `clamp_leaving` spares `clamp` its first test.
    std::optional<bool> kept(const geos::GeometryView& line) const;
    // `clamp` for a path whose line `kept` has just found leaving the enlarged shape.
    std::vector<Point> clamp_leaving(const std::vector<Point>& path, double max_stitch_length = 0,
                                     bool check_distance = true) const;

private:
    // The parts and the holes that may serve as borders; false for a polygon without parts.
    bool take_parts(const geos::GeometryView& polygon);
    // Its boundary, prepared for crossing tests.
    void prepare_boundary(const geos::GeometryView& polygon);
    std::vector<Point> clamp_split(const std::vector<Point>& path, double max_stitch_length, bool check_distance,
                                   bool leaves) const;

    std::shared_ptr<const OutlineIndex> outline_;
    std::vector<geos::GeometryView> parts_;
    std::vector<geos::GeometryView> holes_;  // holes that may serve as borders, in order
    std::vector<std::uint32_t> hole_rings_;  // their rings' numbers in the outline index
    // Absent when the geometry engine could not build them: paths then come back unchanged.
    // The enlarged shape may be shared with other clamps (see PolygonClampSharing).
    std::shared_ptr<const geos::PreparedGeometry> inside_;
    geos::Geometry boundary_;
    std::optional<geos::PreparedGeometry> crossing_;
};

// While one of these lives on a thread, clamps built there for polygons equal
// to the bit share one enlarged shape and its inside index: the enlargement is
// the costliest part of a clamp, and a fill clamps the same outline once per
// underlay and once more for its top stitching. What is shared goes when the
// last of these on the thread ends; they nest.
class PolygonClampSharing {
public:
    PolygonClampSharing();
    ~PolygonClampSharing();
    PolygonClampSharing(const PolygonClampSharing&) = delete;
    PolygonClampSharing& operator=(const PolygonClampSharing&) = delete;
};

}  // namespace korvanell
