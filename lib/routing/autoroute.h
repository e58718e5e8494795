#pragma once

// What the automatic routing engines share. An engine cuts its elements into pieces and
// builds a routing graph whose edges are the pieces; the functions here join the graph's
// parts with jumps, choose where the route starts and ends, find one walk that sews every
// piece, and afterwards take the routed elements out of the document and put the new ones
// in their place.
//
// Plain functions without state: they run in the calling thread (the command's, or a
// live preview's worker, whose cancel request ends them at the next check_stop_flag).

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/document.h"
#include "host/transform.h"
#include "lib/graph/graph.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

class EmbroideryElement;

// A node of the routing graph: its point's coordinates. Two pieces whose ends have exactly
// the same coordinates share a node, and nothing else joins them; -0.0 counts as 0.0.
using RouteNode = std::pair<double, double>;

RouteNode route_node(Point p);

// The piece an edge stands for, when an engine keeps one (the satin engine's segments).
// Engines derive their piece types from it.
class RoutingSegment {
public:
    virtual ~RoutingSegment() = default;
};

struct RouteNodeData {
    Point point;
    // The element of the piece that added the node last (the satin engine's use).
    const EmbroideryElement* element = nullptr;
};

struct RouteEdgeData {
    // The element the piece comes from; null on a jump that is no piece.
    const EmbroideryElement* element = nullptr;
    std::shared_ptr<RoutingSegment> segment;
    bool jump = false;
};

// At most one edge between two nodes; directed when the order of the elements is kept
// (every piece then exists in both directions, the jumps between elements forward only).
using RoutingGraph = graph::Graph<RouteNode, RouteEdgeData, RouteNodeData>;

RoutingGraph make_routing_graph(bool preserve_order);

// Adds the node with its point (data of an existing node stays).
void add_route_node(RoutingGraph& graph, const RouteNode& node, Point point);

// The data of the edge from `a` to `b`, or (in a directed graph) from `b` to `a`; null when
// neither exists.
const RouteEdgeData* find_route_edge(const RoutingGraph& graph, const RouteNode& a, const RouteNode& b);

// Marks the edge from `a` to `b` as a jump, adding it when there is none: a jump between
// two nodes that a piece already joins leaves it a piece.
void add_jump_edge(RoutingGraph& graph, const RouteNode& a, const RouteNode& b);

// (first node, second node, straight distance between their points).
struct PossibleJump {
    RouteNode first;
    RouteNode second;
    double length = 0;
};

// One step of a walk: the edge sewn from one node to the other.
using RouteStep = std::pair<RouteNode, RouteNode>;

// Adds the jumps that join the graph's parts and returns the graph. With the order kept:
// a forward jump from each element to the next (an element without nodes is bridged),
// and jumps both ways between the subpaths of each element that is not a satin column.
// Otherwise the set of shortest jumps that connects all parts. Without `subpath_jumps`
// the subpaths of an element are not joined (for engines that route only a stroke's first
// subpath).
RoutingGraph& add_jumps(RoutingGraph& graph, const std::vector<const EmbroideryElement*>& elements, bool preserve_order,
                        bool subpath_jumps = true);

// One candidate for every unordered pair of connected parts: their two nearest nodes.
std::vector<PossibleJump> possible_jumps(const RoutingGraph& graph);

enum class Extreme { Smallest, Largest };

// The node nearest to `point` among the candidates (the nodes of `satin` when
// constrained to it, else all nodes); without a point the leftmost (Smallest) or
// rightmost (Largest) candidate. With no candidates, the first node of the graph; absent
// when the graph has no node.
std::optional<RouteNode> find_node(const RoutingGraph& graph, std::optional<Point> point, Extreme extreme,
                                   bool constrain_to_satin = false, const EmbroideryElement* satin = nullptr);

// [start, end]: the node nearest to each point (leftmost and rightmost without one), taken
// among the first and the last element's nodes when the order is kept.
std::optional<std::pair<RouteNode, RouteNode>> get_starting_and_ending_nodes(
    const RoutingGraph& graph, const std::vector<const EmbroideryElement*>& elements, bool preserve_order,
    std::optional<Point> starting_point, std::optional<Point> ending_point);

// The nodes at either end of the pieces of that very element, in the graph's edge order.
std::vector<RouteNode> get_nodes_on_element(const RoutingGraph& graph, const EmbroideryElement* element);

// A walk from start to end that sews every edge the search reaches: the edges of a path
// with the fewest edges once, every other edge twice (once each way). Start and end that
// no path joins get a jump both ways first.
std::vector<RouteStep> find_path(RoutingGraph& graph, const RouteNode& start, const RouteNode& end);

// Deletes the command symbols of every element (the whole command group where the symbol
// lies in one) and, unless commands_only, the element's node.
void remove_original_elements(const std::vector<const EmbroideryElement*>& elements, bool commands_only = false);

// A new group inserted into `parent` at `index`, labelled `label`; with
// correction_transform it carries the transform that lets its content be written in
// document coordinates.
host::Node create_new_group(host::Node parent, std::size_t index, std::string_view label,
                            bool correction_transform = true);

// Moves every new node to the end of the parent of the element it came from (pairs in
// order; a null parent is skipped, surplus parents are ignored). With `transform`, each
// node's geometry is first put into that parent's coordinates from document coordinates.
void preserve_original_groups(const std::vector<host::Node>& elements, const std::vector<host::Node>& parents,
                              bool transform = true);

// Appends the nodes to the group in order.
void add_elements_to_group(const std::vector<host::Node>& elements, host::Node group);

// Pushes every group transform below `node` (and its own) down into the shapes, so that
// no group keeps a transform and stroke widths are not scaled by groups.
void apply_transform_recursivley(host::Node node, const host::Transform& transform = host::Transform());

}  // namespace korvanell
