#include "lib/stitches/meander_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <tuple>

#include "lib/debug/debug.h"
#include "lib/exceptions.h"
#include "lib/graph/algorithms.h"
#include "lib/i18n.h"
#include "lib/stitches/contour_fill.h"
#include "lib/stitches/running_stitch.h"
#include "lib/stitches/smoothing.h"
#include "lib/utils/clamp_path.h"
#include "lib/utils/geometry.h"
#include "lib/utils/list.h"
#include "lib/utils/prng.h"
#include "toolkit/text.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;

namespace {

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

Point point_of(const MeanderNode& n) { return {n.first, n.second}; }

// The rings of every polygon of the shape, outer and inner.
std::vector<DebugLineString> outline_lines(const GeometryView& shape) {
    std::vector<DebugLineString> lines;
    for (const GeometryView& polygon : shape.parts()) {
        if (polygon.type() != geos::GeomType::Polygon || polygon.is_empty()) continue;
        lines.push_back(polygon.exterior_ring().coords());
        for (const GeometryView& ring : polygon.interior_rings()) lines.push_back(ring.coords());
    }
    return lines;
}

double distance2(const MeanderNode& a, const MeanderNode& b) {
    const double dx = a.first - b.first, dy = a.second - b.second;
    return dx * dx + dy * dy;
}

// A static 2-d tree over the graph's nodes, each carrying a component label. A subtree
// whose nodes all carry one label remembers it, so that a search for the nearest node
// of another label skips whole stretches of its own component at once.
class LabelledTree {
public:
    LabelledTree(std::vector<MeanderNode> points, std::vector<std::uint32_t> order)
        : pts_(std::move(points)), idx_(std::move(order)) {
        nodes_.resize(idx_.size());
        if (!idx_.empty()) build(0, idx_.size(), 0);
    }

    // Labels by node number (the position in the constructor's point list).
    void relabel(const std::vector<std::uint32_t>& label) {
        if (!idx_.empty()) summarise(0, idx_.size(), label);
    }

    // The nearest node whose label differs from `own` and that lies no farther than
    // √bound2: (squared distance, node number); NONE when there is none. Ties go to the
    // lower node number.
    std::pair<double, std::uint32_t> nearest_other(const MeanderNode& p, std::uint32_t own,
                                                   const std::vector<std::uint32_t>& label, double bound2) const {
        std::pair<double, std::uint32_t> best{bound2, NONE};
        if (!idx_.empty()) search(0, idx_.size(), p, own, label, best);
        return best;
    }

private:
    struct Range {
        double x0, y0, x1, y1;
        std::uint32_t uniform = NONE;  // the one label of the range, or NONE when mixed
    };

    // The range [lo, hi) keeps its summary at nodes_[(lo + hi) / 2].
    void build(std::size_t lo, std::size_t hi, int depth) {
        Range& r = nodes_[(lo + hi) / 2];
        r.x0 = r.y0 = std::numeric_limits<double>::infinity();
        r.x1 = r.y1 = -std::numeric_limits<double>::infinity();
        for (std::size_t i = lo; i < hi; ++i) {
            const auto& q = pts_[idx_[i]];
            r.x0 = std::min(r.x0, q.first);
            r.x1 = std::max(r.x1, q.first);
            r.y0 = std::min(r.y0, q.second);
            r.y1 = std::max(r.y1, q.second);
        }
        if (hi - lo <= LEAF) return;
        const std::size_t mid = (lo + hi) / 2;
        const bool by_x = (r.x1 - r.x0) >= (r.y1 - r.y0);
        (void)depth;
        std::nth_element(idx_.begin() + static_cast<std::ptrdiff_t>(lo),
                         idx_.begin() + static_cast<std::ptrdiff_t>(mid),
                         idx_.begin() + static_cast<std::ptrdiff_t>(hi), [&](std::uint32_t a, std::uint32_t b) {
                             const auto& pa = pts_[a];
                             const auto& pb = pts_[b];
                             return by_x ? std::pair(pa.first, a) < std::pair(pb.first, b)
                                         : std::pair(pa.second, a) < std::pair(pb.second, b);
                         });
        // The summary slot of this range is its middle, which the halves leave alone.
        const Range saved = r;
        build(lo, mid, depth + 1);
        build(mid + 1, hi, depth + 1);
        nodes_[mid] = saved;
    }

