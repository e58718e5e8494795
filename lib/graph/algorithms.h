#pragma once

// Graph algorithms over `Graph`. Every search visits neighbours and parallel
// edges in insertion order, so equal inputs give equal answers.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <queue>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/exceptions.h"
#include "lib/graph/graph.h"
#include "lib/graph/matching.h"

namespace korvanell::graph {

// ---------------------------------------------------------------- shortest paths

// Hop counts from `source` to every node index (-1 when unreachable). Directed
// graphs follow edges forwards.
template <class G>
std::vector<long> bfs_distances_at(const G& g, std::size_t source, std::vector<std::size_t>* parent = nullptr) {
    std::vector<long> dist(g.index_bound(), -1);
    if (parent) parent->assign(g.index_bound(), npos);
    std::vector<std::size_t> queue{source};
    dist[source] = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        std::size_t u = queue[head];
        for (const auto& nb : g.adjacency_at(u)) {
            if (dist[nb.node] >= 0) continue;
            dist[nb.node] = dist[u] + 1;
            if (parent) (*parent)[nb.node] = u;
            queue.push_back(nb.node);
        }
    }
    return dist;
}

// A path with the fewest edges, as nodes from source to target; absent when
// target cannot be reached.
template <class G>
std::optional<std::vector<typename G::node_type>> shortest_path(const G& g, const typename G::node_type& source,
                                                                const typename G::node_type& target) {
    std::size_t s = g.index_of(source), t = g.index_of(target);
    std::vector<std::size_t> parent;
    auto dist = bfs_distances_at(g, s, &parent);
    if (dist[t] < 0) return std::nullopt;
    std::vector<typename G::node_type> path;
    for (std::size_t v = t; v != npos; v = parent[v]) path.push_back(g.node_at(v));
    std::reverse(path.begin(), path.end());
    return path;
}

// Weighted shortest path (Dijkstra). `weight(edge)` gives the non-negative
// weight of one edge (of `G::Edge`); between parallel edges the lightest counts.
template <class G, class WeightFn>
std::optional<std::vector<typename G::node_type>> dijkstra_path(const G& g, const typename G::node_type& source,
                                                                const typename G::node_type& target, WeightFn&& weight,
                                                                double* length = nullptr) {
    std::size_t s = g.index_of(source), t = g.index_of(target);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> dist(g.index_bound(), inf);
    std::vector<std::size_t> parent(g.index_bound(), npos);
    std::vector<char> done(g.index_bound(), 0);
    // (distance, push counter, node): the counter breaks ties first-come.
    using Item = std::tuple<double, std::uint64_t, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    std::uint64_t counter = 0;
    dist[s] = 0;
    heap.emplace(0.0, counter++, s);
    while (!heap.empty()) {
        auto [d, c, u] = heap.top();
        heap.pop();
        if (done[u]) continue;
        done[u] = 1;
        if (u == t) break;
        for (const auto& nb : g.adjacency_at(u)) {
            double w = inf;
            for (std::size_t e : nb.edges) w = std::min(w, static_cast<double>(weight(g.edge_at(e))));
            if (w < 0) throw GraphError("dijkstra: negative edge weight");
            double nd = d + w;
            if (nd < dist[nb.node]) {
                dist[nb.node] = nd;
                parent[nb.node] = u;
                heap.emplace(nd, counter++, nb.node);
            }
        }
    }
    if (dist[t] == inf) return std::nullopt;
    if (length) *length = dist[t];
    std::vector<typename G::node_type> path;
    for (std::size_t v = t; v != npos; v = parent[v]) path.push_back(g.node_at(v));
    std::reverse(path.begin(), path.end());
    return path;
}

// ---------------------------------------------------------------- components

// Connected components of an undirected graph (weakly connected ones of a
// directed graph), ordered by their first node; each lists its nodes in the
// graph's node order.
template <class G>
std::vector<std::vector<typename G::node_type>> connected_components(const G& g) {
    std::vector<long> comp(g.index_bound(), -1);
    long count = 0;
    std::vector<std::size_t> stack;
    for (std::size_t i : g.node_indices()) {
        if (comp[i] >= 0) continue;
        comp[i] = count;
        stack.assign(1, i);
        while (!stack.empty()) {
            std::size_t u = stack.back();
            stack.pop_back();
            auto visit = [&](const auto& list) {
                for (const auto& nb : list)
                    if (comp[nb.node] < 0) {
                        comp[nb.node] = count;
                        stack.push_back(nb.node);
                    }
            };
            visit(g.adjacency_at(u));
            if (g.is_directed()) visit(g.predecessors_at(u));
        }
        ++count;
    }
    std::vector<std::vector<typename G::node_type>> out(count);
    for (std::size_t i : g.node_indices()) out[comp[i]].push_back(g.node_at(i));
    return out;
}

