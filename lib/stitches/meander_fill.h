#pragma once

// Meander fill: one winding line over a shape that follows a repeated tile pattern.
// The tile's lines inside the shape form a graph; the line starts as the shortest way
// through it from a start node to an end node and then, in seeded random order, replaces
// its edges (and pairs of edges) by short detours through nodes it has not visited, until
// no detour is left. The result is smoothed, optionally zig-zagged and clipped to the
// shape, and sewn as a running stitch. Lengths px, angles radians.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitches/fill_common.h"
#include "lib/tiles.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// The shape gives no usable tile graph; the text is for the user (the element stops the
// run with it).
class MeanderGraphError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the fill element hands over of its parameters. Of the shared fields the meander
// reads the running stitch and the seed alone.
struct MeanderFillParams : FillCommon {
    std::string meander_pattern;  // tile id
    std::pair<double, double> meander_scale{1, 1};
    double meander_angle = 0;
    double smoothness = 0;
    double zigzag_spacing = 0;  // 0: no zig-zag
    double zigzag_width = 0;
    bool clip = false;
    std::vector<int> bean_stitch_repeats{0};
    long long repeats = 1;
};

using MeanderNode = TileGraph::node_type;
using MeanderEdge = std::pair<MeanderNode, MeanderNode>;

// The stitch points of one fill shape. `shape` is the shape after the element's
// expansion, `unexpanded_shape` the one the stitches are clipped to; `shape_index` joins
// the seed so that every shape of an element meanders its own way. No tile at all (a program
// away from its installation folder) throws UserError, naming the folder; a graph without nodes, or a pattern scaled so
// small that the shape would need more copies of it than can be held, throws MeanderGraphError.
std::vector<Point> meander_fill(const MeanderFillParams& params, const geos::GeometryView& shape,
                                const geos::GeometryView& unexpanded_shape, std::size_t shape_index,
                                std::optional<Point> starting_point, std::optional<Point> ending_point);
// The same over a given list of tiles.
std::vector<Point> meander_fill(const std::vector<Tile>& tiles, const MeanderFillParams& params,
                                const geos::GeometryView& shape, const geos::GeometryView& unexpanded_shape,
                                std::size_t shape_index, std::optional<Point> starting_point,
                                std::optional<Point> ending_point);

// The tile whose id is `id`; the last tile when none has it; null without tiles.
const Tile* get_tile(const std::vector<Tile>& tiles, const std::string& id);

// Joins the graph's connected components with the cheapest set of connecting edges, each
// between the closest nodes of two components. Returns the added edges.
std::vector<MeanderEdge> ensure_connected(TileGraph& graph);

// The graph nodes nearest the starting and ending points; by default the shape's first
// exterior point and the exterior point halfway round from it. The two differ whenever
// the graph has two nodes or more.
std::pair<MeanderNode, MeanderNode> find_starting_and_ending_nodes(const TileGraph& graph,
                                                                   const geos::GeometryView& shape,
                                                                   std::optional<Point> starting_point,
                                                                   std::optional<Point> ending_point);

// The meander path from start to end as edges, each edge's second node being the next
// one's first. `random` gives uniform numbers in [0, 1]. The graph is consumed: the path's
// edges are taken out of it, so what is left is the graph the path did not use.
std::vector<MeanderEdge> generate_meander_path(TileGraph& graph, const MeanderNode& start, const MeanderNode& end,
                                               const std::function<double()>& random);

// The first node of every edge, then the last edge's second node.
std::vector<Point> path_to_points(const std::vector<MeanderEdge>& path);

// Smoothing, zig-zag, clipping, running stitch, bean stitch and repeats.
std::vector<Point> post_process(const std::vector<Point>& points, const geos::GeometryView& unexpanded_shape,
                                const MeanderFillParams& params);

// The meander's own zig-zag: every stitch but the last moves by half the width to the
// left (even positions) or right (odd positions) of its step to the next stitch.
std::vector<Point> zigzag_stitch(const std::vector<Point>& stitches, double zigzag_spacing, double zigzag_width);

// More tile lines than this over one shape are refused: the graph and its search would
// not fit in memory or finish while the user waits.
inline constexpr double MAX_MEANDER_TILE_LINES = 400000;

}  // namespace korvanell
