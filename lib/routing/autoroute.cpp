/*
 * Joins the separate parts of a routing graph with jump edges, turns the joined graph into a walk
 * from a start node to an end node, and edits the document nodes around such a run. A caller fills
 * a graph from make_routing_graph, lets add_jumps connect it, picks both ends with
 * get_starting_and_ending_nodes and gives them to find_path, which returns the steps in order. The
 * graph is changed in place on the way: jumps are added, pieces may be split, and find_path may
 * add a jump of its own. The functions after find_path work on document nodes alone.
 */
#include "lib/routing/autoroute.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "host/shapes.h"
#include "lib/elements/element.h"
#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/geometry/geos.h"
#include "lib/graph/algorithms.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"

namespace korvanell {

namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

Point node_point(const RoutingGraph& graph, const RouteNode& node) { return graph.node_data(node).point; }

// The distance of `p` from the segment a-b.
double segment_distance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // A segment without length gives t = 0, which avoids a division by zero and measures the
    // distance to a.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    // Clamping keeps the foot of the perpendicular on the segment. For a = (0, 0), b = (10, 0) and
    // p = (13, 4), t is 1.3 and becomes 1, so the distance is measured to b and is 5.
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, Point(a.x + t * dx, a.y + t * dy));
}

// Where a jump between two subpaths of one element ends. A point that is no node yet lies
// on one of the element's pieces (the nearest points of its own lines); that piece is split
// there, both halves keeping the element, so that the jump joins the subpath to the rest.
RouteNode attach_point(RoutingGraph& graph, Point p, const EmbroideryElement* element) {
    const RouteNode key = route_node(p);
    // A point that is a node already needs no split; its edges join it to the rest.
    if (graph.has_node(key)) return key;

    // A piece qualifies when the straight line between its two nodes passes within this distance
    // of the point. Computed nearest points are rounded, so an exact test would miss pieces they
    // lie on.
    constexpr double tolerance = 1e-7;
    std::size_t best = graph::npos;
    double best_distance = tolerance;
    for (std::size_t e : graph.edge_ids()) {
        const auto& edge = graph.edge_at(e);
        // Only pieces of the same element may be split, and an edge from a node to itself has no
        // line to lie on.
        if (edge.data.element != element || edge.u == edge.v) continue;
        const double d = segment_distance(p, graph.node_data_at(edge.u).point, graph.node_data_at(edge.v).point);
        if (d <= best_distance) {
            best_distance = d;
            best = e;
        }
    }
    // The node is added even when no piece was close enough. It then has no edge until the caller
    // adds the jump.
    add_route_node(graph, key, p);
    if (best == graph::npos) return key;

    // Copied, because the edge is removed below while its nodes and data are still needed.
    const auto edge = graph.edge_at(best);
    const RouteNode u = graph.node_at(edge.u), v = graph.node_at(edge.v);
    RouteEdgeData half = edge.data;
    // add_jump_edge can mark an existing piece as a jump. The halves are parts of the piece
    // itself, so the mark is cleared.
    half.jump = false;
    graph.remove_edge(u, v);
    graph.add_edge(u, key, half);
    graph.add_edge(key, v, half);
    // In a directed graph the way back is an edge with its own data and has to be split as well;
    // otherwise travel from v to u would pass the new node without a stop.
    if (graph.is_directed() && graph.has_edge(v, u)) {
        RouteEdgeData back = graph.edge_data(v, u);
        back.jump = false;
        graph.remove_edge(v, u);
        graph.add_edge(v, key, back);
        graph.add_edge(key, u, back);
    }
    return key;
}

// The nodes of every element at once, in the graph's edge order.
std::unordered_map<const EmbroideryElement*, std::vector<RouteNode>> nodes_by_element(const RoutingGraph& graph) {
    std::unordered_map<const EmbroideryElement*, std::vector<RouteNode>> out;
    std::unordered_map<const EmbroideryElement*, std::vector<char>> seen;
    for (std::size_t e : graph.edge_ids()) {
        const auto& edge = graph.edge_at(e);
        if (!edge.data.element) continue;
        auto& flags = seen[edge.data.element];
        // The table is filled at an element's first edge. A graph with an edge has nodes, so an
        // empty table can only mean that the element is new.
        if (flags.empty()) flags.assign(graph.index_bound(), 0);
        auto& list = out[edge.data.element];
        for (std::size_t i : {edge.u, edge.v}) {
            if (flags[i]) continue;
            flags[i] = 1;
            list.push_back(graph.node_at(i));
        }
    }
    return out;
}

