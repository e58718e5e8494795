#pragma once

// The fill routing engine and the tatami fill. Rows and the outline pieces
// between row ends form a multigraph whose every node has even degree; a walk
// through it that prefers rows gives back-and-forth row order, and the moves
// between rows are then sewn along a second graph that follows the outline or
// runs inside the shape beneath rows still to be sewn. Lengths px, angles radians.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/graph/graph.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/fill_common.h"
#include "lib/stitches/flat_lines.h"
#include "lib/utils/clamp_path.h"
#include "lib/workers.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// Graph nodes are exact coordinate pairs.
using FillNode = std::pair<double, double>;

inline Point to_point(const FillNode& n) { return {n.first, n.second}; }
inline FillNode to_node(Point p) { return {p.x, p.y}; }

struct FillNodeData {
    std::optional<int> outline;        // index of the nearest outline
    std::optional<double> projection;  // distance along that outline
};

// A travel edge recorded on a row it passes beneath: its id in the travel graph that was built
// with the row. A row has some hundred thousand of these under a large fill, so they hold the
// id alone instead of the edge's two nodes, which would have to be looked up again to find it.
struct TravelEdgeRef {
    std::uint32_t edge = 0;
};

struct FillEdgeData {
    std::vector<Point> geometry;                 // rows: the row as a line
    std::vector<TravelEdgeRef> underpath_edges;  // rows: travel edges beneath them (kind Travel)
    int outline = -1;                            // ring pieces: outline index
    int index = -1;                              // ring pieces: position in the ring
    std::optional<double> weight;                // absent counts 1 in shortest paths
};

// What an edge of the fill or travel graph, or a step of a stitch path, is:
// a row, a piece of outline (with its second copy "extra" on every other
// piece), the straight lead-in from start to end node, a travel line beneath
// the rows, or a jump between two pieces of path.
enum class EdgeKind : std::uint8_t { Segment, Outline, Extra, Initial, Travel, Collapsed };

// The key of an edge: its kind, and whether it is the edge itself, the n-th
// copy added between the same two nodes to even out the degrees, or step n of
// a lead-in route across the graph.
struct EdgeKey {
    enum class Role : std::uint8_t { Original, Copy, LeadIn };

    EdgeKind kind = EdgeKind::Segment;
    Role role = Role::Original;
    int index = 0;  // copies and lead-in steps only

    constexpr EdgeKey() = default;
    constexpr EdgeKey(EdgeKind k) : kind(k) {}  // the original edge of that kind
    static constexpr EdgeKey copy(EdgeKind k, int n) { return EdgeKey(k, Role::Copy, n); }
    static constexpr EdgeKey lead_in(EdgeKind k, int step) { return EdgeKey(k, Role::LeadIn, step); }

    friend constexpr bool operator==(const EdgeKey&, const EdgeKey&) = default;
    friend constexpr auto operator<=>(const EdgeKey&, const EdgeKey&) = default;
    // "segment", "outline-2" (a copy), "segment-start0" (a lead-in step).
    std::string to_string() const;

private:
    constexpr EdgeKey(EdgeKind k, Role r, int n) : kind(k), role(r), index(n) {}
};

// Both the fill graph and the travel graph: undirected multigraphs keyed by kind.
using FillGraph = graph::Graph<FillNode, FillEdgeData, FillNodeData, EdgeKey>;

// One step of a stitch path.
struct PathEdge {
    std::pair<FillNode, FillNode> nodes;
    EdgeKey key;

    PathEdge() = default;
    PathEdge(FillNode a, FillNode b, EdgeKey k) : nodes(a, b), key(k) {}

    const FillNode& operator[](std::size_t i) const { return i == 0 ? nodes.first : nodes.second; }
    bool is_outline() const {
        return key.kind == EdgeKind::Outline || key.kind == EdgeKind::Extra || key.kind == EdgeKind::Initial;
    }
    bool is_segment() const { return key.kind == EdgeKind::Segment; }
    bool is_original_segment() const { return key == EdgeKey(EdgeKind::Segment); }
    // Same two nodes in either order and the same key.
    bool operator==(const PathEdge& o) const;
    std::string to_string() const;
};
using StitchPath = std::vector<PathEdge>;