    std::uint32_t summarise(std::size_t lo, std::size_t hi, const std::vector<std::uint32_t>& label) {
        std::uint32_t u;
        if (hi - lo <= LEAF) {
            u = label[idx_[lo]];
            for (std::size_t i = lo + 1; i < hi; ++i)
                if (label[idx_[i]] != u) u = NONE;
        } else {
            const std::size_t mid = (lo + hi) / 2;
            const std::uint32_t a = summarise(lo, mid, label);
            const std::uint32_t b = summarise(mid + 1, hi, label);
            const std::uint32_t m = label[idx_[mid]];
            u = (a == m && b == m) ? m : NONE;
        }
        nodes_[(lo + hi) / 2].uniform = u;
        return u;
    }

    static double box_distance2(const Range& r, const MeanderNode& p) {
        const double dx = std::max({r.x0 - p.first, 0.0, p.first - r.x1});
        const double dy = std::max({r.y0 - p.second, 0.0, p.second - r.y1});
        return dx * dx + dy * dy;
    }

    void consider(std::uint32_t n, const MeanderNode& p, std::uint32_t own, const std::vector<std::uint32_t>& label,
                  std::pair<double, std::uint32_t>& best) const {
        if (label[n] == own) return;
        const std::pair<double, std::uint32_t> c{distance2(pts_[n], p), n};
        if (c < best) best = c;
    }

    void search(std::size_t lo, std::size_t hi, const MeanderNode& p, std::uint32_t own,
                const std::vector<std::uint32_t>& label, std::pair<double, std::uint32_t>& best) const {
        const Range& r = nodes_[(lo + hi) / 2];
        if (r.uniform == own) return;
        if (box_distance2(r, p) > best.first) return;
        if (hi - lo <= LEAF) {
            for (std::size_t i = lo; i < hi; ++i) consider(idx_[i], p, own, label, best);
            return;
        }
        const std::size_t mid = (lo + hi) / 2;
        consider(idx_[mid], p, own, label, best);
        // The nearer half first, so that the farther one is mostly cut off.
        const std::size_t llo = lo, lhi = mid, rlo = mid + 1, rhi = hi;
        auto near_of = [&](std::size_t a, std::size_t b) {
            return a < b ? box_distance2(nodes_[(a + b) / 2], p) : std::numeric_limits<double>::infinity();
        };
        const double dl = near_of(llo, lhi), dr = near_of(rlo, rhi);
        if (dl <= dr) {
            if (llo < lhi) search(llo, lhi, p, own, label, best);
            if (rlo < rhi) search(rlo, rhi, p, own, label, best);
        } else {
            if (rlo < rhi) search(rlo, rhi, p, own, label, best);
            if (llo < lhi) search(llo, lhi, p, own, label, best);
        }
    }

    static constexpr std::size_t LEAF = 8;
    std::vector<MeanderNode> pts_;
    std::vector<std::uint32_t> idx_;
    std::vector<Range> nodes_;
};

// The working form of the graph while the path grows: neighbours by node index, in the
// graph's order, with edges taken out as the path uses them.
struct Adjacency {
    std::vector<std::vector<std::uint32_t>> next;

    explicit Adjacency(const TileGraph& g) : next(g.index_bound()) {
        for (std::size_t i : g.node_indices())
            for (const auto& nb : g.adjacency_at(i))
                if (!nb.edges.empty()) next[i].push_back(static_cast<std::uint32_t>(nb.node));
    }
    void remove(std::uint32_t a, std::uint32_t b) {
        std::erase(next[a], b);
        std::erase(next[b], a);
    }
};

// Searches detours: simple paths from a source to a target through free nodes, in
// depth-first order over the neighbours as the graph lists them, the first of at least
// `min_edges` and at most `max_edges` edges. A branch that could not reach the target
// within the remaining edges, however long its edges, is not entered.
class DetourSearch {
public:
    DetourSearch(const TileGraph& g, const Adjacency& adj, const std::vector<char>& free)
        : g_(g), adj_(adj), free_(free), on_path_(adj.next.size(), 0) {
        double longest = 0;
        for (std::size_t i : g.node_indices())
            for (std::uint32_t j : adj.next[i]) longest = std::max(longest, distance2(g.node_at(i), g.node_at(j)));
        longest_ = std::sqrt(longest) * (1 + 1e-9) + 1e-9;
    }