template <class G>
bool is_connected(const G& g) {
    if (g.number_of_nodes() == 0) throw GraphError("connectivity is undefined for the null graph");
    return connected_components(g).size() == 1;
}

// Strongly connected components (iterative Tarjan), in the order they complete;
// each lists its nodes in the graph's node order.
template <class G>
std::vector<std::vector<typename G::node_type>> strongly_connected_components(const G& g) {
    const std::size_t n = g.index_bound();
    std::vector<long> index(n, -1), low(n, 0);
    std::vector<char> on_stack(n, 0);
    std::vector<std::size_t> stack;
    std::vector<std::vector<typename G::node_type>> out;
    long counter = 0;
    struct Frame {
        std::size_t node, next;
    };
    std::vector<Frame> call;
    for (std::size_t root : g.node_indices()) {
        if (index[root] >= 0) continue;
        call.push_back({root, 0});
        index[root] = low[root] = counter++;
        stack.push_back(root);
        on_stack[root] = 1;
        while (!call.empty()) {
            Frame& f = call.back();
            const auto& adj = g.adjacency_at(f.node);
            if (f.next < adj.size()) {
                std::size_t w = adj[f.next++].node;
                if (index[w] < 0) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    on_stack[w] = 1;
                    call.push_back({w, 0});
                } else if (on_stack[w]) {
                    low[f.node] = std::min(low[f.node], index[w]);
                }
                continue;
            }
            std::size_t v = f.node;
            call.pop_back();
            if (!call.empty()) low[call.back().node] = std::min(low[call.back().node], low[v]);
            if (low[v] == index[v]) {
                std::vector<std::size_t> members;
                std::size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    on_stack[w] = 0;
                    members.push_back(w);
                } while (w != v);
                std::sort(members.begin(), members.end());
                std::vector<typename G::node_type> comp;
                for (std::size_t m : members) comp.push_back(g.node_at(m));
                out.push_back(std::move(comp));
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- Euler

// Connected with every degree even (directed: strongly connected with in = out).
template <class G>
bool is_eulerian(const G& g) {
    if (g.number_of_nodes() == 0) return false;
    if (g.is_directed()) {
        for (std::size_t i : g.node_indices())
            if (g.in_degree_at(i) != g.out_degree_at(i)) return false;
        return strongly_connected_components(g).size() == 1;
    }
    for (std::size_t i : g.node_indices())
        if (g.degree_at(i) % 2) return false;
    return connected_components(g).size() == 1;
}

// An Eulerian circuit from `source` (the first node when absent) as the edges
// (u, v, key) in walking order. Hierholzer's method, always leaving a node by
// its oldest remaining edge.
template <class G>
std::vector<typename G::EdgeId> eulerian_circuit(const G& g,
                                                 std::optional<typename G::node_type> source = std::nullopt) {
    if (!is_eulerian(g)) throw GraphError("the graph is not Eulerian");
    // Remaining edges per node as positions into flat per-neighbour lists; an
    // edge used from one end is marked so the other end skips it.
    std::vector<char> used(g.edge_index_bound(), 0);
    std::vector<std::vector<std::size_t>> incident(g.index_bound());
    for (std::size_t i : g.node_indices())
        for (const auto& nb : g.adjacency_at(i))
            for (std::size_t e : nb.edges) incident[i].push_back(e);
    std::vector<std::size_t> cursor(g.index_bound(), 0);
    std::size_t start = source ? g.index_of(*source) : g.node_indices().front();

    auto next_edge = [&](std::size_t v) -> std::size_t {
        auto& list = incident[v];
        std::size_t& c = cursor[v];
        while (c < list.size() && used[list[c]]) ++c;
        return c < list.size() ? list[c] : npos;
    };
    struct Step {
        std::size_t node, edge;
    };
    std::vector<Step> stack{{start, npos}};
    std::vector<Step> done;
    while (!stack.empty()) {
        check_stop_flag();
        std::size_t v = stack.back().node;
        std::size_t e = next_edge(v);
        if (e == npos) {
            done.push_back(stack.back());
            stack.pop_back();
            continue;
        }
        used[e] = 1;
        const auto& ed = g.edge_at(e);
        std::size_t w = (ed.u == v) ? ed.v : ed.u;
        stack.push_back({w, e});
    }
    // `done` holds the circuit backwards: node k was reached through edge k.
    std::vector<typename G::EdgeId> out;
    out.reserve(done.size());
    for (std::size_t k = done.size(); k-- > 1;) {
        const auto& ed = g.edge_at(done[k - 1].edge);
        out.push_back({g.node_at(done[k].node), g.node_at(done[k - 1].node), ed.key});
    }
    return out;
}

// The node pairs whose edges must be doubled to make a connected undirected
// graph Eulerian with the fewest added edges: odd-degree nodes are paired by an
// exact minimum-weight perfect matching on hop distance, and each pair is
// joined along a shortest path. Pairs come in the order of the odd nodes.
template <class G>
std::vector<std::pair<typename G::node_type, typename G::node_type>> eulerize_edges(const G& g) {
    if (g.is_directed()) throw GraphError("eulerize needs an undirected graph");
    if (g.number_of_nodes() == 0) throw GraphError("cannot eulerize the null graph");
    if (connected_components(g).size() != 1) throw GraphError("G is not connected");
    std::vector<std::size_t> odd;
    for (std::size_t i : g.node_indices())
        if (g.degree_at(i) % 2) odd.push_back(i);
    std::vector<std::pair<typename G::node_type, typename G::node_type>> added;
    if (odd.empty()) return added;

    const std::size_t k = odd.size();
    std::vector<std::vector<std::int64_t>> cost(k, std::vector<std::int64_t>(k, 0));
    std::vector<std::vector<std::size_t>> parents(k);
    for (std::size_t a = 0; a < k; ++a) {
        check_stop_flag();
        auto dist = bfs_distances_at(g, odd[a], &parents[a]);
        for (std::size_t b = 0; b < k; ++b) cost[a][b] = dist[odd[b]];
    }
    auto mate = min_weight_perfect_matching(cost);
    for (std::size_t a = 0; a < k; ++a) {
        std::size_t b = static_cast<std::size_t>(mate[a]);
        if (b < a) continue;
        // Walk back from the partner to `a` along the search tree rooted at `a`.
        std::vector<std::size_t> path;
        for (std::size_t v = odd[b]; v != npos; v = parents[a][v]) path.push_back(v);
        std::reverse(path.begin(), path.end());
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            added.emplace_back(g.node_at(path[i]), g.node_at(path[i + 1]));
    }
    return added;
}

// Makes a connected undirected multigraph Eulerian in place by adding the edges
// of `eulerize_edges` with default data; returns them.
template <class G>
std::vector<std::pair<typename G::node_type, typename G::node_type>> eulerize(G& g) {
    if (!g.is_multigraph()) throw GraphError("eulerize needs a multigraph");
    auto added = eulerize_edges(g);
    for (const auto& [u, v] : added) g.add_edge(u, v);
    return added;
}

// ---------------------------------------------------------------- augmentation

template <class Node>
struct CandidateEdge {
    Node u, v;
    double weight = 1.0;
};

// The cheapest set of candidate edges that makes the graph connected (one-edge
// augmentation): Kruskal over the components, candidates taken by weight, ties
// in the given order. Fails when the candidates cannot connect the graph unless
// `partial` is set, in which case the best forest is returned.
template <class G>
std::vector<CandidateEdge<typename G::node_type>> one_edge_augmentation(
    const G& g, const std::vector<CandidateEdge<typename G::node_type>>& candidates, bool partial = false) {
    auto comps = connected_components(g);
    std::vector<std::size_t> comp_of(g.index_bound(), npos);
    for (std::size_t c = 0; c < comps.size(); ++c)
        for (const auto& n : comps[c]) comp_of[g.index_of(n)] = c;
    std::vector<std::size_t> parent(comps.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return candidates[a].weight < candidates[b].weight; });
    std::vector<CandidateEdge<typename G::node_type>> chosen;
    std::size_t sets = comps.size();
    for (std::size_t i : order) {
        if (sets <= 1) break;
        const auto& c = candidates[i];
        std::size_t a = g.find_index(c.u), b = g.find_index(c.v);
        if (a == npos || b == npos) throw GraphError("augmentation: a candidate edge names a node outside the graph");
        std::size_t ra = find(comp_of[a]), rb = find(comp_of[b]);
        if (ra == rb) continue;
        parent[ra] = rb;
        --sets;
        chosen.push_back(c);
    }
    if (sets > 1 && !partial) throw GraphError("Not possible to connect G with available edges");
    return chosen;
}

// ---------------------------------------------------------------- simple paths

// Calls `visit(path)` for every simple path from source to target of at most
// `cutoff` edges, as edges (u, v, key), in depth-first order over neighbours and
// parallel edges in insertion order. `visit` returns false to stop.
template <class G, class Visit>
void for_each_simple_edge_path(const G& g, const typename G::node_type& source, const typename G::node_type& target,
                               std::size_t cutoff, Visit&& visit) {
    std::size_t s = g.index_of(source), t = g.index_of(target);
    if (s == t || cutoff == 0) return;
    std::vector<char> on_path(g.index_bound(), 0);
    struct Frame {
        std::size_t node, nb, edge;
    };
    std::vector<Frame> stack{{s, 0, 0}};
    std::vector<typename G::EdgeId> path;
    on_path[s] = 1;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const auto& adj = g.adjacency_at(f.node);
        if (f.nb >= adj.size()) {
            on_path[f.node] = 0;
            stack.pop_back();
            if (!path.empty()) path.pop_back();
            continue;
        }
        const auto& nb = adj[f.nb];
        if (f.edge >= nb.edges.size() || on_path[nb.node]) {
            ++f.nb;
            f.edge = 0;
            continue;
        }
        std::size_t e = nb.edges[f.edge++];
        std::size_t from = f.node;
        typename G::EdgeId step{g.node_at(from), g.node_at(nb.node), g.edge_at(e).key};
        if (nb.node == t) {
            path.push_back(step);
            bool go_on = visit(static_cast<const std::vector<typename G::EdgeId>&>(path));
            path.pop_back();
            if (!go_on) return;
            continue;
        }
        if (path.size() + 1 < cutoff) {
            std::size_t next = nb.node;
            path.push_back(step);
            on_path[next] = 1;
            stack.push_back({next, 0, 0});
        }
    }
}