// The boundary rings of a shape as lines (exterior first, then holes, per
// polygon), with what the nearest-outline lookups need. Built once per shape.
class ShapeOutlines {
public:
    explicit ShapeOutlines(const geos::GeometryView& shape);

    std::size_t size() const { return rings_.size(); }
    const std::vector<Point>& ring(std::size_t i) const { return rings_[i].pts; }
    double ring_length(std::size_t i) const { return rings_[i].cumulative.back(); }
    // Index of the nearest outline (the lowest on a tie), or -1 without outlines.
    int which_outline(Point p) const;
    // Distance along outline `i` of the point on it nearest `p`.
    double project(Point p, int i) const;
    Point interpolate(int i, double distance) const;

private:
    // The boxes of runs of consecutive segments, level by level: a box of
    // level 0 holds kFanout segments, one of level k + 1 holds kFanout boxes of
    // level k. Outlines are smooth curves, so these boxes are tight and a
    // nearest-segment search opens only a few of them.
    struct Ring {
        std::vector<Point> pts;
        std::vector<double> cumulative;
        Box bounds;
        std::vector<std::vector<Box>> levels;
        double slack = 0;           // covers rounding between a box's distance and a segment's
        bool within_reach = false;  // every coordinate's square is finite, and their sums
    };
    static constexpr std::size_t kFanout = 8;
    static void build_levels(Ring& r);
    // Calls `visit(j)` for every segment j of the ring that may lie within
    // `bound` of p; `bound` may shrink during the walk.
    template <class Visit>
    static void search(const Ring& r, Point p, const double& bound, Visit&& visit);
    template <class Visit>
    static void search_box(const Ring& r, std::size_t level, std::size_t box, Point p, const double& bound,
                           Visit& visit);

    std::vector<Ring> rings_;
};

int which_outline(const geos::GeometryView& shape, Point p);
double project(const geos::GeometryView& shape, Point p, int outline_index);
// The nearest node (the earliest on a tie).
FillNode nearest_node(const std::vector<FillNode>& nodes, Point p);

FillGraph build_fill_stitch_graph(const geos::GeometryView& shape, const std::vector<std::vector<Point>>& segments,
                                  std::optional<Point> starting_point = std::nullopt,
                                  std::optional<Point> ending_point = std::nullopt);
// The same, with the shape's outlines built already.
FillGraph build_fill_stitch_graph(const ShapeOutlines& outlines, const std::vector<std::vector<Point>>& segments,
                                  std::optional<Point> starting_point, std::optional<Point> ending_point);
// Adds copies of edges until every node has even degree. A graph that falls
// apart into pieces is made even piece by piece; the path finder joins them.
void graph_make_valid(FillGraph& graph);
// What the travel graph takes from the shape alone, before any fill graph
// exists: the three gratings whose ends become outline nodes and, with
// underpath, the pieces they cut each other into with each piece's distance
// from the (simplified) outline. The pieces are the engine's own lines, which
// may move to another thread with the whole.
struct TravelLines {
    bool gratings_cut = false;  // underpath was asked for, so the gratings were cut
    bool underpath = false;     // both diagonal gratings met the shape: travel runs beneath rows
    Rows diag1, diag2, third;
    FlatLines lines;                       // the points of each piece of the cut gratings
    std::vector<double> outline_distance;  // per line
};
// `prepared`, when given, is `shape` prepared once for its gratings. The work is shared
// among `workers` threads (0: as many as the machine has, up to 8); the lines do not depend
// on how many. `shape_valid`, when given, is whether `shape` is valid.
TravelLines travel_lines(const geos::GeometryView& shape, double angle, bool underpath,
                         const geos::PreparedGeometry* prepared = nullptr, std::size_t workers = 0,
                         std::optional<bool> shape_valid = std::nullopt);
// Records on every row of the fill graph the travel edges that pass beneath it.
FillGraph build_travel_graph(FillGraph& fill_graph, const geos::GeometryView& shape, double angle, bool underpath,
                             const geos::PreparedGeometry* prepared = nullptr);