// The closest pair of a node of `from` and a node of `to`, added as a jump (forward only
// in a directed graph). False when either has no node.
bool insert_smallest_jump(RoutingGraph& graph, const std::vector<RouteNode>& from, const std::vector<RouteNode>& to) {
    if (from.empty() || to.empty()) return false;
    double best = std::numeric_limits<double>::infinity();
    const RouteNode* a = nullptr;
    const RouteNode* b = nullptr;
    for (const RouteNode& n1 : from) {
        const Point p1 = node_point(graph, n1);
        for (const RouteNode& n2 : to) {
            const double d = distance(p1, node_point(graph, n2));
            // The strict comparison keeps the first of equally near pairs, so the choice depends
            // on the order of the node lists.
            if (d < best) {
                best = d;
                a = &n1;
                b = &n2;
            }
        }
    }
    add_jump_edge(graph, *a, *b);
    return true;
}

// Adds one-way jumps along the element list, then two-way jumps inside strokes with several
// subpaths. The node lists are collected once, before the first jump, so nodes that attach_point
// creates later are not considered for jumps between elements.
void add_ordered_jumps(RoutingGraph& graph, const std::vector<const EmbroideryElement*>& elements, bool subpath_jumps) {
    const auto nodes = nodes_by_element(graph);
    // Lives as long as the program because the lambda below returns it by reference.
    static const std::vector<RouteNode> none;
    auto nodes_of = [&](const EmbroideryElement* element) -> const std::vector<RouteNode>& {
        auto it = nodes.find(element);
        return it == nodes.end() ? none : it->second;
    };

    const EmbroideryElement* waiting = nullptr;
    for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
        const EmbroideryElement* element1 = elements[i];
        const EmbroideryElement* element2 = elements[i + 1];
        if (waiting && insert_smallest_jump(graph, nodes_of(waiting), nodes_of(element2))) waiting = nullptr;
        check_stop_flag();
        if (!insert_smallest_jump(graph, nodes_of(element1), nodes_of(element2))) waiting = element1;
    }

    // The subpaths of one element are joined to each other both ways, so that the walk can
    // reach every subpath of the element before it goes on to the next one.
    if (!subpath_jumps) return;
    for (const EmbroideryElement* element : elements) {
        check_stop_flag();
        const auto* stroke = dynamic_cast<const Stroke*>(element);
        // Elements that are not strokes get no jumps of this kind.
        if (!stroke) continue;
        const Geometry& lines = stroke->as_multi_line_string();
        if (lines.is_null() || lines.is_empty()) continue;
        const std::vector<GeometryView> parts = lines.parts();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                // Every pair of subpaths is looked at, except pairs at distance 0. Three subpaths
                // lying apart make three pairs and so six jumps.
                if (parts[i].distance(parts[j]) == 0) continue;
                const auto [pi, pj] = parts[i].nearest_points(parts[j]);
                // The nearest points may fall in the middle of a piece, where the graph has no
                // node yet, so each is attached before the jump is added.
                const RouteNode a = attach_point(graph, pi, element);
                const RouteNode b = attach_point(graph, pj, element);
                add_jump_edge(graph, a, b);
                // This graph is directed, so a single edge would allow the jump in one direction
                // only.
                add_jump_edge(graph, b, a);
            }
        }
    }
}

// Weights one candidate jump per pair of unconnected parts by its length and adds those the
// augmentation chooses. With fewer than two parts there are no candidates and the graph stays as
// it is.
void add_unordered_jumps(RoutingGraph& graph) {
    const std::vector<PossibleJump> candidates = possible_jumps(graph);
    if (candidates.empty()) return;
    std::vector<graph::CandidateEdge<RouteNode>> weighted;
    weighted.reserve(candidates.size());
    for (const PossibleJump& c : candidates) weighted.push_back({c.first, c.second, c.length});
    for (const auto& chosen : graph::one_edge_augmentation(graph, weighted, true)) {
        check_stop_flag();
        add_jump_edge(graph, chosen.u, chosen.v);
    }
}

