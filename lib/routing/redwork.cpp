/*
 * Turns loose lines into stitch paths that cover every line twice, once each way. redwork_lines
 * closes small gaps and cuts the lines at their crossings, and move_redwork_start may put the
 * wanted start at the front of that list. build_redwork_graph makes two opposite edges of each
 * line, and redwork_circuits walks each connected part in one round trip, reading the same list
 * for its first node. redwork_paths then cuts the round trips into numbered underneath and top
 * paths.
 */
#include "lib/routing/redwork.h"

#include <algorithm>
#include <set>

#include "lib/exceptions.h"
#include "lib/graph/algorithms.h"
#include "lib/utils/geometry.h"

namespace korvanell {

namespace {

using geos::GeomType;

// The grid on which the lines are cut at their crossings.
constexpr double kNodingGrid = 0.001;
// How close the starting point must come to a line to move the route's start.
constexpr double kStartReach = 2.0;

// Lines compared coordinate by coordinate.
struct LineLess {
    // Coordinates are compared exactly, so a line and its reverse are different keys;
    // redwork_paths relies on that to tell the two passes apart.
    bool operator()(const RedworkLine& a, const RedworkLine& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](Point p, Point q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
    }
};

// Adding 0.0 turns -0.0 into 0.0. Nothing is rounded, so line ends meet in one node only when
// their coordinates are equal.
RedworkNode key_of(Point p) { return {p.x + 0.0, p.y + 0.0}; }

// Flattens nested collections into single lines. Points, polygons and lines with fewer than two
// coordinates are dropped.
void add_lines(const GeometryView& g, std::vector<Geometry>& out) {
    if (g.is_null() || g.is_empty()) return;
    switch (g.type()) {
        case GeomType::LineString:
            if (g.num_coordinates() >= 2) out.push_back(g.clone());
            break;
        case GeomType::LinearRing: out.push_back(Geometry::line_string(g.coords())); break;
        case GeomType::MultiLineString:
        case GeomType::GeometryCollection:
            for (const GeometryView& part : g.parts()) add_lines(part, out);
            break;
        default: break;
    }
}

}  // namespace

std::vector<Geometry> redwork_lines(const std::vector<Geometry>& lines, double merge_distance) {
    std::vector<Geometry> all;
    for (const Geometry& line : lines) add_lines(line, all);
    const std::size_t count = all.size();

    // Only lines whose boxes come within the merge distance can need a connector.
    if (count > 1 && merge_distance > 0) {
        const geos::STRtree tree(all);
        std::vector<Geometry> connectors;
        for (std::size_t i = 0; i < count; ++i) {
            check_stop_flag();
            Box reach = all[i].bounds();
            reach = Box(reach.left - merge_distance, reach.top - merge_distance, reach.right + merge_distance,
                        reach.bottom + merge_distance);
            std::vector<std::size_t> near = tree.query(reach);
            // Sorted so that the connectors come out in a fixed order, whatever order the tree
            // reports.
            std::sort(near.begin(), near.end());
            for (std::size_t j : near) {
                // Skips the line itself and pairs already handled: 2 and 5 are joined at i = 2 and
                // passed over at i = 5.
                if (j <= i) continue;
                double d = 0;
                try {
                    d = all[i].distance(all[j]);
                } catch (const std::exception&) {
                    continue;  // a pair whose distance cannot be computed gets no connector
                }
                // With a merge distance of 0.5, a gap of 0.3 gets a connector; lines that touch
                // (0) or lie exactly 0.5 apart get none.
                if (!(d > 0 && d < merge_distance)) continue;
                const auto [a, b] = all[i].nearest_points(all[j]);
                connectors.push_back(Geometry::line_string({a, b}));
            }
        }
        // Appended only after the loop, because the indices from the tree refer to the original
        // lines and connectors must not attract connectors of their own.
        for (Geometry& c : connectors) all.push_back(std::move(c));
    }
    if (all.empty()) return {};

    // Merging first joins lines that meet end to end; the union then cuts them at crossings, drops
    // doubled stretches and snaps to the grid, so that pieces meeting at a crossing get equal end
    // coordinates, as key_of needs.
    const Geometry merged = Geometry::multi_line_string(std::move(all)).line_merge();
    const Geometry noded = merged.unary_union_prec(kNodingGrid);
    std::vector<Geometry> out;
    add_lines(noded, out);
    return out;
}

// Takes the first line in list order that is within reach, not the nearest one, and makes it begin
// at its point closest to `start`. When none is in reach the list stays as it is.
void move_redwork_start(std::vector<Geometry>& lines, Point start) {
    const Geometry point = Geometry::point(start);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!(lines[i].distance(point) < kStartReach)) continue;
        const double at = lines[i].project(point, true);
        if (at >= 1) {
            Geometry reversed = lines[i].reverse();
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            lines.insert(lines.begin(), std::move(reversed));
        } else if (at <= 0) {
            Geometry line = std::move(lines[i]);
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            lines.insert(lines.begin(), std::move(line));
        } else {
            // For a line from (0,0) to (10,0) and a start at (4,1), `at` is 0.4: (4,0) to (10,0)
            // goes to the front and (0,0) to (4,0) keeps its place. Both parts are cut before
            // lines[i] is overwritten.
            Geometry before = lines[i].substring(0, at, true);
            Geometry after = lines[i].substring(at, 1, true);
            lines[i] = std::move(before);
            lines.insert(lines.begin(), std::move(after));
        }
        return;
    }
}