// The same walk reported as node lists from source to target (parallel edges
// give the same node list once per edge, in edge order).
template <class G, class Visit>
void for_each_simple_path(const G& g, const typename G::node_type& source, const typename G::node_type& target,
                          std::size_t cutoff, Visit&& visit) {
    std::vector<typename G::node_type> nodes;
    for_each_simple_edge_path(g, source, target, cutoff, [&](const std::vector<typename G::EdgeId>& p) {
        nodes.clear();
        nodes.push_back(p.front().u);
        for (const auto& e : p) nodes.push_back(e.v);
        return visit(static_cast<const std::vector<typename G::node_type>&>(nodes));
    });
}

// The first simple edge path (see `for_each_simple_edge_path`) with at least
// `min_edges` edges.
template <class G>
std::optional<std::vector<typename G::EdgeId>> first_simple_edge_path(const G& g, const typename G::node_type& source,
                                                                      const typename G::node_type& target,
                                                                      std::size_t cutoff, std::size_t min_edges = 1) {
    std::optional<std::vector<typename G::EdgeId>> found;
    for_each_simple_edge_path(g, source, target, cutoff, [&](const std::vector<typename G::EdgeId>& p) {
        if (p.size() < min_edges) return true;
        found = p;
        return false;
    });
    return found;
}

