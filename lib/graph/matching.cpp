/*
 * Finds matchings in dense weight matrices with the primal-dual blossom method, where odd cycles
 * of vertices are shrunk into single blossoms and later reopened. The solver starts from an empty
 * matching and runs phases: each grows alternating trees from the unmatched vertices along tight
 * edges, adjusts the dual labels when no tight edge is left, and ends with one augmentation or
 * with the result. Labels, blossoms and mates carry over between phases, while tree state is
 * reset. Weights must be set before solving. The minimum-cost variant turns costs into weights and
 * goes through the maximum-weight entry point.
 */
#include "lib/graph/matching.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <stdexcept>

#include "lib/graph/graph.h"

namespace korvanell::graph {

namespace {

// Weighted blossom matching over dense matrices. Vertices are 1..n; blossoms get
// the numbers n+1..2n. Dual labels and edge weights are kept doubled so that
// every dual step stays integral.
class Blossom {
public:
    explicit Blossom(int n)
        : n_(n),
          nx_(n),
          g_(2 * n + 1, std::vector<E>(2 * n + 1)),
          lab_(2 * n + 1, 0),
          match_(2 * n + 1, 0),
          slack_(2 * n + 1, 0),
          st_(2 * n + 1, 0),
          pa_(2 * n + 1, 0),
          flower_from_(2 * n + 1, std::vector<int>(n + 1, 0)),
          s_(2 * n + 1, -1),
          vis_(2 * n + 1, 0),
          flower_(2 * n + 1) {
        for (int u = 1; u <= 2 * n; ++u)
            for (int v = 1; v <= 2 * n; ++v) g_[u][v] = E{u, v, 0};
    }

    void set_weight(int u, int v, std::int64_t w) {
        g_[u][v].w = w;
        g_[v][u].w = w;
    }

    // Vertex 0 stands for "none", so st_[0] must be 0 for lookups through an empty match_ to end
    // there. Each successful phase matches one more pair of vertices. Mates are returned 0-based,
    // with -1 for an unmatched vertex.
    std::vector<int> solve() {
        std::int64_t w_max = 0;
        for (int u = 0; u <= n_; ++u) {
            st_[u] = u;
            flower_[u].clear();
        }
        for (int u = 1; u <= n_; ++u)
            for (int v = 1; v <= n_; ++v) {
                flower_from_[u][v] = (u == v ? u : 0);
                w_max = std::max(w_max, g_[u][v].w);
            }
        for (int u = 1; u <= n_; ++u) lab_[u] = w_max;
        while (matching()) {}
        std::vector<int> mate(n_, -1);
        for (int u = 1; u <= n_; ++u)
            if (match_[u]) mate[u - 1] = match_[u] - 1;
        return mate;
    }

private:
    struct E {
        int u = 0, v = 0;
        std::int64_t w = 0;
    };

    // Reduced cost of an edge; zero means tight. Entries of g_ for blossoms keep real end
    // vertices, so the formula works for them too. With inputs 5 and 3 stored as 10 and 6, labels
    // start at 10, and the edges give 20 - 20 = 0 and 20 - 12 = 8.
    std::int64_t dist(const E& e) const { return lab_[e.u] + lab_[e.v] - g_[e.u][e.v].w * 2; }