    // The nodes of the detour from source to target (both included), or empty.
    std::vector<std::uint32_t> find(std::uint32_t source, std::uint32_t target, std::size_t min_edges,
                                    std::size_t max_edges) {
        path_.assign(1, source);
        target_ = target;
        min_ = min_edges;
        max_ = max_edges;
        target_point_ = g_.node_at(target);
        on_path_[source] = 1;
        const bool found = walk(source);
        for (std::uint32_t n : path_) on_path_[n] = 0;
        if (!found) path_.clear();
        return path_;
    }

private:
    bool walk(std::uint32_t at) {
        const std::size_t edges = path_.size() - 1;
        for (std::uint32_t n : adj_.next[at]) {
            if (on_path_[n]) continue;
            if (n == target_) {
                if (edges + 1 >= min_) {
                    path_.push_back(n);
                    return true;
                }
                continue;
            }
            if (!free_[n] || edges + 1 >= max_) continue;
            const std::size_t left = max_ - edges - 1;
            if (std::sqrt(distance2(g_.node_at(n), target_point_)) > static_cast<double>(left) * longest_) continue;
            path_.push_back(n);
            on_path_[n] = 1;
            if (walk(n)) return true;
            on_path_[n] = 0;
            path_.pop_back();
        }
        return false;
    }

    const TileGraph& g_;
    const Adjacency& adj_;
    const std::vector<char>& free_;
    std::vector<char> on_path_;
    std::vector<std::uint32_t> path_;
    std::uint32_t target_ = NONE;
    MeanderNode target_point_;
    std::size_t min_ = 0, max_ = 0;
    double longest_ = 0;
};

GeometryView exterior_of(const Geometry& polygon) {
    return polygon.type() == geos::GeomType::Polygon && !polygon.is_empty() ? polygon.exterior_ring() : GeometryView();
}

// The number of tile lines a graph over `shape` would hold, and the copies the graph
// generation loops over: both grow with the square of (shape size / tile size).
bool too_many_tile_lines(const Tile& tile, const GeometryView& shape, std::pair<double, double> scale) {
    const TileGeometry g = tile.read_geometry();
    const Box b = shape.bounds();
    const double sx = std::abs(scale.first), sy = std::abs(scale.second);
    const Point s0(g.shift0.x * sx, g.shift0.y * sy), s1(g.shift1.x * sx, g.shift1.y * sy);
    const double cell = std::abs(s0.x * s1.y - s0.y * s1.x);
    const double shortest = std::min(s0.length(), s1.length());
    if (!(cell > 0) || !(shortest > 0)) return false;  // the tile graph itself refuses such a tile
    const double lines = (b.width() + shortest) * (b.height() + shortest) / cell * static_cast<double>(g.lines.size());
    const double per_side = 2 * std::ceil(std::hypot(b.width(), b.height()) / shortest);
    return !(lines <= MAX_MEANDER_TILE_LINES) || !(per_side * per_side <= 16 * MAX_MEANDER_TILE_LINES);
}

std::string no_graph_message() {
    return _(
        "Could not build graph for meander stitching. Try to enlarge your shape or scale your meander pattern "
        "down.");
}

}  // namespace

const Tile* get_tile(const std::vector<Tile>& tiles, const std::string& id) {
    for (const Tile& t : tiles)
        if (t.id() == id) return &t;
    return tiles.empty() ? nullptr : &tiles.back();
}