// ---------------------------------------------------------------- labelled DFS

enum class DfsLabel { Forward, Nontree, Reverse };

template <class Node>
struct LabeledEdge {
    Node u, v;
    DfsLabel label;
    bool operator==(const LabeledEdge&) const = default;
};

// Depth-first search that reports every step: (root, root, forward) to start a
// tree, (u, v, forward) for tree edges, (u, v, nontree) for edges to visited
// nodes, (u, v, reverse) when the search backs up from v to u, and (root, root,
// reverse) to end the tree. Without a source every node starts a tree in turn.
template <class G>
std::vector<LabeledEdge<typename G::node_type>> dfs_labeled_edges(
    const G& g, std::optional<typename G::node_type> source = std::nullopt) {
    using Node = typename G::node_type;
    std::vector<LabeledEdge<Node>> out;
    std::vector<char> visited(g.index_bound(), 0);
    std::vector<std::size_t> roots;
    if (source) {
        roots.push_back(g.index_of(*source));
    } else {
        roots = g.node_indices();
    }
    struct Frame {
        std::size_t parent, node, next;
    };
    for (std::size_t r : roots) {
        if (visited[r]) continue;
        out.push_back({g.node_at(r), g.node_at(r), DfsLabel::Forward});
        visited[r] = 1;
        std::vector<Frame> stack{{r, r, 0}};
        while (!stack.empty()) {
            Frame& f = stack.back();
            const auto& adj = g.adjacency_at(f.node);
            if (f.next < adj.size()) {
                std::size_t child = adj[f.next++].node;
                if (visited[child]) {
                    out.push_back({g.node_at(f.node), g.node_at(child), DfsLabel::Nontree});
                } else {
                    out.push_back({g.node_at(f.node), g.node_at(child), DfsLabel::Forward});
                    visited[child] = 1;
                    stack.push_back({f.node, child, 0});
                }
                continue;
            }
            Frame done = f;
            stack.pop_back();
            if (!stack.empty()) out.push_back({g.node_at(done.parent), g.node_at(done.node), DfsLabel::Reverse});
        }
        out.push_back({g.node_at(r), g.node_at(r), DfsLabel::Reverse});
    }
    return out;
}

}  // namespace korvanell::graph