// The node of `candidates` whose point is nearest to `p` (the first of equals).
RouteNode nearest_of(const RoutingGraph& graph, const std::vector<RouteNode>& candidates, Point p) {
    // The list must not be empty: its first node is the fallback and is read unconditionally.
    const RouteNode* best = &candidates.front();
    double best_distance = std::numeric_limits<double>::infinity();
    for (const RouteNode& n : candidates) {
        const double d = distance(node_point(graph, n), p);
        if (d < best_distance) {
            best_distance = d;
            best = &n;
        }
    }
    return *best;
}

}  // namespace

// Coordinates are taken exactly, without a tolerance. Points that differ in the last digit become
// different nodes, so pieces that should meet must be given the same end point.
RouteNode route_node(Point p) {
    // Adding 0.0 turns -0.0 into 0.0: equal coordinates must share a node.
    return {p.x + 0.0, p.y + 0.0};
}

// The graph is directed when the order is kept, which lets a jump lead forward only. The second
// flag is false in both cases, so two nodes share at most one edge in a direction.
RoutingGraph make_routing_graph(bool preserve_order) { return RoutingGraph(preserve_order, false); }

// An existing node keeps its first point and data, so pieces that meet at a point can each add it.
void add_route_node(RoutingGraph& graph, const RouteNode& node, Point point) {
    if (graph.has_node(node)) return;
    graph.add_node(node, RouteNodeData{point, nullptr});
}

// Tries a to b first, then the opposite direction, and gives null when neither exists. The second
// try matters in a directed graph, because find_path walks side branches in an undirected copy and
// can step against a one-way edge.
const RouteEdgeData* find_route_edge(const RoutingGraph& graph, const RouteNode& a, const RouteNode& b) {
    if (graph.has_edge(a, b)) return &graph.edge_data(a, b, 0);
    if (graph.has_edge(b, a)) return &graph.edge_data(b, a, 0);
    return nullptr;
}

void add_jump_edge(RoutingGraph& graph, const RouteNode& a, const RouteNode& b) {
    if (graph.has_edge(a, b)) {
        // The edge keeps its element and other data and is only marked. Adding a second edge here
        // would go against the one edge per pair of nodes.
        graph.edge_data(a, b).jump = true;
        return;
    }
    RouteEdgeData data;
    data.jump = true;
    graph.add_edge(a, b, std::move(data));
}

// The graph is changed in place and returned for convenience. The subpath flag has an effect only
// when the order is kept.
RoutingGraph& add_jumps(RoutingGraph& graph, const std::vector<const EmbroideryElement*>& elements, bool preserve_order,
                        bool subpath_jumps) {
    if (preserve_order) {
        add_ordered_jumps(graph, elements, subpath_jumps);
    } else {
        add_unordered_jumps(graph);
    }
    return graph;
}