std::vector<MeanderEdge> ensure_connected(TileGraph& graph) {
    const auto components = graph::connected_components(graph);
    if (components.size() <= 1) return {};

    // Closest node pairs between components by nearest-neighbour search (Boruvka rounds:
    // every group of components finds its nearest outside node), never by comparing all
    // pairs of nodes. The candidates hold every edge of a cheapest connection; the
    // augmentation picks that connection from them.
    std::vector<MeanderNode> points;
    std::vector<std::uint32_t> component;
    for (std::uint32_t c = 0; c < components.size(); ++c)
        for (const auto& n : components[c]) {
            points.push_back(n);
            component.push_back(c);
        }
    std::vector<std::uint32_t> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    LabelledTree tree(points, order);

    std::vector<std::uint32_t> group(components.size());
    std::iota(group.begin(), group.end(), 0);
    auto find = [&](std::uint32_t x) {
        while (group[x] != x) x = group[x] = group[group[x]];
        return x;
    };
    std::vector<graph::CandidateEdge<MeanderNode>> candidates;
    std::vector<std::uint32_t> label(points.size());
    std::size_t groups = components.size();
    while (groups > 1) {
        check_stop_flag();
        for (std::size_t i = 0; i < points.size(); ++i) label[i] = find(component[i]);
        tree.relabel(label);
        // The largest group asks nothing: every other group finds its nearest neighbour, the
        // largest among them, so each round still at least halves the others. Its nodes
        // are most of the graph, and the farther they lie from the others the longer
        // their searches would take.
        std::vector<std::size_t> size(components.size(), 0);
        for (std::size_t i = 0; i < points.size(); ++i) ++size[label[i]];
        const auto largest = static_cast<std::uint32_t>(std::max_element(size.begin(), size.end()) - size.begin());
        // Per group: (squared distance, own node, other node), the smallest; each search
        // only looks nearer than what its group has found.
        std::vector<std::tuple<double, std::uint32_t, std::uint32_t>> best(components.size(),
                                                                           {std::numeric_limits<double>::infinity(),
                                                                            NONE, NONE});
        for (std::uint32_t i = 0; i < points.size(); ++i) {
            if (label[i] == largest) continue;
            auto [d, other] = tree.nearest_other(points[i], label[i], label, std::get<0>(best[label[i]]));
            if (other == NONE) continue;
            auto& b = best[label[i]];
            if (std::tuple(d, i, other) < b) b = {d, i, other};
        }
        bool joined = false;
        for (std::uint32_t g = 0; g < best.size(); ++g) {
            const auto& [d, a, b] = best[g];
            if (a == NONE) continue;
            candidates.push_back({points[a], points[b], std::sqrt(d)});
            const std::uint32_t ra = find(component[a]), rb = find(component[b]);
            if (ra != rb) {
                group[ra] = rb;
                --groups;
                joined = true;
            }
        }
        if (!joined) break;
    }

    std::vector<MeanderEdge> added;
    for (const auto& e : graph::one_edge_augmentation(graph, candidates, true)) {
        check_stop_flag();
        graph.add_edge(e.u, e.v);
        added.emplace_back(e.u, e.v);
    }
    return added;
}

std::pair<MeanderNode, MeanderNode> find_starting_and_ending_nodes(const TileGraph& graph, const GeometryView& shape,
                                                                   std::optional<Point> starting_point,
                                                                   std::optional<Point> ending_point) {
    const Geometry polygon = ensure_polygon(shape);
    const GeometryView exterior = exterior_of(polygon);
    if (!starting_point && !exterior.is_null()) starting_point = exterior.first_coord();
    if (!ending_point && !exterior.is_null() && starting_point) {
        double at = exterior.project(*starting_point, true) + 0.5;
        at -= std::floor(at);
        ending_point = from_geometry_point(exterior.interpolate(at, true));
    }
    const Point from = starting_point.value_or(Point(0, 0)), to = ending_point.value_or(from);

    std::size_t start = graph::npos;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i : graph.node_indices()) {
        const double d = point_of(graph.node_at(i)).distance(from);
        if (d < best) best = d, start = i;
    }
    if (start == graph::npos) throw MeanderGraphError(no_graph_message());
    std::size_t end = graph::npos;
    best = std::numeric_limits<double>::infinity();
    for (std::size_t i : graph.node_indices()) {
        if (i == start) continue;
        const double d = point_of(graph.node_at(i)).distance(to);
        if (d < best) best = d, end = i;
    }
    if (end == graph::npos) throw MeanderGraphError(no_graph_message());
    return {graph.node_at(start), graph.node_at(end)};
}