    void update_slack(int u, int x) {
        if (!slack_[x] || dist(g_[u][x]) < dist(g_[slack_[x]][x])) slack_[x] = u;
    }
    // Rebuilds the best outer vertex for x from scratch. It reads st_ and s_, so both must be up
    // to date before the call.
    void set_slack(int x) {
        slack_[x] = 0;
        for (int u = 1; u <= n_; ++u)
            if (g_[u][x].w > 0 && st_[u] != x && s_[st_[u]] == 0) update_slack(u, x);
    }
    void q_push(int x) {
        if (x <= n_) {
            q_.push_back(x);
        } else {
            for (int y : flower_[x]) q_push(y);
        }
    }
    void set_st(int x, int b) {
        st_[x] = b;
        if (x > n_)
            for (int y : flower_[x]) set_st(y, b);
    }
    // Returns an even position for xr, reversing the cycle behind the base if needed: position 3
    // of 5 becomes 2. Callers must read flower_[b] only afterwards, since its order may change.
    int get_pr(int b, int xr) {
        auto& f = flower_[b];
        int pr = static_cast<int>(std::find(f.begin(), f.end(), xr) - f.begin());
        if (pr % 2 == 1) {
            std::reverse(f.begin() + 1, f.end());
            return static_cast<int>(f.size()) - pr;
        }
        return pr;
    }
    // Sets only u's side of the pair; the caller does the other. In a blossom, the members before
    // the one holding the end vertex are paired off as 0-1, 2-3 and so on, and the rotation makes
    // that member the new base.
    void set_match(int u, int v) {
        match_[u] = g_[u][v].v;
        if (u > n_) {
            E e = g_[u][v];
            int xr = flower_from_[u][e.u], pr = get_pr(u, xr);
            for (int i = 0; i < pr; ++i) set_match(flower_[u][i], flower_[u][i ^ 1]);
            set_match(xr, v);
            std::rotate(flower_[u].begin(), flower_[u].begin() + pr, flower_[u].end());
        }
    }
    void augment(int u, int v) {
        for (;;) {
            // The old mate must be read before set_match overwrites it; it leads one step towards
            // the root, whose old mate is 0.
            int xnv = st_[match_[u]];
            set_match(u, v);
            if (!xnv) return;
            set_match(xnv, st_[pa_[xnv]]);
            u = st_[pa_[xnv]];
            v = xnv;
        }
    }
    // Climbs from both sides in turn, two tree levels at a time. A fresh stamp for each call saves
    // clearing vis_. Zero means that the two vertices lie in different trees.
    int get_lca(int u, int v) {
        for (++stamp_; u || v; std::swap(u, v)) {
            if (u == 0) continue;
            if (vis_[u] == stamp_) return u;
            vis_[u] = stamp_;
            u = st_[match_[u]];
            if (u) u = st_[pa_[u]];
        }
        return 0;
    }
    void add_blossom(int u, int lca, int v) {
        // Numbers of expanded blossoms have st_ 0 and are taken again before nx_ grows.
        int b = n_ + 1;
        while (b <= nx_ && st_[b]) ++b;
        if (b > nx_) ++nx_;
        lab_[b] = 0;
        s_[b] = 0;
        match_[b] = match_[lca];
        flower_[b].clear();
        flower_[b].push_back(lca);
        for (int x = u, y; x != lca; x = st_[pa_[y]]) {
            flower_[b].push_back(x);
            flower_[b].push_back(y = st_[match_[x]]);
            // The mates were inner and become outer inside the blossom, so their edges have to be
            // scanned now.
            q_push(y);
        }
        // Turns the first side round so that the cycle runs from lca down to u, then across the
        // found edge to v and back up.
        std::reverse(flower_[b].begin() + 1, flower_[b].end());
        for (int x = v, y; x != lca; x = st_[pa_[y]]) {
            flower_[b].push_back(x);
            flower_[b].push_back(y = st_[match_[x]]);
            q_push(y);
        }
        set_st(b, b);
        for (int x = 1; x <= nx_; ++x) g_[b][x].w = g_[x][b].w = 0;
        for (int x = 1; x <= n_; ++x) flower_from_[b][x] = 0;
        // For each x the blossom takes over the member edge with the smallest dist, in both
        // directions, and notes which member holds each real vertex.
        for (int xs : flower_[b]) {
            for (int x = 1; x <= nx_; ++x)
                if (g_[b][x].w == 0 || dist(g_[xs][x]) < dist(g_[b][x])) {
                    g_[b][x] = g_[xs][x];
                    g_[x][b] = g_[x][xs];
                }
            for (int x = 1; x <= n_; ++x)
                if (flower_from_[xs][x]) flower_from_[b][x] = xs;
        }
        set_slack(b);
    }
    // Reopens an inner blossom whose label reached zero. The even path from the base to the member
    // where the tree enters stays in the tree; the rest become unreached. With five members and
    // entry at position 2, positions 0 and 2 are inner, 1 is outer, and 3 and 4 are unreached.
    void expand_blossom(int b) {
        for (int x : flower_[b]) set_st(x, x);
        int xr = flower_from_[b][g_[b][pa_[b]].u], pr = get_pr(b, xr);
        for (int i = 0; i < pr; i += 2) {
            int xs = flower_[b][i], xns = flower_[b][i + 1];
            pa_[xs] = g_[xns][xs].u;
            s_[xs] = 1;
            s_[xns] = 0;
            slack_[xs] = 0;
            set_slack(xns);
            q_push(xns);
        }
        s_[xr] = 1;
        pa_[xr] = pa_[b];
        for (std::size_t i = pr + 1; i < flower_[b].size(); ++i) {
            int xs = flower_[b][i];
            s_[xs] = -1;
            set_slack(xs);
        }
        st_[b] = 0;
    }
    // Handles a tight edge whose e.u is in an outer node. An unreached v joins as inner and its
    // mate as outer; an outer v gives an augmentation between two trees or a blossom within one.
    // An inner v needs nothing. True means the matching grew.
    bool on_found_edge(const E& e) {
        int u = st_[e.u], v = st_[e.v];
        if (s_[v] == -1) {
            pa_[v] = e.u;
            s_[v] = 1;
            int nu = st_[match_[v]];
            slack_[v] = slack_[nu] = 0;
            s_[nu] = 0;
            q_push(nu);
        } else if (s_[v] == 0) {
            int lca = get_lca(u, v);
            if (!lca) {
                augment(u, v);
                augment(v, u);
                return true;
            }
            add_blossom(u, lca, v);
        }
        return false;
    }
    bool matching() {
        std::fill(s_.begin() + 1, s_.begin() + nx_ + 1, -1);
        std::fill(slack_.begin() + 1, slack_.begin() + nx_ + 1, 0);
        q_.clear();
        for (int x = 1; x <= nx_; ++x)
            if (st_[x] == x && !match_[x]) {
                pa_[x] = 0;
                s_[x] = 0;
                q_push(x);
            }
        if (q_.empty()) return false;
        for (;;) {
            while (!q_.empty()) {
                int u = q_.front();
                q_.pop_front();
                if (s_[st_[u]] == 1) continue;
                for (int v = 1; v <= n_; ++v)
                    if (g_[u][v].w > 0 && st_[u] != st_[v]) {
                        if (dist(g_[u][v]) == 0) {
                            if (on_found_edge(g_[u][v])) return true;
                        } else {
                            update_slack(u, st_[v]);
                        }
                    }
            }
            std::int64_t d = std::numeric_limits<std::int64_t>::max();
            // The step is limited by what happens first: an inner blossom's label reaches zero, or
            // an edge to an unreached or another outer node becomes tight. Between outer nodes
            // both ends drop, so the gap closes at 2d and is halved.
            for (int b = n_ + 1; b <= nx_; ++b)
                if (st_[b] == b && s_[b] == 1) d = std::min(d, lab_[b] / 2);
            for (int x = 1; x <= nx_; ++x)
                if (st_[x] == x && slack_[x]) {
                    if (s_[x] == -1) {
                        d = std::min(d, dist(g_[slack_[x]][x]));
                    } else if (s_[x] == 0) {
                        d = std::min(d, dist(g_[slack_[x]][x]) / 2);
                    }
                }
            for (int u = 1; u <= n_; ++u) {
                if (s_[st_[u]] == 0) {
                    // An outer label that would reach zero ends the search for good. Labels may be
                    // left half updated, as solve only reads match_ after this.
                    if (lab_[u] <= d) return false;
                    lab_[u] -= d;
                } else if (s_[st_[u]] == 1) {
                    lab_[u] += d;
                }
            }
            for (int b = n_ + 1; b <= nx_; ++b)
                if (st_[b] == b) {
                    if (s_[st_[b]] == 0) {
                        lab_[b] += d * 2;
                    } else if (s_[st_[b]] == 1) {
                        lab_[b] -= d * 2;
                    }
                }
            q_.clear();
            // Edges made tight by the step are found through slack_. The st_ test skips a slack
            // vertex that has since been absorbed into x.
            for (int x = 1; x <= nx_; ++x)
                if (st_[x] == x && slack_[x] && st_[slack_[x]] != x && dist(g_[slack_[x]][x]) == 0)
                    if (on_found_edge(g_[slack_[x]][x])) return true;
            for (int b = n_ + 1; b <= nx_; ++b)
                if (st_[b] == b && s_[b] == 1 && lab_[b] == 0) expand_blossom(b);
        }
    }