// Gives the shortest link between every two unconnected parts, so n parts yield n(n - 1) / 2
// entries: four parts give six. One part or none yields nothing.
std::vector<PossibleJump> possible_jumps(const RoutingGraph& graph) {
    const auto components = graph::connected_components(graph);
    std::vector<PossibleJump> out;
    if (components.size() < 2) return out;

    std::vector<std::vector<Point>> points(components.size());
    for (std::size_t c = 0; c < components.size(); ++c) {
        points[c].reserve(components[c].size());
        for (const RouteNode& n : components[c]) points[c].push_back(node_point(graph, n));
    }
    // Large parts get an indexed nearest-point search (each prepared once, when first
    // needed); between small ones comparing every pair of points is far cheaper. Both find
    // the same nearest distance.
    constexpr std::size_t kComparePairs = 256;
    // Sized once and not resized afterwards, because the prepared geometries borrow their entries
    // and need them to stay in place.
    std::vector<Geometry> multi_points(components.size());
    std::vector<std::optional<geos::PreparedGeometry>> prepared(components.size());
    auto multi_point = [&](std::size_t c) -> const Geometry& {
        if (multi_points[c].is_null()) multi_points[c] = Geometry::multi_point(points[c]);
        return multi_points[c];
    };
    // A nearest point is one of the part's own vertices; the lookup guards against a
    // point that comes back rounded.
    auto node_for = [&](std::size_t c, Point p) {
        const RouteNode key = route_node(p);
        return graph.has_node(key) ? key : nearest_of(graph, components[c], p);
    };

    out.reserve(components.size() * (components.size() - 1) / 2);
    for (std::size_t i = 0; i < components.size(); ++i) {
        for (std::size_t j = i + 1; j < components.size(); ++j) {
            // Parts of 16 and 16 points make 256 pairs and are compared directly; 16 and 17 make
            // 272 and go to the indexed search.
            if (points[i].size() * points[j].size() <= kComparePairs) {
                double best = std::numeric_limits<double>::infinity();
                std::size_t a = 0, b = 0;
                for (std::size_t u = 0; u < points[i].size(); ++u) {
                    for (std::size_t v = 0; v < points[j].size(); ++v) {
                        const double dx = points[i][u].x - points[j][v].x, dy = points[i][u].y - points[j][v].y;
                        // Squared distances order the pairs the same way, so the root is taken
                        // once, for the winner.
                        const double d2 = dx * dx + dy * dy;
                        if (d2 < best) {
                            best = d2;
                            a = u;
                            b = v;
                        }
                    }
                }
                out.push_back({components[i][a], components[j][b], std::sqrt(best)});
                continue;
            }
            if (!prepared[i]) prepared[i].emplace(geos::PreparedGeometry::borrowing(multi_point(i)));
            const auto [a, b] = prepared[i]->nearest_points(multi_point(j));
            const RouteNode first = node_for(i, a), second = node_for(j, b);
            // The length is measured between the nodes chosen, not the points the search returned,
            // so it fits the jump even if a point was rounded.
            out.push_back({first, second, distance(node_point(graph, first), node_point(graph, second))});
        }
    }
    return out;
}

// Nodes come in the order of the graph's edges, each once. Jumps that run between elements add
// nothing, as their edges do not carry the element.
std::vector<RouteNode> get_nodes_on_element(const RoutingGraph& graph, const EmbroideryElement* element) {
    std::vector<RouteNode> out;
    std::vector<char> seen(graph.index_bound(), 0);
    for (std::size_t e : graph.edge_ids()) {
        const auto& edge = graph.edge_at(e);
        // A null element matches nothing; without the second test it would collect the ends of
        // edges that have no element.
        if (edge.data.element != element || !element) continue;
        for (std::size_t i : {edge.u, edge.v}) {
            if (seen[i]) continue;
            seen[i] = 1;
            out.push_back(graph.node_at(i));
        }
    }
    return out;
}

// A given point takes precedence over the extreme. Without one, only x is compared, and the first
// of equals is kept.
std::optional<RouteNode> find_node(const RoutingGraph& graph, std::optional<Point> point, Extreme extreme,
                                   bool constrain_to_satin, const EmbroideryElement* satin) {
    std::vector<RouteNode> candidates = constrain_to_satin ? get_nodes_on_element(graph, satin) : graph.nodes();
    // When the element has no node in the graph, the graph's first node is used and both the point
    // and the extreme are ignored. Only an empty graph gives no result.
    if (candidates.empty()) {
        const auto all = graph.node_indices();
        if (all.empty()) return std::nullopt;
        return graph.node_at(all.front());
    }
    if (point) return nearest_of(graph, candidates, *point);
    const RouteNode* best = &candidates.front();
    for (const RouteNode& n : candidates) {
        const double x = node_point(graph, n).x, best_x = node_point(graph, *best).x;
        if (extreme == Extreme::Smallest ? x < best_x : x > best_x) best = &n;
    }
    return *best;
}