std::vector<MeanderEdge> generate_meander_path(TileGraph& graph, const MeanderNode& start, const MeanderNode& end,
                                               const std::function<double()>& random) {
    auto timer = debug().time_this("generate meander path");
    const auto initial = graph::shortest_path(graph, start, end);
    if (!initial || initial->size() < 2) throw MeanderGraphError(no_graph_message());

    Adjacency adj(graph);
    const std::size_t n = adj.next.size();
    // The path as a doubly linked list over node indices: its nodes never repeat.
    std::vector<std::uint32_t> next(n, NONE), prev(n, NONE);
    std::vector<char> free(n, 0);
    for (std::size_t i : graph.node_indices()) free[i] = 1;
    std::vector<std::uint32_t> init;
    for (const auto& node : *initial) init.push_back(static_cast<std::uint32_t>(graph.index_of(node)));
    for (std::size_t k = 0; k < init.size(); ++k) {
        free[init[k]] = 0;
        if (k + 1 < init.size()) {
            next[init[k]] = init[k + 1];
            prev[init[k + 1]] = init[k];
            adj.remove(init[k], init[k + 1]);
        }
    }

    // An edge is named by its first node and a pair by its middle one, each with the
    // neighbours it had when listed: a listing whose neighbours have changed since is
    // out of date and passed over. Graph and free nodes only ever shrink, so an edge or
    // pair that found no detour never will; each is tried once.
    using EdgeItem = std::pair<std::uint32_t, std::uint32_t>;
    using PairItem = std::array<std::uint32_t, 3>;
    std::vector<EdgeItem> edges;
    std::vector<PairItem> pairs;
    for (std::size_t k = 0; k + 1 < init.size(); ++k) edges.emplace_back(init[k], init[k + 1]);
    for (std::size_t k = 1; k + 1 < init.size(); ++k) pairs.push_back({init[k - 1], init[k], init[k + 1]});

    DetourSearch search(graph, adj, free);
    // Puts the detour's nodes (first and last already on the path) in place, and lists
    // its edges and the pairs around them.
    auto splice = [&](const std::vector<std::uint32_t>& detour) {
        const std::uint32_t first = detour.front(), last = detour.back();
        for (std::size_t k = 0; k + 1 < detour.size(); ++k) {
            adj.remove(detour[k], detour[k + 1]);
            next[detour[k]] = detour[k + 1];
            prev[detour[k + 1]] = detour[k];
            edges.emplace_back(detour[k], detour[k + 1]);
        }
        for (std::size_t k = 1; k + 1 < detour.size(); ++k) free[detour[k]] = 0;
        if (prev[first] != NONE) pairs.push_back({prev[first], first, detour[1]});
        for (std::size_t k = 1; k + 1 < detour.size(); ++k) pairs.push_back({detour[k - 1], detour[k], detour[k + 1]});
        if (next[last] != NONE) pairs.push_back({detour[detour.size() - 2], last, next[last]});
    };

    while (true) {
        while (!edges.empty()) {
            check_stop_flag();
            const auto [u, v] = poprandom(edges, random);
            if (next[u] != v) continue;
            auto detour = search.find(u, v, 2, 7);
            if (!detour.empty()) splice(detour);
        }
        bool replaced = false;
        while (!pairs.empty()) {
            check_stop_flag();
            const auto [a, b, c] = poprandom(pairs, random);
            if (next[a] != b || next[b] != c) continue;
            auto detour = search.find(a, c, 3, 10);
            if (detour.empty()) continue;
            // The middle node leaves the path; its edges are already out of the graph.
            next[b] = prev[b] = NONE;
            splice(detour);
            replaced = true;
            break;
        }
        if (!replaced) break;
    }

    // The used edges leave the caller's graph, so that it holds what the path left over.
    std::vector<MeanderEdge> path;
    for (std::uint32_t at = init.front(); next[at] != NONE; at = next[at]) {
        path.emplace_back(graph.node_at(at), graph.node_at(next[at]));
        if (graph.has_edge(path.back().first, path.back().second))
            graph.remove_edge(path.back().first, path.back().second);
    }
    return path;
}

std::vector<Point> path_to_points(const std::vector<MeanderEdge>& path) {
    std::vector<Point> points;
    if (path.empty()) return points;
    points.reserve(path.size() + 1);
    for (const auto& e : path) points.push_back(point_of(e.first));
    points.push_back(point_of(path.back().second));
    return points;
}

std::vector<Point> zigzag_stitch(const std::vector<Point>& stitches, double /*zigzag_spacing*/, double zigzag_width) {
    std::vector<Point> out = stitches;
    const double half = zigzag_width / 2;
    for (std::size_t i = 0; i + 1 < stitches.size(); ++i) {
        const Point step = stitches[i + 1] - stitches[i];
        const double length = step.length();
        if (!(length > 0)) continue;
        const Point d = step * (1 / length);
        const Point left(-d.y, d.x);
        out[i] = stitches[i] + left * (i % 2 == 0 ? half : -half);
    }
    return out;
}