FillGraph build_travel_graph(FillGraph& fill_graph, const geos::GeometryView& shape, const TravelLines& lines);
FillGraph build_travel_graph(FillGraph& fill_graph, const ShapeOutlines& outlines, const TravelLines& lines);
StitchPath find_stitch_path(const FillGraph& fill_graph, const FillGraph& travel_graph,
                            std::optional<Point> starting_point, std::optional<Point> ending_point = std::nullopt,
                            bool underpath = true);
StitchPath collapse_sequential_outline_edges(const StitchPath& path, const FillGraph& fill_graph);

// Keeps travel routes inside the shape; built once per fill and shared by all
// its travel steps. It borrows the shape, which must outlive it. What the full
// clamp needs of the shape is built with the first route that a convex shape
// does not settle by itself.
class TravelClamp {
public:
    // Clamps of equal copies of one shape, one for each thread, build what their full clamps
    // need of it once between them: the first that needs it builds it, and all read it.
    class Sharing {
    private:
        friend class TravelClamp;
        const ClampOutline& outline(const geos::GeometryView& shape);

        std::once_flag once_;
        std::optional<ClampOutline> outline_;
    };

    explicit TravelClamp(const geos::GeometryView& shape, Sharing* sharing = nullptr);
    std::vector<Point> clamp(const std::vector<Point>& route) const;
    geos::GeometryView shape() const;

private:
    // Whether the route stays so near a convex shape that the full clamp would keep it.
    bool near_convex(const std::vector<Point>& route) const;

    geos::PreparedGeometry covering_;
    Sharing* sharing_;
    mutable std::optional<PolygonClamp> full_;
    // The corners, counter-clockwise, of a shape that is one convex polygon without holes
    // (else none), and a disc inside it that settles most points at once.
    std::vector<Point> convex_;
    Point disc_centre_;
    double disc_radius_squared_ = -1;
};

std::vector<Stitch> travel(const TravelClamp& shape, FillGraph& travel_graph, const PathEdge& edge,
                           const std::vector<double>& running_stitch_length, double running_stitch_tolerance,
                           bool skip_last, bool underpath, bool clamp = true);
std::vector<Stitch> travel(const geos::GeometryView& shape, FillGraph& travel_graph, const PathEdge& edge,
                           const std::vector<double>& running_stitch_length, double running_stitch_tolerance,
                           bool skip_last, bool underpath, bool clamp = true);

// An even running stitch around the shape's exterior.
std::vector<Point> fallback(const geos::GeometryView& shape, double running_stitch_length,
                            double running_stitch_tolerance);

// Removes the travel edges recorded beneath the row between a and b from the travel graph built
// with the fill graph (or a copy of it).
void remove_underpath_edges(const FillGraph& fill_graph, FillGraph& travel_graph, const FillNode& a, const FillNode& b);

struct TatamiFillParams : FillCommon {
    std::optional<double> end_row_spacing;
    std::optional<Point> starting_point;
    std::optional<Point> ending_point;
    int gap_fill_rows = 0;
    std::pair<double, double> pull_compensation_px{0, 0};
    std::pair<double, double> pull_compensation_percent{0, 0};
};

// The routed fill of one polygon. When no rows or no graph can be built the
// result is the fallback running stitch around the exterior (untagged stitches).
// `shape_valid`, when given, is whether `shape` is valid.
std::vector<Stitch> tatami_fill(const geos::GeometryView& shape, const TatamiFillParams& params,
                                std::optional<bool> shape_valid = std::nullopt);

