/*
 * Checks the routing code against answers worked out independently: random graphs are compared
 * with exhaustive searches, and small drawn cases with expected nodes, edges and path data. Most
 * tests follow one path: pieces become edges of a routing graph, add_jumps joins its separate
 * parts, get_starting_and_ending_nodes picks the ends and find_path returns the walk. The jumps
 * have to be in place before the walk is taken, because the walk can only use edges of the graph.
 * The Strokes fixture supplies real elements where order or ownership matters, and the last tests
 * edit the document itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/graph/algorithms.h"
#include "lib/routing/autoroute.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

using Pair = std::pair<RouteNode, RouteNode>;

// Gives both directions of a pass the same key: (2, 0) to (1, 0) and (1, 0) to (2, 0) both become
// {(1, 0), (2, 0)}. Edges and walk steps can then be matched without knowing which way either was
// stored.
Pair unordered(const RouteNode& a, const RouteNode& b) { return {std::min(a, b), std::max(a, b)}; }

// A directed graph gets the piece as two opposite edges, because thread can run along it either
// way; only jumps are meant to be one-way there. The element pointer is stored as it is, so the
// element has to outlive the graph, and null marks a piece that belongs to no element.
void add_piece(RoutingGraph& graph, Point a, Point b, const EmbroideryElement* element) {
    add_route_node(graph, route_node(a), a);
    add_route_node(graph, route_node(b), b);
    RouteEdgeData data;
    data.element = element;
    graph.add_edge(route_node(a), route_node(b), data);
    if (graph.is_directed()) graph.add_edge(route_node(b), route_node(a), data);
}

// The walk runs from start to end without a gap.
void expect_continuous(const std::vector<RouteStep>& walk, const RouteNode& start, const RouteNode& end) {
    // Guards front() and back() below, which are undefined on an empty vector. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    ASSERT_FALSE(walk.empty());
    EXPECT_EQ(walk.front().first, start);
    EXPECT_EQ(walk.back().second, end);
    for (std::size_t i = 1; i < walk.size(); ++i) EXPECT_EQ(walk[i - 1].second, walk[i].first) << "step " << i;
}

// Brute force: the fewest edges between two nodes, by relaxing every edge until nothing changes.
long hop_distance(const RoutingGraph& graph, const RouteNode& from, const RouteNode& to) {
    // Holds only the nodes reached so far, so a missing key means unreached and no infinity value
    // is needed. The start node is reached in 0 steps.
    std::map<RouteNode, long> dist{{from, 0}};
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& e : graph.edges()) {
            for (const auto& [a, b] : {Pair{e.u, e.v}, Pair{e.v, e.u}}) {
                // An undirected edge is relaxed from both of its ends, a directed one only from
                // its stored tail.
                if (graph.is_directed() && a != e.u) continue;
                auto it = dist.find(a);
                if (it == dist.end()) continue;
                // emplace leaves an existing distance alone, so two cases count as progress: a
                // node reached for the first time, and one reached by a shorter way. A node first
                // found at 3 drops to 2 once a neighbour at distance 1 is seen. Distances only
                // shrink, which is why the outer loop ends.
                auto [jt, inserted] = dist.emplace(b, it->second + 1);
                if (inserted || jt->second > it->second + 1) {
                    jt->second = it->second + 1;
                    changed = true;
                }
            }
        }
    }
    auto it = dist.find(to);
    return it == dist.end() ? -1 : it->second;
}

// Small random graphs, routed and checked edge by edge: every edge is sewn, the edges of one
// fewest-edge path from start to end once, every other edge exactly once each way.
TEST(Autoroute, EveryEdgeIsSewnAgainstBruteForce) {
    // The fixed seed repeats the same graphs on every run of a build, so the round number in a
    // failure message is enough to find the case again.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        RoutingGraph graph = make_routing_graph(false);
        const int nodes = 2 + static_cast<int>(random() % 7);
        std::vector<Point> points;
        for (int i = 0; i < nodes; ++i) points.emplace_back(random() % 50, random() % 50);
        // Between 1 and 10 draws, but the graph may end up with fewer edges, since a draw whose
        // ends coincide is skipped and the same pair can be drawn twice.
        const int edges = 1 + static_cast<int>(random() % 10);
        for (int k = 0; k < edges; ++k) {
            const Point a = points[random() % nodes], b = points[random() % nodes];
            if (a == b) continue;
            add_piece(graph, a, b, nullptr);
        }
        // Every draw may have been skipped, which leaves no node to start from.
        if (graph.number_of_edges() == 0) continue;
        // Joined before anything is measured: find_path adds a jump of its own when start and end
        // lie in separate parts, and that would change the graph after hops was taken from it.
        add_jumps(graph, {}, false);
        ASSERT_EQ(graph::connected_components(graph).size(), 1u) << "round " << round;

        const auto ends = get_starting_and_ending_nodes(graph, {}, false, std::nullopt, std::nullopt);
        ASSERT_TRUE(ends);
        const auto [start, end] = *ends;
        // When start and end are the same node this is 0, and the last check of the round then
        // demands that no edge is sewn just once.
        const long hops = hop_distance(graph, start, end);
        const auto walk = find_path(graph, start, end);
        if (start == end) {
            EXPECT_EQ(walk.front().first, start);
            EXPECT_EQ(walk.back().second, end);
        } else {
            expect_continuous(walk, start, end);
        }

        // The key ignores direction while the stored pairs keep it, so two passes over one edge
        // meet in one list and can still be compared for direction.
        std::map<Pair, std::vector<Pair>> passes;
        for (const auto& step : walk) passes[unordered(step.first, step.second)].push_back(step);
        std::size_t once = 0;
        for (const auto& e : graph.edges()) {
            const auto it = passes.find(unordered(e.u, e.v));
            ASSERT_NE(it, passes.end()) << "round " << round << ": an edge is never sewn";
            const auto& list = it->second;
            if (list.size() == 1) {
                ++once;
            } else {
                ASSERT_EQ(list.size(), 2u) << "round " << round;
                // Both passes share the same two nodes, so the first one starting where the second
                // one ends is enough to show that they run in opposite directions.
                EXPECT_EQ(list[0].first, list[1].second) << "round " << round << ": sewn twice the same way";
            }
        }
        // Each graph edge was found among the keys above, so equal sizes leave no room for a key
        // that is not an edge.
        EXPECT_EQ(passes.size(), graph.number_of_edges()) << "round " << round << ": a step off the graph";
        // Comparing the count is enough. Take away the edges sewn twice, and those left in a
        // continuous walk must still contain a route from start to end; if there are only as many
        // as the shortest route needs, they are that route.
        EXPECT_EQ(static_cast<long>(once), hops) << "round " << round;
    }
}

// The jumps of the free order: candidates between the nearest nodes of every pair of parts,
// and a cheapest set of them that joins all parts (checked against every subset).
TEST(Autoroute, JumpsJoinThePartsAsCheaplyAsBruteForce) {
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round) {
        RoutingGraph graph = make_routing_graph(false);
        const int parts = 2 + static_cast<int>(random() % 4);
        for (int p = 0; p < parts; ++p) {
            // Short parts cannot touch: the origin adds at most 39 and three pieces at most 60, so
            // part p ends by x = 100p + 99. The parts of 20 pieces can reach past their neighbours
            // and share a node with them, which is why the checks below count components and not
            // parts.
            const Point origin(100.0 * p + random() % 40, random() % 200);
            Point previous = origin;
            // Some rounds have long parts, whose nearest points are searched through an index.
            const int pieces = round % 5 == 0 ? 20 : 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < pieces; ++k) {
                // x grows by 1 to 20 with every piece, so no piece has length zero and a part
                // never comes back to one of its own nodes.
                const Point next(previous.x + 1 + random() % 20, previous.y + static_cast<int>(random() % 21) - 10.0);
                add_piece(graph, previous, next, nullptr);
                previous = next;
            }
        }
        const auto components = graph::connected_components(graph);
        const auto candidates = possible_jumps(graph);
        // One candidate for each unordered pair of parts: 4 parts give 4 * 3 / 2 = 6.
        ASSERT_EQ(candidates.size(), components.size() * (components.size() - 1) / 2);
        for (const auto& c : candidates) {
            // The two nodes lie in different parts, and no two nodes of those parts are nearer.
            std::size_t ca = 0, cb = 0;
            for (std::size_t i = 0; i < components.size(); ++i) {
                for (const auto& n : components[i]) {
                    if (n == c.first) ca = i;
                    if (n == c.second) cb = i;
                }
            }
            // The search for the smallest distance below makes sense only between two different
            // parts; within one part a node compared with itself would give 0.
            ASSERT_NE(ca, cb);
            double best = std::numeric_limits<double>::infinity();
            for (const auto& a : components[ca])
                for (const auto& b : components[cb])
                    best = std::min(best, std::hypot(a.first - b.first, a.second - b.second));
            // The length is the distance between two nodes, not to a nearer point somewhere along
            // a piece.
            EXPECT_DOUBLE_EQ(c.length, best);
        }

        // Every subset of k - 1 candidates that joins the parts; the cheapest total.
        const std::size_t k = components.size();
        double cheapest = std::numeric_limits<double>::infinity();
        for (unsigned mask = 0; mask < (1u << candidates.size()); ++mask) {
            // Joining k parts takes at least k - 1 jumps, and since no length is negative a larger
            // set cannot be cheaper. With 5 parts there are 10 candidates and 1024 masks, of which
            // the 210 with four bits set are tried. A single part leaves only the empty set, at
            // cost 0.
            if (static_cast<std::size_t>(__builtin_popcount(mask)) != k - 1) continue;
            // Each subset starts from the graph without jumps; otherwise the jumps of earlier
            // subsets would help to join the parts.
            RoutingGraph copy = graph;
            double total = 0;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (!(mask & (1u << i))) continue;
                add_jump_edge(copy, candidates[i].first, candidates[i].second);
                total += candidates[i].length;
            }
            if (graph::connected_components(copy).size() == 1) cheapest = std::min(cheapest, total);
        }

        // Taken before the jumps go in. A jump links two different parts, so it can never fall on
        // an existing piece, and the total must grow by exactly k - 1.
        const std::size_t pieces = graph.number_of_edges();
        add_jumps(graph, {}, false);
        EXPECT_EQ(graph::connected_components(graph).size(), 1u);
        double total = 0;
        std::size_t jumps = 0;
        for (const auto& e : graph.edges()) {
            const auto& data = graph.edge_data(e.u, e.v);
            if (!data.jump) continue;
            ++jumps;
            total += std::hypot(e.u.first - e.v.first, e.u.second - e.v.second);
        }
        EXPECT_EQ(jumps, k - 1);
        EXPECT_EQ(graph.number_of_edges(), pieces + k - 1);
        // The cost is compared rather than the chosen set, because equally long candidates allow
        // several cheapest sets. The tolerance covers lengths summed in a different order.
        EXPECT_NEAR(total, cheapest, 1e-9) << "round " << round;
    }
}

// Owns the document and the strokes made from its nodes. Graphs and lists taken from here hold
// plain pointers to the strokes, so they must not outlive the fixture. make() appends to the
// strokes without clearing them and is therefore called once per test.
struct Strokes : ::testing::Test {
    std::unique_ptr<host::Document> document;
    std::vector<std::unique_ptr<Stroke>> strokes;

    // One stroke per path data, ids s0, s1, ...
    void make(const std::vector<std::string>& paths, const std::string& extra = "") {
        std::string body;
        for (std::size_t i = 0; i < paths.size(); ++i)
            body += "<path id='s" + std::to_string(i) + "' d='" + paths[i] + "' style='fill:none;stroke:black'/>";
        document = test::make_document(body + extra);
        for (std::size_t i = 0; i < paths.size(); ++i)
            strokes.push_back(std::make_unique<Stroke>(document->get_element_by_id("s" + std::to_string(i))));
    }
    std::vector<const EmbroideryElement*> list() const {
        std::vector<const EmbroideryElement*> out;
        for (const auto& s : strokes) out.push_back(s.get());
        return out;
    }
    // Each subpath's points as pieces of its stroke.
    RoutingGraph graph(bool preserve_order) const {
        // A subpath of n points gives n - 1 pieces, so one with a single point adds nothing, not
        // even a node.
        RoutingGraph g = make_routing_graph(preserve_order);
        for (const auto& s : strokes)
            for (const auto& path : s->paths())
                for (std::size_t k = 1; k < path.size(); ++k) add_piece(g, path[k - 1], path[k], s.get());
        return g;
    }
};

// has_edge is asked first so that the data is read only for an edge that exists. On a directed
// graph the order of a and b matters, which lets the tests tell a one-way jump from a two-way one.
bool jump(const RoutingGraph& g, Point a, Point b) {
    return g.has_edge(route_node(a), route_node(b)) && g.edge_data(route_node(a), route_node(b), 0).jump;
}

TEST_F(Strokes, OrderedJumpsLeadFromEachElementToTheNext) {
    // The middle stroke's only subpath gives no piece: the first is joined to the third.
    make({"M 0,0 L 10,0", "M 50,50 L 60,50", "M 20,0 L 30,0"});
    // Built by hand because graph() would give the middle stroke its piece as well.
    RoutingGraph g = make_routing_graph(true);
    for (const auto* s : {strokes[0].get(), strokes[2].get()})
        for (const auto& path : s->paths()) add_piece(g, path.front(), path.back(), s);
    // The list still names all three strokes, so the routing has to pass over the one without
    // nodes and not let the chain end there.
    add_jumps(g, list(), true);
    EXPECT_TRUE(jump(g, {10, 0}, {20, 0}));
    EXPECT_FALSE(jump(g, {20, 0}, {10, 0})) << "jumps between elements point forward only";
}

TEST_F(Strokes, SubpathsApartAreJoinedBothWaysButCrossingOnesAreNot) {
    make({"M 0,0 L 10,0 M 0,5 L 10,5", "M 0,20 L 10,30 M 0,30 L 10,20"});
    RoutingGraph g = graph(true);
    // The second stroke's subpaths cross at (5, 25). They share no node, yet their distance is
    // zero and no jump is due between them.
    add_jumps(g, list(), true);
    // Nearest points of the two apart subpaths: their left ends (the first pair found).
    EXPECT_TRUE(jump(g, {0, 0}, {0, 5}));
    EXPECT_TRUE(jump(g, {0, 5}, {0, 0}));
    // Each direction is an edge of its own in the directed graph, so the two-way subpath jump
    // counts twice.
    std::size_t jumps = 0;
    for (const auto& e : g.edges()) jumps += g.edge_data(e.u, e.v, 0).jump ? 1 : 0;
    // Two subpath jumps and the forward jump from the first stroke to the second.
    EXPECT_EQ(jumps, 3u);
}

TEST_F(Strokes, SubpathJumpOffAnyNodeSplitsThePieceItLandsOn) {
    // The short subpath's nearest point on the long one is (5, 0), no node of it.
    make({"M 0,0 L 10,0 M 5,3 L 5,8"});
    RoutingGraph g = graph(true);
    add_jumps(g, list(), true);
    const RouteNode middle = route_node({5, 0});
    ASSERT_TRUE(g.has_node(middle));
    EXPECT_TRUE(g.has_edge(route_node({0, 0}), middle));
    EXPECT_TRUE(g.has_edge(middle, route_node({10, 0})));
    // The two halves keep the element of the piece they came from, so they still belong to the
    // stroke.
    EXPECT_EQ(g.edge_data(route_node({0, 0}), middle).element, strokes[0].get());
    // The whole piece has to go once its halves exist, or the same stretch would be routed twice.
    EXPECT_FALSE(g.has_edge(route_node({0, 0}), route_node({10, 0})));
    EXPECT_TRUE(jump(g, {5, 0}, {5, 3}));

    // The walk now reaches the short subpath.
    const auto ends = get_starting_and_ending_nodes(g, list(), true, std::nullopt, std::nullopt);
    const auto walk = find_path(g, ends->first, ends->second);
    // Compared without regard to direction, since the walk may enter the short subpath from either
    // end.
    const bool reached = std::any_of(walk.begin(), walk.end(), [](const RouteStep& s) {
        return unordered(s.first, s.second) == unordered(route_node({5, 3}), route_node({5, 8}));
    });
    EXPECT_TRUE(reached);
}

TEST_F(Strokes, StartAndEndNodes) {
    make({"M 20,0 L 30,0", "M 0,10 L 5,10", "M 40,10 L 35,10"});
    const RoutingGraph g = graph(true);
    const struct {
        bool preserve_order;
        std::optional<Point> start, end;
        Point expected_start, expected_end;
    } cases[] = {
        {false, std::nullopt, std::nullopt, {0, 10}, {40, 10}},
        {true, std::nullopt, std::nullopt, {20, 0}, {40, 10}},
        {false, Point(29, 1), Point(6, 9), {30, 0}, {5, 10}},
        // Restricted to the first and the last stroke's nodes.
        {true, Point(0, 10), Point(0, 10), {20, 0}, {35, 10}},
    };
    // Without given points the ends are the smallest and the largest node. With them it is the
    // nearest one: (29, 1) picks (30, 0). In the last case (0, 10) is itself a node, but it
    // belongs to the middle stroke, so the start falls to (20, 0) on the first stroke and the end
    // to (35, 10), which is nearer than (40, 10), on the last.
    for (const auto& c : cases) {
        const auto ends = get_starting_and_ending_nodes(g, list(), c.preserve_order, c.start, c.end);
        ASSERT_TRUE(ends);
        EXPECT_EQ(ends->first, route_node(c.expected_start));
        EXPECT_EQ(ends->second, route_node(c.expected_end));
    }
    // Without candidates: the graph's first node; without any node: nothing.
    EXPECT_EQ(find_node(g, std::nullopt, Extreme::Largest, true, nullptr), route_node({20, 0}));
    EXPECT_FALSE(find_node(make_routing_graph(false), std::nullopt, Extreme::Smallest));
}

TEST(Autoroute, SmallWalks) {
    // One edge from start to end: that edge.
    RoutingGraph single = make_routing_graph(false);
    add_piece(single, {0, 0}, {1, 0}, nullptr);
    EXPECT_EQ(find_path(single, route_node({0, 0}), route_node({1, 0})),
              (std::vector<RouteStep>{{route_node({0, 0}), route_node({1, 0})}}));

    // A ring of three edges hangs off the path at (1, 0): sewn out and back.
    RoutingGraph ring = make_routing_graph(false);
    add_piece(ring, {0, 0}, {1, 0}, nullptr);
    add_piece(ring, {1, 0}, {2, 0}, nullptr);
    add_piece(ring, {1, 0}, {1, 1}, nullptr);
    add_piece(ring, {1, 1}, {2, 1}, nullptr);
    add_piece(ring, {2, 1}, {1, 0}, nullptr);
    const auto walk = find_path(ring, route_node({0, 0}), route_node({2, 0}));
    expect_continuous(walk, route_node({0, 0}), route_node({2, 0}));
    // The two edges on the way from start to end count once and the three ring edges twice, so the
    // walk has 2 + 3 * 2 = 8 steps.
    std::map<Pair, int> count;
    for (const auto& s : walk) ++count[unordered(s.first, s.second)];
    EXPECT_EQ(count[unordered(route_node({0, 0}), route_node({1, 0}))], 1);
    EXPECT_EQ(count[unordered(route_node({1, 0}), route_node({2, 0}))], 1);
    for (const auto& [a, b] :
         {Pair{route_node({1, 0}), route_node({1, 1})}, Pair{route_node({1, 1}), route_node({2, 1})},
          Pair{route_node({2, 1}), route_node({1, 0})}})
        EXPECT_EQ(count[unordered(a, b)], 2);

    // Start and end in different parts of a directed graph: a jump both ways joins them.
    RoutingGraph apart = make_routing_graph(true);
    add_piece(apart, {0, 0}, {1, 0}, nullptr);
    add_piece(apart, {5, 0}, {6, 0}, nullptr);
    // find_path changes the graph it is given. The jump it adds runs straight from start to end,
    // (0, 0) to (6, 0), and not across the narrower gap from (1, 0) to (5, 0).
    const auto joined = find_path(apart, route_node({0, 0}), route_node({6, 0}));
    expect_continuous(joined, route_node({0, 0}), route_node({6, 0}));
    EXPECT_TRUE(apart.edge_data(route_node({0, 0}), route_node({6, 0})).jump);
    EXPECT_TRUE(apart.edge_data(route_node({6, 0}), route_node({0, 0})).jump);
}

// A cancelled preview ends the routing at its next check, with the cancel passing unchanged.
TEST(Autoroute, StopRequestEndsTheRouting) {
    RoutingGraph g = make_routing_graph(false);
    add_piece(g, {0, 0}, {1, 0}, nullptr);
    add_piece(g, {5, 0}, {6, 0}, nullptr);
    // Already set before the routing begins, so no timing is involved. It is declared before the
    // guard that refers to it and therefore outlives it.
    std::atomic<bool> stop{true};
    const ScopedStopFlag flag(stop);
    EXPECT_THROW(add_jumps(g, {}, false), ExitThread);
    // Both nodes lie on one piece, so this call does not depend on the jumps that the first one
    // never finished.
    EXPECT_THROW(find_path(g, route_node({0, 0}), route_node({1, 0})), ExitThread);
}

TEST(Autoroute, NodesShareKeysOnlyForEqualCoordinates) {
    EXPECT_EQ(route_node({-0.0, 0.0}), route_node({0.0, -0.0}));
    // In doubles 0.1 + 0.2 is 0.30000000000000004. Keys are not rounded, so pieces meet at a node
    // only if their end points are exactly equal.
    EXPECT_NE(route_node({0.1 + 0.2, 0}), route_node({0.3, 0}));
    // A jump over a piece leaves it a piece.
    RoutingGraph g = make_routing_graph(false);
    int element = 0;
    // The address of an int serves only as a pointer that is not null. No element lives there, so
    // it must never be read through.
    add_piece(g, {0, 0}, {1, 0}, reinterpret_cast<const EmbroideryElement*>(&element));
    // Given in the opposite direction to the piece, yet on an undirected graph it is the same
    // edge: the jump mark is added to it and the element stays.
    add_jump_edge(g, route_node({1, 0}), route_node({0, 0}));
    EXPECT_EQ(g.number_of_edges(), 1u);
    EXPECT_TRUE(g.edge_data(route_node({0, 0}), route_node({1, 0})).jump);
    EXPECT_NE(g.edge_data(route_node({0, 0}), route_node({1, 0})).element, nullptr);
}

TEST_F(Strokes, RemovingElementsTakesTheirCommandsAlong) {
    make({"M 0,0 L 10,0", "M 0,20 L 10,20"},
         "<g id='command_group1'><path id='c1' inkscape:connection-start='#u1' inkscape:connection-end='#s0' d='M 0,0 "
         "1,1'/>"
         "<use id='u1' xlink:href='#korvanell_trim' x='0' y='0'/></g>"
         "<path id='c2' inkscape:connection-start='#u2' inkscape:connection-end='#s1' d='M 0,0 1,1'/>"
         "<use id='u2' xlink:href='#korvanell_stop' x='0' y='0'/>"
         "<defs><symbol id='korvanell_trim'/><symbol id='korvanell_stop'/></defs>");
    // The command belongs to s0 through its connector, whose connection-end names that id.
    ASSERT_EQ(strokes[0]->commands().size(), 1u);
    // This command sits in a group of its own, and the group goes as a whole.
    remove_original_elements({strokes[0].get()}, true);
    EXPECT_FALSE(document->get_element_by_id("command_group1"));
    EXPECT_TRUE(document->get_element_by_id("s0")) << "commands only: the element stays";

    // This command has no group, so its connector and its symbol use are removed one by one,
    // together with the stroke they belong to.
    remove_original_elements({strokes[1].get()});
    for (const char* gone : {"c2", "u2", "s1"}) EXPECT_FALSE(document->get_element_by_id(gone)) << gone;
}

TEST(Autoroute, PlacingNewElements) {
    auto document = test::make_document(
        "<g id='outer' transform='translate(10,0)'><g id='inner' transform='scale(2)'>"
        "<path id='p' d='M 0,0 L 1,0' transform='translate(0,5)'/></g></g><g id='target' "
        "transform='translate(100,0)'/>");
    host::Node outer = document->get_element_by_id("outer");
    // The transforms are applied from the inside out. (1, 0) moves to (1, 5), is scaled to (2, 10)
    // and moves to (12, 10); (0, 0) ends at (10, 10) in the same way.
    apply_transform_recursivley(outer);
    EXPECT_FALSE(outer.has("transform"));
    EXPECT_FALSE(document->get_element_by_id("inner").has("transform"));
    EXPECT_EQ(document->get_element_by_id("p").get("d", ""), "M 10 10 L 12 10");

    host::Node target = document->get_element_by_id("target");
    // The target shifts its children by 100, and the group's own transform cancels that, so
    // elements in document coordinates can be put into it unchanged.
    host::Node group = create_new_group(target, 0, "Auto-Route");
    EXPECT_EQ(group.get("inkscape:label", ""), "Auto-Route");
    EXPECT_EQ(group.get("transform", ""), "translate(-100, 0)");
    EXPECT_FALSE(create_new_group(target, 0, "plain", false).has("transform"));

    // A path written in document coordinates keeps its place in the target's coordinates.
    host::Node path = document->create_element("svg:path");
    path.set("d", "M 100,0 L 110,0");
    // Here the correction goes into the path data instead of a transform: 100 - 100 = 0 and 110 -
    // 100 = 10. Two elements are passed with one original parent, so the lists need not be equally
    // long.
    preserve_original_groups({path, document->create_element("svg:path")}, {target}, true);
    EXPECT_EQ(path.parent(), target);
    EXPECT_EQ(path.get("d", ""), "M 0 0 L 10 0");
    EXPECT_FALSE(path.has("transform"));

    host::Node a = document->create_element("svg:path"), b = document->create_element("svg:path");
    add_elements_to_group({a, b}, group);
    EXPECT_EQ(group.children(), (std::vector<host::Node>{a, b}));
}

}  // namespace
}  // namespace korvanell