// With a kept order the start must lie on the first element and the end on the last; otherwise any
// node qualifies. Without given points the walk runs from the smallest x to the largest. Both ends
// may turn out to be the same node.
std::optional<std::pair<RouteNode, RouteNode>> get_starting_and_ending_nodes(
    const RoutingGraph& graph, const std::vector<const EmbroideryElement*>& elements, bool preserve_order,
    std::optional<Point> starting_point, std::optional<Point> ending_point) {
    const EmbroideryElement* first = preserve_order && !elements.empty() ? elements.front() : nullptr;
    const EmbroideryElement* last = preserve_order && !elements.empty() ? elements.back() : nullptr;
    auto start = find_node(graph, starting_point, Extreme::Smallest, preserve_order, first);
    auto end = find_node(graph, ending_point, Extreme::Largest, preserve_order, last);
    if (!start || !end) return std::nullopt;
    return std::make_pair(*start, *end);
}

// Walks the shortest path once and makes a round trip through everything that hangs off it, so
// each edge off the path is passed twice, once each way. With path A-B and a loop B-C-D-B searched
// from C, the steps are AB, BC, CD, DB, BD, DC, CB.
std::vector<RouteStep> find_path(RoutingGraph& graph, const RouteNode& start, const RouteNode& end) {
    auto path = graph::shortest_path(graph, start, end);
    if (!path) {
        // The jump goes into the caller's graph, not a copy, so the step that uses it can be
        // looked up there later. A directed graph needs both directions; in an undirected one the
        // second call only marks the same edge again.
        add_jump_edge(graph, start, end);
        add_jump_edge(graph, end, start);
        path = graph::shortest_path(graph, start, end);
        if (!path) throw graph::GraphError("no route between the start and the end");
    }
    check_stop_flag();

    // An undirected copy, one edge per pair of nodes, without the path's edges: what is left
    // hangs off the path and is sewn out and back from the first path node that reaches it.
    graph::Graph<RouteNode> rest(false, false);
    for (const RouteNode& n : graph.nodes()) rest.add_node(n);
    for (const auto& e : graph.edges()) rest.add_edge(e.u, e.v);
    for (std::size_t i = 1; i < path->size(); ++i) {
        const RouteNode& a = (*path)[i - 1];
        const RouteNode& b = (*path)[i];
        if (rest.has_edge(a, b)) rest.remove_edge(a, b);
    }

    enum class Label { Forward, Nontree, Reverse };
    struct Labeled {
        std::size_t u, v;
        Label label;
    };
    struct Frame {
        std::size_t parent, node, next;
    };
    // Visited marks by search number, so that the many searches of a long path do not
    // clear a table each.
    std::vector<std::size_t> visited(rest.index_bound(), 0);
    std::size_t search = 0;
    std::vector<Labeled> labeled;
    std::vector<Frame> stack;

    std::vector<RouteStep> walk;
    for (std::size_t k = 0; k < path->size(); ++k) {
        check_stop_flag();
        const RouteNode& node = (*path)[k];
        // The step along the path comes before the side branches of the node it reaches, so the
        // walk stays unbroken.
        if (k > 0) walk.emplace_back((*path)[k - 1], node);

        // The whole search is listed before any edge is taken out.
        ++search;
        labeled.clear();
        const std::size_t root = rest.index_of(node);
        visited[root] = search;
        stack.assign(1, Frame{root, root, 0});
        while (!stack.empty()) {
            // This reference is valid only until the push below, which may move the stack's
            // storage; each round fetches it afresh.
            Frame& f = stack.back();
            const auto& adjacency = rest.adjacency_at(f.node);
            if (f.next < adjacency.size()) {
                const std::size_t child = adjacency[f.next++].node;
                if (visited[child] == search) {
                    // Every edge is seen from both its ends, so the edge back to the parent is
                    // listed here too. The replay drops it, because the forward step has removed
                    // it by then.
                    labeled.push_back({f.node, child, Label::Nontree});
                } else {
                    labeled.push_back({f.node, child, Label::Forward});
                    visited[child] = search;
                    stack.push_back({f.node, child, 0});
                }
                continue;
            }
            const Frame done = f;
            stack.pop_back();
            // The root has no edge to return along, so nothing is listed once the stack is empty.
            if (!stack.empty()) labeled.push_back({done.parent, done.node, Label::Reverse});
        }

        // Replays the list as steps. Removing edges during the search would alter the adjacency
        // lists its positions point into; removing them here keeps later path nodes from walking
        // the same branch again.
        for (const Labeled& e : labeled) {
            if (e.u == e.v) continue;
            const RouteNode& u = rest.node_at(e.u);
            const RouteNode& v = rest.node_at(e.v);
            switch (e.label) {
                case Label::Forward:
                    walk.emplace_back(u, v);
                    rest.remove_edge(u, v);
                    break;
                // Listed as parent and child but walked from child to parent, which brings the
                // walk back after the branch is done.
                case Label::Reverse: walk.emplace_back(v, u); break;
                case Label::Nontree:
                    // An edge that closes a loop is passed out and back at once, which leaves the
                    // walk at u where the search goes on. Its second listing, from the other end,
                    // finds it gone.
                    if (rest.has_edge(u, v)) {
                        walk.emplace_back(u, v);
                        walk.emplace_back(v, u);
                        rest.remove_edge(u, v);
                    }
                    break;
            }
        }
    }
    return walk;
}