// The opposite edges give every node as many edges in as out, which is what lets an Eulerian
// circuit exist in each connected part.
RedworkGraph build_redwork_graph(const std::vector<Geometry>& lines) {
    RedworkGraph graph(true, true);
    for (const Geometry& line : lines) {
        RedworkLine coords = line.coords();
        if (coords.size() < 2) continue;
        const RedworkNode a = key_of(coords.front()), b = key_of(coords.back());
        // Must be copied before `coords` is moved into the forward edge.
        RedworkLine back(coords.rbegin(), coords.rend());
        graph.add_edge(a, b, RedworkEdge{std::move(coords)});
        graph.add_edge(b, a, RedworkEdge{std::move(back)});
    }
    return graph;
}

std::vector<std::vector<RedworkLine>> redwork_circuits(const RedworkGraph& graph, const std::vector<Geometry>& lines) {
    std::vector<std::vector<RedworkLine>> out;
    if (graph.number_of_edges() == 0) return out;
    std::optional<RedworkNode> first;
    for (const Geometry& line : lines) {
        if (line.num_coordinates() >= 2) {
            first = key_of(line.first_coord());
            break;
        }
    }
    // The fallback serves a list whose first usable line does not begin at a node of this graph.
    if (!first || !graph.has_node(*first)) first = graph.node_at(graph.node_indices().front());

    auto components = graph::strongly_connected_components(graph);
    auto holds_first = std::find_if(components.begin(), components.end(),
                                    [&](const auto& c) { return std::find(c.begin(), c.end(), *first) != c.end(); });
    // Brings the part holding the first node to the front and keeps the others in order: A, B, C
    // with the node in C becomes C, A, B. The loop below depends on it when it uses *first as the
    // source for k == 0.
    if (holds_first != components.end()) std::rotate(components.begin(), holds_first, holds_first + 1);

    for (std::size_t k = 0; k < components.size(); ++k) {
        check_stop_flag();
        const RedworkGraph part = graph.subgraph(components[k]);
        if (part.number_of_edges() == 0) continue;
        const RedworkNode source = k == 0 ? *first : part.node_at(part.node_indices().front());
        std::vector<RedworkLine> circuit;
        for (const auto& edge : graph::eulerian_circuit(part, source))
            circuit.push_back(part.edge_data(edge.u, edge.v, edge.key).path);
        out.push_back(std::move(circuit));
    }
    return out;
}

RedworkPaths redwork_paths(const std::vector<std::vector<RedworkLine>>& circuits, double minimum_length, bool combine,
                           bool combine_all) {
    RedworkPaths result;
    std::vector<RedworkPath>& out = result.paths;
    std::set<RedworkLine, LineLess> sewn;
    std::size_t number = 1;
    for (std::size_t c = 0; c < circuits.size(); ++c) {
        result.circuit_numbers.push_back(number);
        RedworkLine open;
        bool previous_top = false;
        for (const RedworkLine& line : circuits[c]) {
            // A line and its reverse are equally long, so both passes are dropped together.
            if (polyline_length(line) < minimum_length) continue;
            // The first pass over a line goes underneath, the pass back is the one seen.
            const bool top = sewn.count(line) != 0;
            // Storing the reverse makes the return pass match: sewing A to B stores B to A, and
            // when B to A comes up it is found and counts as top.
            sewn.insert(RedworkLine(line.rbegin(), line.rend()));
            // Without `combine` each line is its own path; with it a path ends where underneath
            // and top change, and with `combine_all` too it runs through the whole circuit.
            if (!combine || (!combine_all && top != previous_top)) {
                if (!open.empty()) {
                    out.push_back({std::move(open), previous_top, number, c});
                    ++number;
                }
                open = line;
            } else if (open.empty()) {
                open = line;
            } else {
                // The shared point is kept once. After a dropped short line the ends differ, so
                // both points stay and the path runs straight across the gap.
                const bool joined = open.back() == line.front();
                open.insert(open.end(), line.begin() + (joined ? 1 : 0), line.end());
            }
            previous_top = top;
        }
        // The next circuit's first path takes the same number.
        if (!open.empty()) out.push_back({std::move(open), previous_top, number, c});
    }
    return result;
}

}  // namespace korvanell
