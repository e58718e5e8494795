/*
 * Checks a keyed multigraph container and the algorithms built on it in two ways. Small graphs
 * have their expected nodes, keys and paths written out by hand, while random ones are compared
 * with a slower reference: a plain map, Floyd-Warshall, or exhaustive recursion. The two helpers
 * before the tests feed the matching, Euler and path tests, and the Euler test chains several
 * algorithms on one graph, so its steps depend on their order. Each random generator has a fixed
 * seed, so a failing round comes back on the next run. Many expectations compare whole vectors and
 * therefore pin insertion order as well as content.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "lib/graph/algorithms.h"
#include "lib/graph/graph.h"

using namespace korvanell::graph;

using IntGraph = Graph<int>;
using Pair = std::pair<int, int>;

namespace {

// The graph is connected whatever `extra` is, because a random tree comes first and the extra
// edges only add to it. With n = 14 and extra = 10 it has 13 + 10 = 23 edges. n must be at least
// 1, or the range of `pick` is empty.
IntGraph random_connected_multigraph(std::mt19937& rng, int n, int extra) {
    IntGraph g;
    for (int i = 0; i < n; ++i) g.add_node(i);
    // Node i is tied to one of the nodes before it, all of which already hang together, so no node
    // is left apart.
    for (int i = 1; i < n; ++i) g.add_edge(std::uniform_int_distribution<int>(0, i - 1)(rng), i);
    std::uniform_int_distribution<int> pick(0, n - 1);
    // Both ends are drawn freely, so loops and parallel edges turn up here.
    for (int i = 0; i < extra; ++i) g.add_edge(pick(rng), pick(rng));
    return g;
}

// Minimum total cost of pairing up the nodes 0..k-1, by exhaustive recursion.
std::int64_t brute_pairing(const std::vector<std::vector<std::int64_t>>& c, unsigned mask, std::size_t k,
                           std::map<unsigned, std::int64_t>& memo) {
    // A set bit in `mask` marks a node already paired. k must be even and small enough for the
    // shift; with k = 0 the empty mask is already full and the cost is 0.
    if (mask == (1u << k) - 1) return 0;
    if (auto it = memo.find(mask); it != memo.end()) return it->second;
    // The lowest free node has to be paired with somebody, so fixing it and trying its partners
    // reaches each pairing once instead of once per order. For k = 4, node 0 takes 1, 2 or 3 and
    // the other two are then forced: 3 pairings.
    std::size_t i = 0;
    while (mask & (1u << i)) ++i;
    // An even number of free nodes guarantees at least one partner, so this maximum is replaced
    // before a caller adds a cost to it. With an odd count it would be returned and the addition
    // would overflow.
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (std::size_t j = i + 1; j < k; ++j)
        if (!(mask & (1u << j)))
            best = std::min(best, c[i][j] + brute_pairing(c, mask | (1u << i) | (1u << j), k, memo));
    // The memo is keyed by the mask alone, so it holds for one cost matrix only; callers start
    // each matrix with an empty map.
    return memo[mask] = best;
}

}  // namespace

TEST(Graph, KeepsInsertionOrderAndKeys) {
    Graph<std::string, int, int, std::string> g;
    g.add_edge("c", "a", 1, "segment");
    g.add_edge("a", "b", 2, "outline");
    g.add_edge("c", "a", 3, "outline");
    g.add_edge("b", "b", 4, "loop");
    // The ends of an edge are added as nodes in the order given, so the first edge puts "c" before
    // "a".
    EXPECT_EQ(g.nodes(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(g.neighbors("a"), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(g.edge_keys("a", "c"), (std::vector<std::string>{"segment", "outline"}));
    EXPECT_EQ(g.edge_data("a", "c", "outline"), 3);
    EXPECT_EQ(g.degree("b"), 3u);  // the loop counts twice
    // Edges come grouped by node in node order, not by time of insertion: both edges of "c"
    // precede the one from "a" to "b", though that was added second.
    auto edges = g.edges();
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0].key, "segment");
    EXPECT_EQ(edges[2].u, "a");
    EXPECT_EQ(edges[3].key, "loop");
    EXPECT_THROW(g.add_edge("x", "y"), GraphError);  // text keys must be given

    g.remove_node("a");
    // Three of the four edges touch "a", which leaves the loop on "b".
    EXPECT_EQ(g.number_of_edges(), 1u);
    EXPECT_FALSE(g.has_edge("c", "a"));
    g.add_node("a");
    // A node added again goes to the end and does not get its old place back.
    EXPECT_EQ(g.nodes(), (std::vector<std::string>{"c", "b", "a"}));

    IntGraph m;
    EXPECT_EQ(m.add_edge(1, 2), 0);
    // The ends are swapped, but without direction it is the same pair, so the numbering goes on
    // from 0 to 1.
    EXPECT_EQ(m.add_edge(2, 1), 1);
    m.remove_edge(1, 2, 0);
    EXPECT_EQ(m.add_edge(1, 2), 2);  // the count is taken, so the next free number
    m.remove_edge(1, 2);             // the newest one
    EXPECT_EQ(m.edge_keys(1, 2), (std::vector<int>{1}));

    // With the second flag false the graph holds one edge per pair, and adding it again from
    // either end replaces its data.
    Graph<int, int> simple(false, false);
    simple.add_edge(1, 2, 5);
    simple.add_edge(2, 1, 7);
    EXPECT_EQ(simple.number_of_edges(), 1u);
    EXPECT_EQ(simple.edge_data(1, 2), 7);
}

TEST(Graph, CoordinateNodesAndManyParallelEdges) {
    using PointGraph = Graph<std::pair<double, double>, int, NoData, int>;
    PointGraph g;
    // Nodes are found by value: 0 and -0 are the same coordinate.
    g.add_edge({0.0, 1.5}, {2.0, -0.0}, 10);
    EXPECT_TRUE(g.has_node({-0.0, 1.5}));
    EXPECT_TRUE(g.has_edge({2.0, 0.0}, {0.0, 1.5}));
    // This is the next double above 1.5, so coordinates are matched exactly, with no tolerance.
    EXPECT_FALSE(g.has_node({0.0, 1.5000000000000002}));
    // Parallel edges past the first few keep their order through removals and copies.
    for (int k = 1; k < 6; ++k) g.add_edge({0.0, 1.5}, {2.0, 0.0}, 10 + k);
    g.remove_edge({0.0, 1.5}, {2.0, 0.0}, 2);
    g.remove_edge({0.0, 1.5}, {2.0, 0.0}, 0);
    EXPECT_EQ(g.edge_keys({2.0, 0.0}, {0.0, 1.5}), (std::vector<int>{1, 3, 4, 5}));
    PointGraph copy = g;
    copy.add_edge({0.0, 1.5}, {2.0, 0.0}, 99, 7);
    // The copy has its own edge lists: the key 7 added to it must not show up here.
    EXPECT_EQ(g.edge_keys({0.0, 1.5}, {2.0, 0.0}), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(copy.edge_keys({0.0, 1.5}, {2.0, 0.0}), (std::vector<int>{1, 3, 4, 5, 7}));
    EXPECT_EQ(copy.edge_data({0.0, 1.5}, {2.0, 0.0}, 4), 14);
    // Many nodes: every one is found again at its index.
    PointGraph big;
    // Each edge brings two new nodes, so the first end of edge i gets index 2 * i. The lookup
    // below repeats the same arithmetic to arrive at the same bits.
    for (int i = 0; i < 20000; ++i) big.add_edge({i * 0.1, -i * 0.3}, {i * 0.1, -i * 0.3 - 0.05});
    for (int i = 0; i < 20000; i += 7) EXPECT_EQ(big.index_of({i * 0.1, -i * 0.3}), static_cast<std::size_t>(2 * i));
}

// Long parallel-edge lists survive their neighbour list growing and the graph moving; removing a node
// takes its edges from both ends, whether or not the graph keeps predecessor lists.
TEST(Graph, ParallelEdgesThroughGrowthAndNodeRemoval) {
    for (bool directed : {false, true}) {
        SCOPED_TRACE(directed);
        IntGraph g(directed);
        for (int k = 0; k < 5; ++k) g.add_edge(0, 1);
        for (int n = 2; n < 40; ++n) g.add_edge(0, n);  // moves the entry for 1 several times
        // Undirected, this is a sixth edge of the pair 0-1 and gets key 5. Directed, 1 to 0 is a
        // pair of its own and starts at key 0.
        g.add_edge(1, 0);
        g.add_edge(2, 1);
        IntGraph moved = std::move(g);
        const std::vector<int> five{0, 1, 2, 3, 4}, six{0, 1, 2, 3, 4, 5};
        EXPECT_EQ(moved.edge_keys(0, 1), directed ? five : six);
        EXPECT_EQ(moved.edge_keys(1, 0), directed ? std::vector<int>{0} : six);
        EXPECT_EQ(moved.degree(1), 7u);
        moved.remove_node(1);
        // There were 5 + 38 + 1 + 1 = 45 edges, and node 1 takes 7 with it: six shared with node 0
        // and one with node 2.
        EXPECT_EQ(moved.number_of_edges(), 38u);
        EXPECT_EQ(moved.degree(0), 38u);
        EXPECT_EQ(moved.degree(2), 1u);
        EXPECT_EQ(moved.predecessors(2), (std::vector<int>{0}));
        // Node 1 was the first neighbour of 0; once it is gone the next in insertion order leads.
        EXPECT_EQ(moved.edges_of(0).front().v, 2);
    }
}

// Nodes removed and added again at random, crowded into few hash slots: every lookup agrees
// with a plain map of what is in the graph.
TEST(Graph, NodeLookupsSurviveRemovals) {
    using PointGraph = Graph<std::pair<double, double>>;
    PointGraph g;
    std::map<std::pair<double, double>, std::size_t> model;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 499);
    for (int step = 0; step < 20000; ++step) {
        const std::pair<double, double> n{pick(rng) * 0.5, (pick(rng) % 3) * -0.25};
        // About half of the draws that hit a present node remove it. The rest add it a second
        // time, which must hand back the index it already has.
        if (model.count(n) && rng() % 2) {
            g.remove_node(n);
            model.erase(n);
        } else {
            const std::size_t i = g.add_node(n);
            // The model keeps the index from the first insertion and is not adjusted when other
            // nodes go, so this also requires that removals never renumber the nodes that stay.
            ASSERT_TRUE(model.emplace(n, i).second || model[n] == i);
        }
        if (step % 97 == 0)
            for (int x = 0; x < 500; ++x)
                for (int y = 0; y < 3; ++y) {
                    const std::pair<double, double> m{x * 0.5, y * -0.25};
                    const auto it = model.find(m);
                    // All 1500 possible coordinates are looked up, so removed and never added
                    // nodes must be reported absent too.
                    ASSERT_EQ(g.find_index(m), it == model.end() ? npos : it->second) << step;
                }
    }
    EXPECT_EQ(g.number_of_nodes(), model.size());
}

TEST(Graph, SubgraphAndCompose) {
    IntGraph g;
    g.add_edge(1, 2);
    g.add_edge(2, 3);
    g.add_edge(3, 1);
    auto sub = g.subgraph(std::vector<int>{3, 1});
    // The nodes follow the order of the graph, not that of the list passed in.
    EXPECT_EQ(sub.nodes(), (std::vector<int>{1, 3}));
    EXPECT_EQ(sub.number_of_edges(), 1u);
    IntGraph h;
    h.add_edge(3, 4);
    g.compose_from(h);
    EXPECT_EQ(g.nodes(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(g.number_of_edges(), 4u);
}

TEST(Graph, ShortestPathsMatchFloydWarshall) {
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        int n = 8;
        Graph<int, double> g(round % 2 == 1);
        for (int i = 0; i < n; ++i) g.add_node(i);
        std::uniform_int_distribution<int> pick(0, n - 1);
        std::uniform_real_distribution<double> w(0.5, 5.0);
        // Large enough to exceed any real path, yet two of them can still be added in the loops
        // below without leaving the range of a double.
        const double inf = 1e18;
        std::vector<std::vector<double>> d(n, std::vector<double>(n, inf));
        std::vector<std::vector<double>> hops(n, std::vector<double>(n, inf));
        for (int i = 0; i < n; ++i) d[i][i] = hops[i][i] = 0;
        for (int e = 0; e < 14; ++e) {
            int a = pick(rng), b = pick(rng);
            double x = w(rng);
            g.add_edge(a, b, x);
            // Parallel edges may be drawn, and only the lightest can lie on a shortest path.
            d[a][b] = std::min(d[a][b], x);
            hops[a][b] = std::min(hops[a][b], a == b ? 0.0 : 1.0);
            if (!g.is_directed()) {
                d[b][a] = d[a][b];
                hops[b][a] = hops[a][b];
            }
        }
        // k has to be the outer loop: after its pass, d[i][j] is the best path whose inner nodes
        // are all among 0..k.
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    d[i][j] = std::min(d[i][j], d[i][k] + d[k][j]);
                    hops[i][j] = std::min(hops[i][j], hops[i][k] + hops[k][j]);
                }
        for (int s = 0; s < n; ++s)
            for (int t = 0; t < n; ++t) {
                double len = -1;
                auto p = dijkstra_path(
                    g, s, t, [](const auto& e) { return e.data; }, &len);
                auto q = shortest_path(g, s, t);
                ASSERT_EQ(p.has_value(), d[s][t] < inf);
                ASSERT_EQ(q.has_value(), d[s][t] < inf);
                if (!p) continue;
                EXPECT_NEAR(len, d[s][t], 1e-9);
                EXPECT_EQ(p->front(), s);
                EXPECT_EQ(p->back(), t);
                // This search ignores the weights, so its path is measured in edges, one fewer
                // than its nodes.
                EXPECT_EQ(static_cast<double>(q->size() - 1), hops[s][t]);
            }
    }
}

TEST(Graph, Components) {
    IntGraph g;
    for (int i : {5, 1, 2, 3, 4}) g.add_node(i);
    g.add_edge(4, 1);
    g.add_edge(2, 3);
    EXPECT_EQ(connected_components(g), (std::vector<std::vector<int>>{{5}, {1, 4}, {2, 3}}));
    EXPECT_FALSE(is_connected(g));

    IntGraph d(true);
    for (auto [a, b] : std::vector<Pair>{{1, 2}, {2, 3}, {3, 1}, {3, 4}, {4, 5}, {5, 4}, {6, 6}}) d.add_edge(a, b);
    auto scc = strongly_connected_components(d);
    // Compared as a set, so the order in which components are found does not matter. The edge from
    // 3 to 4 has no way back and must not merge the two cycles.
    std::set<std::vector<int>> got(scc.begin(), scc.end());
    EXPECT_EQ(got, (std::set<std::vector<int>>{{1, 2, 3}, {4, 5}, {6}}));
    // Ignoring direction, that edge joins 1 to 5 into one component, beside node 6 with its loop.
    EXPECT_EQ(connected_components(d).size(), 2u);  // weakly
}

TEST(Matching, ExactAgainstBruteForce) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::size_t k = 2 * std::uniform_int_distribution<int>(1, 6)(rng);
        int maxc = round % 3 == 0 ? 3 : 100;  // many ties in some rounds
        std::vector<std::vector<std::int64_t>> c(k, std::vector<std::int64_t>(k, 0));
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = i + 1; j < k; ++j)
                c[i][j] = c[j][i] = std::uniform_int_distribution<int>(0, maxc)(rng);
        auto mate = min_weight_perfect_matching(c);
        // Ties allow several best matchings, so the total cost is compared and not the partners.
        std::int64_t total = 0;
        for (std::size_t i = 0; i < k; ++i) {
            ASSERT_GE(mate[i], 0);
            ASSERT_EQ(mate[mate[i]], static_cast<int>(i));
            // Each pair is seen from both ends and counted from the lower one.
            if (static_cast<std::size_t>(mate[i]) > i) total += c[i][mate[i]];
        }
        std::map<unsigned, std::int64_t> memo;
        EXPECT_EQ(total, brute_pairing(c, 0, k, memo)) << "round " << round;
    }
    EXPECT_THROW(min_weight_perfect_matching({{0}}), GraphError);
}

TEST(Euler, EulerisedRandomGraphsAreMinimal) {
    std::mt19937 rng(3);
    int checked = 0;
    for (int round = 0; round < 300 && checked < 120; ++round) {
        IntGraph g = random_connected_multigraph(rng, 14, std::uniform_int_distribution<int>(0, 10)(rng));
        std::vector<std::size_t> odd;
        for (std::size_t i : g.node_indices())
            if (g.degree_at(i) % 2) odd.push_back(i);
        // The number of odd nodes in a graph is always even, so this skips just the graphs where
        // all 14 are odd, and the brute force always gets an even count.
        if (odd.size() > 12) continue;
        ++checked;
        std::size_t before = g.number_of_edges();
        auto added = eulerize(g);
        EXPECT_TRUE(is_eulerian(g));
        for (const auto& [u, v] : added) EXPECT_EQ(g.edge_keys(u, v).size() >= 2, true);
        // The added count equals the brute-force minimum pairing of hop distances.
        std::vector<std::vector<std::int64_t>> c(odd.size(), std::vector<std::int64_t>(odd.size()));
        for (std::size_t a = 0; a < odd.size(); ++a) {
            auto dist = bfs_distances_at(g, odd[a]);  // doubling edges keeps hop distances
            for (std::size_t b = 0; b < odd.size(); ++b) c[a][b] = dist[odd[b]];
        }
        std::map<unsigned, std::int64_t> memo;
        // Joining two odd nodes h hops apart means doubling h edges, so the hop distances serve as
        // pairing costs.
        EXPECT_EQ(static_cast<std::int64_t>(g.number_of_edges() - before), brute_pairing(c, 0, odd.size(), memo));

        auto circuit = eulerian_circuit(g, 0);
        ASSERT_EQ(circuit.size(), g.number_of_edges());
        std::set<std::tuple<int, int, int>> used;
        int at = 0;
        for (const auto& e : circuit) {
            EXPECT_EQ(e.u, at);
            at = e.v;
            // The ends are sorted because the circuit may cross an edge either way; the key tells
            // parallel edges apart.
            used.insert({std::min(e.u, e.v), std::max(e.u, e.v), e.key});
        }
        EXPECT_EQ(at, 0);
        EXPECT_EQ(used.size(), circuit.size());  // every edge exactly once
    }
    // Skipped graphs check nothing, so this keeps the test from passing on too few.
    EXPECT_GT(checked, 50);

    IntGraph split;
    split.add_edge(1, 2);
    split.add_edge(3, 4);
    // Pairing 1 with 2 and 3 with 4 would make the degrees even, but no single circuit could cover
    // both halves.
    EXPECT_THROW(eulerize(split), GraphError);
    EXPECT_THROW(eulerian_circuit(split), GraphError);
}

TEST(Euler, DirectedCircuit) {
    IntGraph d(true);
    // Two cycles meet at node 0, so a walk that closes one of them early still has to take in the
    // other.
    for (auto [a, b] : std::vector<Pair>{{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 0}}) d.add_edge(a, b);
    auto c = eulerian_circuit(d, 0);
    ASSERT_EQ(c.size(), 5u);
    int at = 0;
    for (const auto& e : c) {
        EXPECT_EQ(e.u, at);
        EXPECT_TRUE(d.has_edge(e.u, e.v));
        at = e.v;
    }
}

TEST(Graph, OneEdgeAugmentation) {
    IntGraph g;
    g.add_edge(0, 1);
    g.add_edge(2, 3);
    g.add_node(4);
    std::vector<CandidateEdge<int>> cand{{1, 2, 5.0}, {0, 3, 2.0}, {3, 4, 1.0}, {1, 4, 9.0}, {0, 2, 2.0}};
    auto chosen = one_edge_augmentation(g, cand);
    // The nodes form three groups, {0, 1}, {2, 3} and {4}, so two edges join them: 3-4 at weight
    // 1, then one of weight 2.
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].weight, 1.0);
    EXPECT_EQ((Pair{chosen[1].u, chosen[1].v}), (Pair{0, 3}));  // the first of equal weights
    g.add_node(9);
    EXPECT_THROW(one_edge_augmentation(g, cand), GraphError);
    // No candidate reaches node 9, which is an error unless a partial result is allowed, as here.
    // Two edges are chosen again because the first call did not add its choice to the graph.
    EXPECT_EQ(one_edge_augmentation(g, cand, true).size(), 2u);
}

TEST(Graph, SimpleEdgePathsMatchBruteForce) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        IntGraph g = random_connected_multigraph(rng, 6, 4);
        // A simple path over 6 nodes has at most 5 edges, so a cutoff of 7 leaves the search
        // unlimited.
        for (std::size_t cutoff : {2u, 3u, 7u}) {
            std::set<std::vector<std::tuple<int, int, int>>> got;
            for_each_simple_edge_path(g, 0, 5, cutoff, [&](const auto& p) {
                std::vector<std::tuple<int, int, int>> t;
                for (const auto& e : p) t.emplace_back(e.u, e.v, e.key);
                // The set would hide a path reported twice, so each insertion must be new.
                EXPECT_TRUE(got.insert(t).second);
                return true;
            });
            // Brute force: extend every simple path by every edge.
            std::set<std::vector<std::tuple<int, int, int>>> want;
            std::function<void(int, std::vector<std::tuple<int, int, int>>&, std::set<int>&)> rec =
                [&](int at, auto& path, auto& seen) {
                    // The target is tested before the cutoff, so a path that arrives with exactly
                    // `cutoff` edges still counts.
                    if (at == 5) {
                        want.insert(path);
                        return;
                    }
                    if (path.size() == cutoff) return;
                    for (const auto& e : g.edges_of(at)) {
                        // The current node is in `seen` as well, so this also drops loops.
                        if (seen.count(e.v)) continue;
                        seen.insert(e.v);
                        path.emplace_back(e.u, e.v, e.key);
                        rec(e.v, path, seen);
                        path.pop_back();
                        seen.erase(e.v);
                    }
                };
            std::vector<std::tuple<int, int, int>> path;
            std::set<int> seen{0};
            rec(0, path, seen);
            EXPECT_EQ(got, want);
        }
    }
    IntGraph sq;
    for (auto [a, b] : std::vector<Pair>{{0, 1}, {0, 2}, {2, 3}, {3, 1}}) sq.add_edge(a, b);
    // The direct edge 0-1 is too short for the last argument, so the detour 0-2-3-1 with its three
    // edges is found. A cutoff of 2 rules that out too.
    auto first = first_simple_edge_path(sq, 0, 1, 7, 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 3u);
    EXPECT_FALSE(first_simple_edge_path(sq, 0, 1, 2, 2));
    std::vector<std::vector<int>> node_paths;
    for_each_simple_path(sq, 0, 1, 7, [&](const std::vector<int>& p) {
        node_paths.push_back(p);
        return true;
    });
    EXPECT_EQ(node_paths, (std::vector<std::vector<int>>{{0, 1}, {0, 2, 3, 1}}));
}

TEST(Graph, LabelledDepthFirstSearch) {
    IntGraph g;
    g.add_edge(0, 1);
    g.add_edge(1, 2);
    g.add_edge(2, 0);
    g.add_node(3);
    using L = LabeledEdge<int>;
    auto F = DfsLabel::Forward, N = DfsLabel::Nontree, R = DfsLabel::Reverse;
    // A root opens and closes with an edge to itself, which is all that the lone node 3 yields.
    // The step back to the parent is reported as Nontree, as in 1-0, and the edge 0-2 appears from
    // both ends, first from 2 and later from 0.
    EXPECT_EQ(dfs_labeled_edges(g), (std::vector<L>{{0, 0, F},
                                                    {0, 1, F},
                                                    {1, 0, N},
                                                    {1, 2, F},
                                                    {2, 1, N},
                                                    {2, 0, N},
                                                    {1, 2, R},
                                                    {0, 1, R},
                                                    {0, 2, N},
                                                    {0, 0, R},
                                                    {3, 3, F},
                                                    {3, 3, R}}));
}