// Takes away each element's commands and, unless only commands are wanted, its node. The element
// objects themselves are left alone.
void remove_original_elements(const std::vector<const EmbroideryElement*>& elements, bool commands_only) {
    for (const EmbroideryElement* element : elements) {
        for (const Command& command : element->commands()) {
            host::Node group = command.use.parent();
            // A command in its own group goes with the whole group. Elsewhere the parent may hold
            // other content, so only the connector and the symbol use are removed.
            if (group && group.has_tag(SVG_GROUP_TAG) && group.get("id", "").starts_with("command_group")) {
                group.remove();
            } else {
                host::Node connector = command.connector, use = command.use;
                connector.remove();
                use.remove();
            }
        }
        if (!commands_only) {
            host::Node node = element->node;
            node.remove();
        }
    }
}

// The correction is computed from the parent, and the attribute is left off when its text is
// empty.
host::Node create_new_group(host::Node parent, std::size_t index, std::string_view label, bool correction_transform) {
    host::Node group = parent.document().create_element(SVG_GROUP_TAG);
    parent.insert(index, group);
    group.set(INKSCAPE_LABEL, label);
    if (correction_transform) {
        const std::string transform = get_correction_transform(parent, true);
        if (!transform.empty()) group.set("transform", transform);
    }
    return group;
}

// Puts each new node at the end of the parent with the same position in the list. Entries beyond
// the shorter list are ignored, and a node whose parent is null stays where it is.
void preserve_original_groups(const std::vector<host::Node>& elements, const std::vector<host::Node>& parents,
                              bool transform) {
    const std::size_t count = std::min(elements.size(), parents.size());
    for (std::size_t i = 0; i < count; ++i) {
        host::Node node = elements[i];
        host::Node parent = parents[i];
        if (!parent) continue;
        const std::string text = transform ? get_correction_transform(parent, true) : std::string();
        parent.append(node);
        if (text.empty()) {
            // A transform the node brought from its former place must not survive under the new
            // parent, so it is either removed here or overwritten below.
            node.remove_attribute("transform");
        } else {
            node.set("transform", text);
        }
        // Has to follow the change of the attribute, since the call is given nothing but the node
        // to take the transform from.
        if (node.has_tag(SVG_PATH_TAG)) host::apply_transform_to_path(node);
    }
}

// Appending one by one keeps the order of the list, after whatever the group already holds.
void add_elements_to_group(const std::vector<host::Node>& elements, host::Node group) {
    for (host::Node node : elements) group.append(node);
}

// Pushes a transform down through nested groups to their leaves. A group with translate(10, 0)
// holding a path with translate(0, 5) leaves the group without a transform and gives the path
// translate(10, 5).
void apply_transform_recursivley(host::Node node, const host::Transform& transform) {
    // The outer transform stands on the left, so the node's own is applied first; swapping them
    // changes the result once rotation or scaling is involved.
    const host::Transform composed = transform * node.transform();
    if (node.has_tag(SVG_GROUP_TAG)) {
        // The children receive the group's share through the composed transform; keeping the
        // attribute would apply it twice.
        node.remove_attribute("transform");
        for (host::Node child : node.children()) apply_transform_recursivley(child, composed);
        return;
    }
    node.set_transform(composed);
    if (node.has_tag(SVG_PATH_TAG)) host::apply_transform_to_path(node);
}

}  // namespace korvanell