    // Real vertices are 1..n_, and nx_ is the highest number in use so far.
    int n_, nx_;
    std::vector<std::vector<E>> g_;
    std::vector<std::int64_t> lab_;
    // match_, slack_ and pa_ hold real vertices even for blossoms; st_ maps them to the outermost
    // node.
    std::vector<int> match_, slack_, st_, pa_;
    std::vector<std::vector<int>> flower_from_;
    // s_ is -1 for unreached, 0 for outer and 1 for inner.
    std::vector<int> s_, vis_;
    // Members in cycle order, base first.
    std::vector<std::vector<int>> flower_;
    std::deque<int> q_;
    int stamp_ = 0;
};

}  // namespace

// Only entries above the diagonal are read, and those not above zero count as no edge.
std::vector<int> max_weight_matching(const std::vector<std::vector<std::int64_t>>& weight) {
    int n = static_cast<int>(weight.size());
    if (n == 0) return {};
    Blossom b(n);
    for (int u = 0; u < n; ++u) {
        if (static_cast<int>(weight[u].size()) != n) throw GraphError("matching: the weight matrix is not square");
        for (int v = u + 1; v < n; ++v)
            if (weight[u][v] > 0) b.set_weight(u + 1, v + 1, weight[u][v] * 2);
    }
    return b.solve();
}

std::vector<int> min_weight_perfect_matching(const std::vector<std::vector<std::int64_t>>& cost) {
    std::size_t n = cost.size();
    if (n % 2) throw GraphError("matching: a perfect matching needs an even number of nodes");
    if (n == 0) return {};
    std::int64_t cmax = 0;
    for (const auto& row : cost)
        for (std::int64_t c : row) {
            if (c < 0) throw GraphError("matching: costs must not be negative");
            cmax = std::max(cmax, c);
        }
    // Turning costs into weights C − c with C above (n/2)·cmax makes every perfect
    // matching outweigh every smaller one, so the heaviest matching is the cheapest
    // perfect one.
    std::int64_t big = static_cast<std::int64_t>(n / 2) * cmax + 1;
    std::vector<std::vector<std::int64_t>> w(n, std::vector<std::int64_t>(n, 0));
    for (std::size_t u = 0; u < n; ++u)
        for (std::size_t v = 0; v < n; ++v)
            if (u != v) w[u][v] = big - cost[u][v];
    auto mate = max_weight_matching(w);
    for (int m : mate)
        if (m < 0) throw GraphError("matching: no perfect matching found");
    return mate;
}

}  // namespace korvanell::graph
