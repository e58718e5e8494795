#pragma once

// Redwork: every line of a drawing sewn exactly twice, first as an underpath and then the
// opposite way as the visible top pass, with no jump inside a connected part. Lines that
// nearly touch are joined, all lines are cut where they cross, every line becomes two
// opposite directed edges, and an Eulerian circuit runs through each connected part.

#include <optional>
#include <utility>
#include <vector>

#include "lib/graph/graph.h"
#include "lib/utils/geometry.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// The lines of one colour: `lines` (the strokes' subpaths) with a connector between every
// two that come closer than `merge_distance` without touching, merged where they join end
// to end and cut at every crossing (on a grid of 0.001).
std::vector<Geometry> redwork_lines(const std::vector<Geometry>& lines, double merge_distance);

// Lets the route begin at `start`: the first line within 2 user units of it is moved to the
// front, reversed or cut so that it begins at the point nearest to `start`. Unchanged when no
// line is that close.
void move_redwork_start(std::vector<Geometry>& lines, Point start);

// The coordinates of one pass over a line.
using RedworkLine = std::vector<Point>;
using RedworkNode = std::pair<double, double>;

struct RedworkEdge {
    RedworkLine path;
};

// Every line both ways, parallel lines kept apart by their keys.
using RedworkGraph = graph::Graph<RedworkNode, RedworkEdge>;

RedworkGraph build_redwork_graph(const std::vector<Geometry>& lines);

// One Eulerian circuit per connected part, as the passes in sewing order: first the part
// that holds the first line's start (beginning there), then the others as they are found.
std::vector<std::vector<RedworkLine>> redwork_circuits(const RedworkGraph& graph, const std::vector<Geometry>& lines);

// A path to write: its passes' points, whether it is a top pass, its running number and the
// circuit it belongs to.
struct RedworkPath {
    RedworkLine points;
    bool top = false;
    std::size_t number = 0;
    std::size_t circuit = 0;
};

struct RedworkPaths {
    std::vector<RedworkPath> paths;
    // The running number when each circuit began.
    std::vector<std::size_t> circuit_numbers;
};

// The circuits as paths: passes shorter than `minimum_length` are left out, the first pass
// over a line is an underpath and the return pass the top; with `combine` consecutive
// passes of the same kind form one path, with `combine_all` each circuit is one path.
RedworkPaths redwork_paths(const std::vector<std::vector<RedworkLine>>& circuits, double minimum_length, bool combine,
                           bool combine_all);

}  // namespace korvanell