// The share of a tatami fill that does not depend on where it starts and ends:
// the pull-compensated shape, its rows and its travel lines. It keeps its own
// copy of the shape and nothing it holds is shared, so a fill can prepare it
// on another thread while the stitching before it (its underlay) is worked out.
// `stitches` then gives exactly what `tatami_fill` gives for the same
// parameters with those end points; a failure of the preparation shows there,
// at the step where the fill itself would have met it.
class TatamiPreparation {
public:
    // `shape_valid`, when given, is whether `shape` is valid.
    TatamiPreparation(geos::Geometry shape, const TatamiFillParams& params,
                      std::optional<bool> shape_valid = std::nullopt);
    std::vector<Stitch> stitches(std::optional<Point> starting_point, std::optional<Point> ending_point) const;

private:
    TatamiFillParams params_;
    geos::Geometry shape_;  // the fill's shape, after pull compensation
    bool empty_ = false;    // the input had nothing to fill
    Rows rows_;
    // Built once for the fill graph and the travel graph alike.
    std::optional<ShapeOutlines> outlines_;
    TravelLines travel_;
    std::exception_ptr travel_failure_;
};

// Whether the work on a shape is worth a worker's waking up: not for a shape of a few dozen
// rows across its diagonal, which is done before a worker would be.
bool worth_a_worker(const geos::GeometryView& shape, double row_spacing);

// The point of `shape`'s outline nearest `point`, as the fill graph takes it for an end point:
// a tatami fill led there ends on it unless its rows or graph fail. Nothing without outlines.
std::optional<Point> tatami_end_on_outline(const geos::GeometryView& shape, Point point);

// Prepares a tatami fill of `shape` beside the caller, on a worker thread that is free
// (see Beside), with the caller's stop flag. A small shape, whose preparation costs less
// than handing it over, and every shape while debug output is on (so that the log keeps the
// order of a fill worked out in one piece) are prepared at `get`.
Beside<TatamiPreparation> prepare_tatami_fill(const geos::GeometryView& shape, const TatamiFillParams& params,
                                              std::optional<bool> shape_valid = std::nullopt);

geos::Geometry adjust_shape_for_pull_compensation(const geos::GeometryView& shape, double angle, double row_spacing,
                                                  std::pair<double, double> pull_compensation_px,
                                                  std::pair<double, double> pull_compensation_percent);

// Extra rows where the path leaves a section of back-and-forth rows.
StitchPath fill_gaps(const StitchPath& path, int num_rows);

// The route of every travel step of the path (empty for rows), through the travel graph as it
// stands at that step: each sewn row closes the travel lines beneath it. Straight across a
// travel whose ends the graph does not join.
std::vector<std::vector<Point>> travel_routes(const StitchPath& path, const FillGraph& travel_graph,
                                              const FillGraph& fill_graph);

// The stitch points of a travel along its route: smoothed where it runs beneath the rows, kept
// inside the shape, and sewn as an even running stitch; none when nothing of the route is left.
std::optional<std::vector<Point>> travel_points(const TravelClamp& shape, std::vector<Point> route,
                                                const std::vector<double>& running_stitch_length,
                                                double running_stitch_tolerance, bool underpath, bool clamp = true);

// The travel_points of every travel step of the path, in path order (rows left out), each
// routed as travel_routes routes it. They are made on the workers when there are travels
// enough to pay for the clamp that each worker prepares.
std::vector<std::optional<std::vector<Point>>> path_travel_points(const TravelClamp& shape, const StitchPath& path,
                                                                  const FillGraph& travel_graph,
                                                                  const FillGraph& fill_graph,
                                                                  double running_stitch_length,
                                                                  double running_stitch_tolerance, bool underpath);

// The path as stitches: rows sewn, and travels routed through the travel graph as it stands
// at their step (each sewn row closes the travel lines beneath it).
std::vector<Stitch> path_to_stitches(const TravelClamp& shape, const StitchPath& path, const FillGraph& travel_graph,
                                     const FillGraph& fill_graph, const TatamiFillParams& params);

namespace detail {
// Whether two polylines cross: their interiors meet, and only in points.
bool lines_cross(const std::vector<Point>& a, const std::vector<Point>& b);
// The same test against b's segments first .. last-1 alone: true when a shares a stretch of
// line with one of them; otherwise sets `interior_meet` when they meet inside both lines.
bool segments_cross(std::span<const Point> a, std::span<const Point> b, std::size_t first, std::size_t last,
                    bool& interior_meet);
}  // namespace detail

}  // namespace korvanell