std::vector<Point> post_process(const std::vector<Point>& points, const GeometryView& unexpanded_shape,
                                const MeanderFillParams& params) {
    auto timer = debug().time_this("meander post-processing");
    std::vector<Point> stitches = smooth_path(points, params.smoothness);
    const bool zigzag = params.zigzag_spacing > 0;
    if (zigzag) {
        stitches = even_running_stitch(stitches, {params.zigzag_spacing / 2}, params.running_stitch_tolerance);
        stitches = zigzag_stitch(stitches, params.zigzag_spacing, params.zigzag_width);
    }
    if (params.clip) stitches = clamp_path_to_polygon(stitches, unexpanded_shape, params.running_stitch_length, false);
    if (params.clip || !zigzag)
        stitches = even_running_stitch(stitches, {params.running_stitch_length}, params.running_stitch_tolerance);
    stitches = bean_stitch(stitches, params.bean_stitch_repeats);
    append_doubling_repeats(stitches, params.repeats);
    return stitches;
}

std::vector<Point> meander_fill(const std::vector<Tile>& tiles, const MeanderFillParams& params,
                                const GeometryView& shape, const GeometryView& unexpanded_shape,
                                std::size_t shape_index, std::optional<Point> starting_point,
                                std::optional<Point> ending_point) {
    const Tile* tile = get_tile(tiles, params.meander_pattern);
    if (!tile) {
        // Without a pattern only the underlay would be sewn, which looks like a finished fill.
        const std::filesystem::path folder = required_bundled_item("tiles");
        throw UserError(
            toolkit::replace_all(_("Korvanell finds no meander pattern in %(folder)s; please install Korvanell again."),
                                 "%(folder)s", folder.string()));
    }
    debug().log("meander pattern: %s", params.meander_pattern);
    debug().log("tile name: %s", tile->name());
    debug().log("smoothness: %s", params.smoothness);

    if (shape.is_null() || shape.is_empty()) throw MeanderGraphError(no_graph_message());
    if (too_many_tile_lines(*tile, shape, params.meander_scale))
        throw MeanderGraphError(
            _("The meander pattern is scaled too small for this shape: it would need more copies of the pattern than "
              "can be stitched. Try to scale your meander pattern up."));
    TileGraph graph;
    try {
        graph = tile->to_graph(shape.clone(), params.meander_scale, params.meander_angle);
    } catch (const std::invalid_argument&) {
        throw MeanderGraphError(no_graph_message());
    }
    // A single node has no edge to sew: as good as no graph.
    if (graph.number_of_nodes() < 2) throw MeanderGraphError(no_graph_message());

    ensure_connected(graph);
    // Each drawing gets a layer of its own, so that they can be shown one at a time.
    KORVANELL_DEBUG(add_layer, "Meander shape");
    KORVANELL_DEBUG(
        log_line_strings, [&] { return outline_lines(shape); }, "Meander shape");
    KORVANELL_DEBUG(add_layer, "Meander graph");
    KORVANELL_DEBUG(
        log_graph, [&] { return debug_graph_edges(graph); }, "Meander graph");
    const auto [start, end] = find_starting_and_ending_nodes(graph, shape, starting_point, ending_point);
    UniformFloatIterator numbers = iter_uniform_floats(params.random_seed, "meander-fill", shape_index);
    const std::vector<MeanderEdge> path = generate_meander_path(graph, start, end, [&] { return numbers.next(); });
    KORVANELL_DEBUG(add_layer, "remaining graph");
    KORVANELL_DEBUG(
        log_graph, [&] { return debug_graph_edges(graph); }, "remaining graph", "#FF0000");
    const std::vector<Point> points = path_to_points(path);
    KORVANELL_DEBUG(add_layer, "meander path");
    KORVANELL_DEBUG(log_line_string, points, "meander path", "#00FF00");
    return post_process(points, unexpanded_shape, params);
}

std::vector<Point> meander_fill(const MeanderFillParams& params, const GeometryView& shape,
                                const GeometryView& unexpanded_shape, std::size_t shape_index,
                                std::optional<Point> starting_point, std::optional<Point> ending_point) {
    return meander_fill(all_tiles(), params, shape, unexpanded_shape, shape_index, starting_point, ending_point);
}

}  // namespace korvanell
