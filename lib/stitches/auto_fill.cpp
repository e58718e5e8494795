#include "lib/stitches/auto_fill.h"
#include "lib/stitches/outline_distance.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <span>
#include <stdexcept>
#include <tuple>
#include <utility>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "lib/debug/debug.h"
#include "lib/exceptions.h"
#include "lib/graph/algorithms.h"
#include "lib/stitches/contour_fill.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/line_crossings.h"
#include "lib/stitches/running_stitch.h"
#include "lib/stitches/smoothing.h"
#include "lib/svg/units.h"
#include "lib/utils/box_tree.h"
#include "lib/utils/clamp_path.h"
#include "lib/utils/geometry.h"
#include "lib/utils/prng.h"
#include "lib/workers.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;
using geos::GeomType;

namespace {

double bounds_distance(Point p, const Box& b) {
    double dx = std::max({b.left - p.x, 0.0, p.x - b.right});
    double dy = std::max({b.top - p.y, 0.0, p.y - b.bottom});
    return std::hypot(dx, dy);
}

double cross(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// How segments p-p2 and q-q2 meet when the sides of their ends tell it alone: Crossing when
// each has its ends strictly on either side of the other (they cross inside both), Apart when
// one has both ends strictly on one side of the other. segments_meet decides the same from the
// same sides, and so does the caller where this is Unsure; this is the short way that nearly
// every segment of a travel line's band takes.
// Inlined, the differences that two of the sides share are worked out once.
enum class Sides { Apart, Crossing, Unsure };
[[gnu::always_inline]] inline Sides plain_meeting(Point p, Point p2, Point q, Point q2) {
    const double d1 = cross(p, p2, q), d2 = cross(p, p2, q2);
    if ((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0)) return Sides::Apart;
    if (!((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0))) return Sides::Unsure;
    const double d3 = cross(q, q2, p), d4 = cross(q, q2, p2);
    if ((d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0)) return Sides::Apart;
    if ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)) return Sides::Crossing;
    return Sides::Unsure;
}

// How segment q-q2 of line b meets segment p-p2 of line a, given the sides d1 and d2 of q and
// q2 against p-p2 (each point's side serves both segments it ends, so the caller keeps them).
// True when they share a stretch of line; otherwise sets `interior_meet` when they meet at a
// point that ends neither line (`is_end(at)`).
template <class IsEnd>
bool segments_meet(Point p, Point p2, Point q, Point q2, double d1, double d2, bool& interior_meet, IsEnd&& is_end) {
    if ((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0)) return false;
    double d3 = cross(q, q2, p), d4 = cross(q, q2, p2);
    if (d1 == 0 && d2 == 0) {
        // Collinear: any overlap of positive length means the interiors share a line.
        Point dir = p2 - p;
        double dd = dir * dir;
        if (dd == 0) return false;
        double t1 = ((q - p) * dir) / dd, t2 = ((q2 - p) * dir) / dd;
        double lo = std::max(0.0, std::min(t1, t2)), hi = std::min(1.0, std::max(t1, t2));
        if (hi > lo) return true;
        if (hi == lo && !is_end(p + dir * lo)) interior_meet = true;
        return false;
    }
    if ((d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0)) return false;
    Point at;
    if (d1 == 0)
        at = q;
    else if (d2 == 0)
        at = q2;
    else if (d3 == 0)
        at = p;
    else if (d4 == 0)
        at = p2;
    else {
        interior_meet = true;  // a proper crossing lies inside both segments
        return false;
    }
    if (!is_end(at)) interior_meet = true;
    return false;
}

// Whether two polylines "cross": their interiors meet, and only in points.
// The general predicate of the geometry engine builds a full topology graph
// per pair; travel lines and rows are short polylines, so the test is done
// here segment by segment. (detail::segments_cross, for lines kept anywhere.)
bool cross_segments(std::span<const Point> a, std::span<const Point> b, std::size_t first, std::size_t last,
                    bool& interior_meet) {
    auto is_end = [a, b](Point at) { return at == a.front() || at == a.back() || at == b.front() || at == b.back(); };
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        Point p = a[i], p2 = a[i + 1];
        double d2 = first < last ? cross(p, p2, b[first]) : 0;
        for (std::size_t j = first; j < last; ++j) {
            const double d1 = d2;
            d2 = cross(p, p2, b[j + 1]);
            if (segments_meet(p, p2, b[j], b[j + 1], d1, d2, interior_meet, is_end)) return true;
        }
    }
    return false;
}
}  // namespace

namespace detail {
bool segments_cross(std::span<const Point> a, std::span<const Point> b, std::size_t first, std::size_t last,
                    bool& interior_meet) {
    return cross_segments(a, b, first, last, interior_meet);
}

bool lines_cross(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() < 2 || b.size() < 2) return false;
    bool interior_meet = false;
    if (segments_cross(a, b, 0, b.size() - 1, interior_meet)) return false;
    return interior_meet;
}
}  // namespace detail

namespace {

std::vector<DebugLineString> debug_rows(const Rows& rows) {
    std::vector<DebugLineString> out;
    for (const Row& row : rows)
        for (const Run& run : row) out.push_back({{run.start.x, run.start.y}, {run.end.x, run.end.y}});
    return out;
}

void collect_rings(const GeometryView& g, std::vector<GeometryView>& out) {
    switch (g.type()) {
        case GeomType::Polygon: {
            if (g.is_empty()) return;
            out.push_back(g.exterior_ring());
            auto holes = g.interior_rings();
            out.insert(out.end(), holes.begin(), holes.end());
            break;
        }
        case GeomType::MultiPolygon:
        case GeomType::GeometryCollection:
            for (const auto& p : g.parts()) collect_rings(p, out);
            break;
        default: break;
    }
}

// Ring edges: nodes on one outline, in order along it, joined in a closed
// chain; with `extra`, every even-numbered piece gets a second copy.
void add_ring_edges(FillGraph& g, bool extra) {
    struct Entry {
        int outline;
        double projection;
        std::size_t index;
    };
    std::vector<Entry> entries;
    for (std::size_t i : g.node_indices()) {
        const auto& d = g.node_data_at(i);
        if (d.outline && d.projection) entries.push_back({*d.outline, *d.projection, i});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.outline, a.projection) < std::tie(b.outline, b.projection);
    });
    for (std::size_t lo = 0; lo < entries.size();) {
        std::size_t hi = lo;
        while (hi < entries.size() && entries[hi].outline == entries[lo].outline) ++hi;
        std::size_t n = hi - lo;
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t a = entries[lo + i].index, b = entries[lo + (i + 1) % n].index;
            FillEdgeData data;
            data.outline = entries[lo].outline;
            data.index = static_cast<int>(i);
            if (extra && i % 2 == 0) {
                g.add_edge_at(a, b, data, EdgeKey(EdgeKind::Outline));
                g.add_edge_at(a, b, data, EdgeKey(EdgeKind::Extra));
            } else {
                g.add_edge_at(a, b, data, EdgeKey(EdgeKind::Outline));
            }
        }
        check_stop_flag();
        lo = hi;
    }
}

void insert_node(FillGraph& g, const ShapeOutlines& outlines, Point point) {
    int idx = outlines.which_outline(point);
    if (idx < 0) return;
    double proj = outlines.project(point, idx);
    Point projected = outlines.interpolate(idx, proj);
    FillNode new_node = to_node(projected);

    std::size_t best_same = graph::npos, best_any = graph::npos;
    double d_same = std::numeric_limits<double>::infinity(), d_any = d_same;
    for (std::size_t e : g.edge_ids()) {
        const auto& ed = g.edge_at(e);
        if (ed.key != EdgeKey(EdgeKind::Outline)) continue;
        double d = point_segment_distance(projected, to_point(g.node_at(ed.u)), to_point(g.node_at(ed.v)));
        if (d < d_any) d_any = d, best_any = e;
        if (ed.data.outline == idx && d < d_same) d_same = d, best_same = e;
    }
    if (best_same != graph::npos) {
        auto ed = g.edge_at(best_same);
        FillNode u = g.node_at(ed.u), v = g.node_at(ed.v);
        g.remove_edge_id(best_same);
        g.add_edge(u, new_node, ed.data, EdgeKey(EdgeKind::Outline));
        g.add_edge(new_node, v, ed.data, EdgeKey(EdgeKind::Outline));
    } else if (best_any != graph::npos) {
        const auto& ed = g.edge_at(best_any);
        FillNode u = g.node_at(ed.u), v = g.node_at(ed.v);
        for (const auto& [a, b] : {std::pair{u, new_node}, std::pair{new_node, v}}) {
            Point pa = to_point(a), pb = to_point(b);
            FillEdgeData data;
            double length = pa.distance(pb);
            std::size_t pieces = length > 10.0 ? static_cast<std::size_t>(std::ceil(length / 10.0)) : 1;
            for (std::size_t k = 0; k <= pieces; ++k)
                data.geometry.push_back(k == pieces ? pb : pa + (pb - pa) * (static_cast<double>(k) / pieces));
            g.add_edge(a, b, std::move(data), EdgeKey(EdgeKind::Segment));
        }
    } else {
        return;
    }
    auto& nd = g.node_data(new_node);
    nd.outline = idx;
    nd.projection = proj;
}

// A search's frontier, least first by `Before`. Four children to a node halve the levels that
// an entry taken from the top leaves its hole to sink through, to the bottom, through the least
// child of each family: the lesser of each pair, then of the two, choices made without a branch,
// as is the comparison itself. A search's order is one that a processor cannot guess.
template <typename Entry, typename Before>
class FourWayHeap {
public:
    using Item = Entry;

    bool empty() const { return heap_.empty(); }
    const Item& top() const { return heap_.front(); }
    void clear() { heap_.clear(); }
    void push(const Item& item) {
        std::size_t i = heap_.size();
        heap_.push_back(item);
        sift_up(i, item);
    }
    Item pop() {
        const Item top = heap_.front();
        const Item last = heap_.back();
        heap_.pop_back();
        const std::size_t n = heap_.size();
        if (n == 0) return top;
        std::size_t hole = 0;
        for (std::size_t first; (first = 4 * hole + 1) + 4 <= n;) {
            const std::size_t a = first + before(heap_[first + 1], heap_[first]);
            const std::size_t b = first + 2 + before(heap_[first + 3], heap_[first + 2]);
            const std::size_t child = before(heap_[b], heap_[a]) ? b : a;
            heap_[hole] = heap_[child];
            hole = child;
        }
        if (const std::size_t first = 4 * hole + 1; first < n) {
            std::size_t child = first;
            for (std::size_t c = first + 1; c < n; ++c) child = before(heap_[c], heap_[child]) ? c : child;
            heap_[hole] = heap_[child];
            hole = child;
        }
        sift_up(hole, last);
        return top;
    }

private:
    static bool before(const Item& a, const Item& b) { return Before{}(a, b); }
    void sift_up(std::size_t i, const Item& item) {
        while (i > 0) {
            const std::size_t parent = (i - 1) / 4;
            if (!before(item, heap_[parent])) break;
            heap_[i] = heap_[parent];
            i = parent;
        }
        heap_[i] = item;
    }

    std::vector<Item> heap_;
};

// A route search's entries: nearest first; of equally near entries, the one pushed first. No
// two entries compare equal, so any heap pops them in the same order.
struct TravelEntry {
    double key;
    std::uint32_t order;
    std::uint32_t node;
};
struct TravelBefore {
    bool operator()(const TravelEntry& a, const TravelEntry& b) const {
        return (a.key < b.key) | ((a.key == b.key) & (a.order < b.order));
    }
};
using TravelHeap = FourWayHeap<TravelEntry, TravelBefore>;

// A search that keeps only its distances: those are the same whichever of equally near nodes
// is settled first, so entries carry no order to break ties with.
struct DistanceEntry {
    double key;
    std::uint32_t node;
};
struct NearerKey {
    bool operator()(const DistanceEntry& a, const DistanceEntry& b) const { return a.key < b.key; }
};
using DistanceHeap = FourWayHeap<DistanceEntry, NearerKey>;

// The travel graph as a path finds it at each of its steps. A sewn row closes the travel
// lines beneath it: a neighbour's cheapest edge weighs what it weighs until the step that
// closes its travel line, and what the other edges to that neighbour weigh from then on
// (infinite where none is left, so that it never relaxes). Only travel edges close and two
// nodes share at most one of them (edges are keyed by kind), so a neighbour's weight
// changes at most once. The lists keep the graph's neighbour order: a search over them
// relaxes, breaks ties and answers as one over the graph with the closed edges removed,
// and searches at different steps share them from any number of threads.
//
// The nodes are numbered anew in breadth-first order: a search reaches the nodes near its
// start first, and those then lie near each other in memory, where the graph's own order
// scatters them over arrays much larger than the processor's caches. A connected piece of
// the graph is numbered in one stretch.
//
// Landmarks, a few nodes far apart on the graph's largest piece, give lower bounds of the
// distance between any two nodes of that piece: by the triangle inequality, two nodes lie at
// least as far apart as their distances to a landmark differ. The distances are measured
// before any line is closed; closing a line only makes a link weigh more, so the bounds hold
// at every step.
class TravelSchedule {
public:
    static constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::size_t kLandmarks = 2;

    // `closes_at`: the step from which each edge of g (by id) is closed, or kNever; only
    // travel edges close.
    TravelSchedule(const FillGraph& g, const std::vector<std::uint32_t>& closes_at) {
        const std::size_t n = g.index_bound();
        id_.assign(n, kNever);
        index_.reserve(n);
        piece_.reserve(n);
        for (std::size_t root = 0; root < n; ++root) {
            if (id_[root] != kNever) continue;
            const auto piece = static_cast<std::uint32_t>(index_.size());
            id_[root] = piece;
            index_.push_back(static_cast<std::uint32_t>(root));
            for (std::size_t head = id_[root]; head < index_.size(); ++head)
                for (const auto& nb : g.adjacency_at(index_[head]))
                    if (id_[nb.node] == kNever) {
                        id_[nb.node] = static_cast<std::uint32_t>(index_.size());
                        index_.push_back(static_cast<std::uint32_t>(nb.node));
                    }
            piece_.resize(index_.size(), piece);
        }
        first_.reserve(n + 1);
        first_.push_back(0);
        // Sized first: grown as they fill, the links would touch half as much memory again.
        std::size_t links = 0;
        for (std::uint32_t i : index_) links += g.adjacency_at(i).size();
        links_.reserve(links);
        closed_.reserve(links);
        for (std::uint32_t i : index_) {
            for (const auto& nb : g.adjacency_at(i)) {
                Link link{id_[nb.node], kNever, kInf};
                double closed = kInf;
                if (nb.edges.size() == 1) {
                    // Nearly every neighbour has one edge, which is then all it weighs until it
                    // closes and none once it has.
                    const std::size_t e = nb.edges.front();
                    const double weight = edge_weight(g, e);
                    link.open = std::min(link.open, weight);
                    if (closes_at[e] != kNever && g.edge_at(e).key == EdgeKey(EdgeKind::Travel))
                        link.closes_at = closes_at[e];
                    else
                        closed = std::min(closed, weight);
                    links_.push_back(link);
                    closed_.push_back(closed);
                    continue;
                }
                std::size_t closing = graph::npos;
                for (std::size_t e : nb.edges) {
                    if (closes_at[e] != kNever && g.edge_at(e).key == EdgeKey(EdgeKind::Travel))
                        closing = e, link.closes_at = closes_at[e];
                    link.open = std::min(link.open, edge_weight(g, e));
                }
                for (std::size_t e : nb.edges)
                    if (e != closing) closed = std::min(closed, edge_weight(g, e));
                links_.push_back(link);
                closed_.push_back(closed);
            }
            first_.push_back(static_cast<std::uint32_t>(links_.size()));
        }
    }

    std::size_t size() const { return index_.size(); }
    // A graph index's number here, and back.
    std::uint32_t id(std::size_t graph_index) const { return id_[graph_index]; }
    std::size_t graph_index(std::uint32_t id) const { return index_[id]; }
    // Whether a way joins the two nodes at all.
    bool joined(std::uint32_t a, std::uint32_t b) const { return piece_[a] == piece_[b]; }

    // Calls visit(node, weight) for each neighbour of u (numbered here), in order, as at `step`.
    template <class Visit>
    void neighbours(std::uint32_t u, std::uint32_t step, Visit&& visit) const {
        for (std::uint32_t k = first_[u]; k < first_[u + 1]; ++k) {
            const Link& link = links_[k];
            visit(link.node, step < link.closes_at ? link.open : closed_[k]);
        }
    }

    // Measures every node's distance to each landmark, the landmarks on threads of their own.
    // Weights that no distance can be built on (negative, or not numbers) leave the schedule
    // without landmarks.
    void measure_landmarks(const FillGraph& g);
    bool has_landmarks() const { return !landmarks_.empty(); }
    const float* landmarks(std::uint32_t id) const { return landmarks_.data() + std::size_t{id} * kLandmarks; }
    // A lower bound of the distance between u and the node whose landmark distances are `to`,
    // as a search adds it up link by link: less by a margin than what the landmarks tell, for
    // the rounding of their distances and of the search's sums. 0 without landmarks.
    double bound(const float* to, std::uint32_t u) const {
        if (landmarks_.empty()) return 0;
        const float* at = landmarks(u);
        float most = 0;
        for (std::size_t k = 0; k < kLandmarks; ++k) most = std::max(most, std::abs(at[k] - to[k]));
        return std::max(0.0, static_cast<double>(most) - slack_);
    }

    static double edge_weight(const FillGraph& g, std::size_t e) { return g.edge_at(e).data.weight.value_or(1.0); }
    static constexpr double kInf = std::numeric_limits<double>::infinity();

private:
    // What a search reads of most neighbours, in 16 bytes; the weight once closed lies apart.
    struct Link {
        std::uint32_t node;
        std::uint32_t closes_at;
        double open;
    };
    std::vector<std::uint32_t> id_;     // by graph index
    std::vector<std::uint32_t> index_;  // by number here
    std::vector<std::uint32_t> piece_;  // by number here: the number of its piece's first node
    std::vector<std::uint32_t> first_;
    std::vector<Link> links_;
    std::vector<double> closed_;    // by link
    std::vector<float> landmarks_;  // kLandmarks distances by number here; 0 off the landmarks' piece
    double slack_ = 0;
};

void TravelSchedule::measure_landmarks(const FillGraph& g) {
    const std::size_t n = size();
    if (n == 0 || g.is_directed()) return;
    // The bounds' margin covers every rounding of the sums a search or a landmark adds up:
    // no sum has more terms than there are nodes, nor exceeds the weights' total.
    double total = 0;
    for (std::size_t k = 0; k < links_.size(); ++k)
        for (double w : {links_[k].open, closed_[k]}) {
            if (!(w >= 0) || (w == kInf && w == links_[k].open)) return;
            if (w < kInf) total += w;
        }
    std::uint32_t first = 0, last = 0;  // the largest piece
    for (std::uint32_t a = 0, b; a < n; a = b) {
        for (b = a + 1; b < n && piece_[b] == a;) ++b;
        if (b - a > last - first) first = a, last = b;
    }
    // Far apart: the piece's outermost nodes in directions evenly spread, from the diagonal on.
    std::array<std::uint32_t, kLandmarks> at{};
    for (std::size_t k = 0; k < kLandmarks; ++k) {
        const double angle = std::numbers::pi * (0.25 + 2 * static_cast<double>(k) / kLandmarks);
        const Point direction{std::cos(angle), std::sin(angle)};
        double most = -kInf;
        for (std::uint32_t v = first; v < last; ++v) {
            const double along = to_point(g.node_at(index_[v])) * direction;
            if (along > most) most = along, at[k] = v;
        }
    }
    const std::vector<std::vector<double>> distances = in_parallel(kLandmarks, [&](std::size_t k) {
        std::vector<double> dist(n, kInf);
        DistanceHeap heap;
        dist[at[k]] = 0;
        heap.push({0.0, at[k]});
        // Read through pointers of their own: a distance written could otherwise be a link or a
        // list's bound for all the compiler knows, and each would be read again after it.
        double* const at_most = dist.data();
        const Link* const links = links_.data();
        const std::uint32_t* const first_link = first_.data();
        for (std::size_t pops = 0; !heap.empty(); ++pops) {
            if ((pops & 4095) == 0) check_stop_flag();
            const auto [d, u] = heap.pop();
            if (d != at_most[u]) continue;
            for (std::uint32_t l = first_link[u], end = first_link[u + 1]; l < end; ++l) {
                const Link link = links[l];
                const double nd = d + link.open;
                if (nd < at_most[link.node]) {
                    at_most[link.node] = nd;
                    heap.push({nd, link.node});
                }
            }
        }
        return dist;
    });
    double farthest = 0;
    for (const auto& dist : distances)
        for (std::size_t v = first; v < last; ++v) farthest = std::max(farthest, dist[v]);
    if (!(farthest < std::numeric_limits<float>::max())) return;
    landmarks_.assign(n * kLandmarks, 0.0F);
    for (std::size_t k = 0; k < kLandmarks; ++k)
        for (std::size_t v = first; v < last; ++v) landmarks_[v * kLandmarks + k] = static_cast<float>(distances[k][v]);
    // Single precision loses at most 2^-24 of each distance, and their difference as much
    // again; a sum of m terms in double precision drifts at most m * 2^-53 of its largest value.
    slack_ = std::ldexp(farthest, -18) + std::ldexp((2 * farthest + total) * static_cast<double>(n + 2), -50);
}

// Early-exit Dijkstra over the travel graph that keeps its arrays between
// searches: a node's state is stamped with the search that set it, so nothing
// is reset from one search to the next. One router serves one thread.
//
// Over a schedule with landmarks a route is first sought towards the target (A*, with the
// landmarks' bounds): of the nodes, the search settles only those that a route as short as
// the target's could pass, where the plain search settles every node nearer than the target.
// Its distances are the plain search's, but of several neighbours that give a node the same
// distance the plain search takes the first it settles, an order that a search towards the
// target does not keep: a node remembers when a second neighbour gives it its distance, and
// the route is then worked out backwards in the plain search's order (see `first_settled`).
// Where that takes too long, the plain search answers instead. See `towards` for why the
// guided search's distances and ties are exactly the plain search's.
class TravelRouter {
public:
    // Over the graph's own lists.
    std::optional<std::vector<FillNode>> route(const FillGraph& g, const FillNode& from, const FillNode& to) {
        const std::size_t s = g.find_index(from), t = g.find_index(to);
        if (s == graph::npos || t == graph::npos) return std::nullopt;
        const bool found = search(g.index_bound(), s, t, [&g](std::uint32_t u, auto&& visit) {
            for (const auto& nb : g.adjacency_at(u)) {
                double w = TravelSchedule::kInf;
                for (std::size_t e : nb.edges) w = std::min(w, TravelSchedule::edge_weight(g, e));
                visit(static_cast<std::uint32_t>(nb.node), w);
            }
        });
        if (!found) return std::nullopt;
        std::vector<FillNode> nodes;
        nodes.reserve(path_.size());
        for (std::uint32_t v : path_) nodes.push_back(g.node_at(v));
        return nodes;
    }
    // The route's points over the graph g as it stands at `step` of a path; straight across
    // the edge where there is none.
    std::vector<Point> route_points(const TravelSchedule& schedule, const FillGraph& g, const PathEdge& edge,
                                    std::uint32_t step) {
        const std::size_t s = g.find_index(edge[0]), t = g.find_index(edge[1]);
        if (s == graph::npos || t == graph::npos) return {to_point(edge[0]), to_point(edge[1])};
        const std::uint32_t a = schedule.id(s), b = schedule.id(t);
        Answer answer = !schedule.joined(a, b)     ? Answer::None
                        : schedule.has_landmarks() ? towards(schedule, a, b, step)
                                                   : Answer::Unsure;
        if (answer == Answer::Unsure)
            answer = search(schedule.size(), a, b,
                            [&schedule, step](std::uint32_t u, auto&& visit) { schedule.neighbours(u, step, visit); })
                         ? Answer::Route
                         : Answer::None;
        if (answer == Answer::None) return {to_point(edge[0]), to_point(edge[1])};
        std::vector<Point> points;
        points.reserve(path_.size());
        for (std::uint32_t v : path_) points.push_back(to_point(g.node_at(schedule.graph_index(v))));
        return points;
    }

private:
    enum class Answer { Route, None, Unsure };

    // Starts a search over `nodes` nodes and answers its stamp: a node's state counts only when
    // stamped by the search under way, so nothing is reset between searches.
    std::uint32_t begin(std::size_t nodes) {
        if (state_.size() < nodes) state_.resize(nodes);
        if (++search_ == kSearches) {
            for (State& st : state_) st.mark = 0;
            search_ = 1;
        }
        frontier_.clear();
        return search_ << 2;
    }

    // Leaves the nodes of a shortest way from s to t in path_ and answers whether there is one.
    template <class Neighbours>
    bool search(std::size_t nodes, std::size_t s, std::size_t t, Neighbours&& neighbours) {
        const std::uint32_t fresh = begin(nodes);
        auto reach = [this, fresh](std::uint32_t node) -> State& {
            State& st = state_[node];
            if ((st.mark & ~kFlags) != fresh) st = State{TravelSchedule::kInf, kNone, fresh};
            return st;
        };
        std::uint32_t counter = 0;
        reach(static_cast<std::uint32_t>(s)).dist = 0;
        State& target = reach(static_cast<std::uint32_t>(t));
        frontier_.push({0.0, counter++, static_cast<std::uint32_t>(s)});
        while (!frontier_.empty()) {
            const TravelHeap::Item top = frontier_.pop();
            const std::uint32_t u = top.node;
            State& su = state_[u];
            if (su.mark & kDone) continue;
            su.mark |= kDone;
            if (u == t) break;
            neighbours(u, [&](std::uint32_t node, double w) {
                const double nd = top.key + w;
                // Whatever is reached no nearer than the target is popped after it (of equal
                // distances, the entry pushed first goes first): it could not change the route.
                if (!(nd < target.dist)) return;
                State& st = state_[node];
                // Not reached before in this search, the node is as far as it can be.
                const bool reached = (st.mark & ~kFlags) == fresh;
                if (!(nd < (reached ? st.dist : TravelSchedule::kInf))) return;
                st.dist = nd;
                st.parent = u;
                st.mark = reached ? st.mark : fresh;
                frontier_.push({nd, counter++, node});
            });
        }
        path_.clear();
        if (target.dist == TravelSchedule::kInf) return false;
        for (std::uint32_t v = static_cast<std::uint32_t>(t); v != kNone; v = state_[v].parent) path_.push_back(v);
        std::reverse(path_.begin(), path_.end());
        return true;
    }

    // The search towards t: entries are taken by distance plus the landmarks' bound of the
    // distance left, and a node settled too early is opened again when a shorter way reaches it.
    //
    // Why it finds the plain search's distances: every distance either search holds is a sum,
    // added up link by link, of a way from s, and rounding a sum never makes it smaller than its
    // last term. The bound of a node on a shortest way to t, added to the node's distance, never
    // exceeds t's distance, since the bound's margin covers all rounding; the shortest way's node
    // that follows the last settled one is open at its distance, so t cannot be taken before its
    // distance is the shortest. The search then goes on while entries are no farther than t:
    // every node of every shortest way to t has been settled at its shortest distance (if not, a
    // node of its way would be open with an entry no farther than t), and has offered it to each
    // neighbour. A node of the route has thus heard of every neighbour that gives it the same
    // distance, and the plain search settles each of them, as they are nearer than t.
    Answer towards(const TravelSchedule& schedule, std::uint32_t s, std::uint32_t t, std::uint32_t step) {
        const std::uint32_t fresh = begin(schedule.size());
        const float* to = schedule.landmarks(t);
        std::uint32_t pushes = 0;
        state_[s] = State{0.0, kNone, fresh};
        if (t != s) state_[t] = State{TravelSchedule::kInf, kNone, fresh};
        const State& target = state_[t];
        frontier_.push({schedule.bound(to, s), pushes++, s});
        while (!frontier_.empty() && !(frontier_.top().key > target.dist)) {
            const std::uint32_t u = frontier_.pop().node;
            State& su = state_[u];
            if (su.mark & kDone) continue;
            su.mark |= kDone;
            if (u == t) continue;
            const double du = su.dist;
            schedule.neighbours(u, step, [&](std::uint32_t node, double w) {
                const double nd = du + w;
                if (!(nd < TravelSchedule::kInf)) return;
                State& st = state_[node];
                if ((st.mark & ~kFlags) == fresh) {
                    if (nd == st.dist && st.parent != u) st.mark |= kTied;
                    if (!(nd < st.dist)) return;
                }
                // No way through the node could be as short as the target's.
                const double key = nd + schedule.bound(to, node);
                if (key > target.dist) return;
                st = State{nd, u, fresh};
                frontier_.push({key, pushes++, node});
            });
        }
        path_.clear();
        if (target.dist == TravelSchedule::kInf) return Answer::None;
        const Order order{schedule, step, s, fresh};
        int budget = kOrderBudget;
        path_.push_back(t);
        for (std::uint32_t v = t; v != s;) {
            const std::uint32_t u = first_settled(order, v, budget);
            // The plain search may settle a neighbour as far as t itself after t.
            if (u == kNone || (v == t && !(state_[u].dist < target.dist)) || path_.size() > schedule.size())
                return Answer::Unsure;
            path_.push_back(v = u);
        }
        std::reverse(path_.begin(), path_.end());
        return Answer::Route;
    }

    // Which neighbour the plain search settles first of those that give a node v its distance,
    // v being on a shortest way to t once a search towards t has ended: all of them are then
    // settled at their distances here, and no other neighbour's distance plus its link adds up
    // to v's. The plain search settles the nearest first, and of two as near the one it reached
    // first, reached as it settled their own first neighbours. kNone where that takes more than
    // `budget` steps to tell.
    struct Order {
        const TravelSchedule& schedule;
        std::uint32_t step, source, fresh;
    };
    static constexpr int kOrderBudget = 1024;
    std::uint32_t first_settled(const Order& order, std::uint32_t v, int& budget) {
        if (!(state_[v].mark & kTied)) return state_[v].parent;
        if (--budget < 0) return kNone;
        std::uint32_t first = kNone;
        bool known = true;
        order.schedule.neighbours(v, order.step, [&](std::uint32_t u, double w) {
            if (!known || u == v || (state_[u].mark & ~kFlags) != order.fresh ||
                !(state_[u].dist + w == state_[v].dist))
                return;
            if (first == kNone) {
                first = u;
            } else {
                const int sooner = settled_sooner(order, u, first, budget);
                known = sooner >= 0;
                if (sooner == 1) first = u;
            }
        });
        return known ? first : kNone;
    }
    // 1 when the plain search settles a before b, 0 when after, -1 when it takes too long to tell.
    int settled_sooner(const Order& order, std::uint32_t a, std::uint32_t b, int& budget) {
        if (state_[a].dist != state_[b].dist) return state_[a].dist < state_[b].dist;
        if (a == order.source || b == order.source) return a == order.source;
        const std::uint32_t pa = first_settled(order, a, budget), pb = first_settled(order, b, budget);
        if (pa == kNone || pb == kNone) return -1;
        if (pa != pb) return --budget < 0 ? -1 : settled_sooner(order, pa, pb, budget);
        // Reached as one neighbour was settled: in the order of its list.
        int sooner = -1;
        order.schedule.neighbours(pa, order.step, [&](std::uint32_t u, double) {
            if (sooner < 0 && (u == a || u == b)) sooner = u == a;
        });
        return sooner;
    }

    // Node indices are kept in 32 bits, so that a state and a frontier entry take 16 bytes.
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t kSearches = std::uint32_t{1} << 30;
    static constexpr std::uint32_t kDone = 1, kTied = 2, kFlags = kDone | kTied;
    struct State {
        double dist;
        std::uint32_t parent;
        // Four times the search that set this state, plus kDone while the node is settled, plus
        // kTied once a second neighbour gave it its distance.
        std::uint32_t mark;
    };

    std::vector<State> state_;
    std::uint32_t search_ = 0;
    TravelHeap frontier_;
    std::vector<std::uint32_t> path_;
};

// Whether `e` is a travel edge still in the graph: a row's record of the travel beneath it names
// edges of the graph built with it, which may since have lost them.
bool is_travel_edge(const FillGraph& travel_graph, std::size_t e) {
    if (e >= travel_graph.edge_index_bound()) return false;
    const auto& edge = travel_graph.edge_at(e);
    return edge.alive && edge.key == EdgeKey(EdgeKind::Travel);
}

// The nodes of a route as points; straight across the edge where there is no route.
std::vector<Point> route_points(const std::optional<std::vector<FillNode>>& nodes, const PathEdge& edge) {
    if (!nodes) return {to_point(edge[0]), to_point(edge[1])};
    std::vector<Point> route;
    route.reserve(nodes->size());
    for (const auto& n : *nodes) route.push_back(to_point(n));
    return route;
}

// The travel graph's shortest way between the edge's ends.
std::vector<Point> travel_route(TravelRouter& router, const FillGraph& travel_graph, const PathEdge& edge) {
    return route_points(router.route(travel_graph, edge[0], edge[1]), edge);
}

std::vector<Stitch> travel_stitches(const TravelClamp& shape, std::vector<Point> route, const PathEdge& edge,
                                    const std::vector<double>& running_stitch_length, double running_stitch_tolerance,
                                    bool skip_last, bool underpath, bool clamp) {
    const std::optional<std::vector<Point>> pts =
        travel_points(shape, std::move(route), running_stitch_length, running_stitch_tolerance, underpath, clamp);
    if (!pts) return {};
    std::vector<Stitch> out;
    out.reserve(pts->size());
    // Made once: a tag made from its text takes the tag table's lock and a search, and a small
    // fill makes a few travels of a stitch or two each.
    static const TagSet tags{"travel"};
    bool keep_first = skip_last && !edge.is_outline();
    for (std::size_t i = keep_first ? 0 : 1; i < pts->size(); ++i)
        out.emplace_back((*pts)[i], StitchOptions().set_tags(tags));
    return out;
}

std::vector<Stitch> travel_with(const TravelClamp& shape, TravelRouter& router, FillGraph& travel_graph,
                                const PathEdge& edge, const std::vector<double>& running_stitch_length,
                                double running_stitch_tolerance, bool skip_last, bool underpath, bool clamp) {
    return travel_stitches(shape, travel_route(router, travel_graph, edge), edge, running_stitch_length,
                           running_stitch_tolerance, skip_last, underpath, clamp);
}

}  // namespace

// ------------------------------------------------------------------ PathEdge

std::string EdgeKey::to_string() const {
    static constexpr const char* kNames[] = {"segment", "outline", "extra", "initial", "travel", "collapsed"};
    std::string out = kNames[static_cast<std::size_t>(kind)];
    switch (role) {
        case Role::Original: break;
        case Role::Copy: out += "-" + std::to_string(index); break;
        case Role::LeadIn: out += "-start" + std::to_string(index); break;
    }
    return out;
}

bool PathEdge::operator==(const PathEdge& o) const {
    if (key != o.key) return false;
    return nodes == o.nodes || (nodes.first == o.nodes.second && nodes.second == o.nodes.first);
}
std::string PathEdge::to_string() const {
    auto pt = [](const FillNode& n) { return "(" + seed_text(n.first) + ", " + seed_text(n.second) + ")"; };
    return "PathEdge(" + key.to_string() + ", (" + pt(nodes.first) + ", " + pt(nodes.second) + "))";
}

// ------------------------------------------------------------------ outlines

namespace {
// Coordinates whose differences square and add up without overflowing.
bool within_outline_reach(Point p) { return std::abs(p.x) < 1e150 && std::abs(p.y) < 1e150; }
}  // namespace

ShapeOutlines::ShapeOutlines(const GeometryView& shape) {
    std::vector<GeometryView> rings;
    if (!shape.is_null()) collect_rings(shape, rings);
    for (const auto& r : rings) {
        Ring ring;
        ring.pts = r.coords();
        if (ring.pts.empty()) continue;
        ring.cumulative.reserve(ring.pts.size());
        ring.cumulative.push_back(0.0);
        for (std::size_t i = 1; i < ring.pts.size(); ++i)
            ring.cumulative.push_back(ring.cumulative.back() + ring.pts[i - 1].distance(ring.pts[i]));
        ring.bounds = r.bounds();
        ring.within_reach = std::all_of(ring.pts.begin(), ring.pts.end(), within_outline_reach);
        build_levels(ring);
        rings_.push_back(std::move(ring));
    }
}

void ShapeOutlines::build_levels(Ring& r) {
    const std::size_t segments = r.pts.size() < 2 ? 0 : r.pts.size() - 1;
    if (segments == 0) return;
    double scale = 1;
    for (const Point& p : r.pts) scale = std::max({scale, std::abs(p.x), std::abs(p.y)});
    r.slack = 1e-9 * scale;
    std::vector<Box> level;
    level.reserve((segments + kFanout - 1) / kFanout);
    for (std::size_t lo = 0; lo < segments; lo += kFanout) {
        std::size_t hi = std::min(segments, lo + kFanout);
        Box b{r.pts[lo].x, r.pts[lo].y, r.pts[lo].x, r.pts[lo].y};
        for (std::size_t j = lo + 1; j <= hi; ++j) {
            const Point& q = r.pts[j];
            b.left = std::min(b.left, q.x);
            b.top = std::min(b.top, q.y);
            b.right = std::max(b.right, q.x);
            b.bottom = std::max(b.bottom, q.y);
        }
        level.push_back(b);
    }
    r.levels.push_back(std::move(level));
    while (r.levels.back().size() > kFanout) {
        const std::vector<Box>& below = r.levels.back();
        std::vector<Box> up;
        up.reserve((below.size() + kFanout - 1) / kFanout);
        for (std::size_t lo = 0; lo < below.size(); lo += kFanout) {
            Box b = below[lo];
            for (std::size_t k = lo + 1; k < std::min(below.size(), lo + kFanout); ++k) {
                b.left = std::min(b.left, below[k].left);
                b.top = std::min(b.top, below[k].top);
                b.right = std::max(b.right, below[k].right);
                b.bottom = std::max(b.bottom, below[k].bottom);
            }
            up.push_back(b);
        }
        r.levels.push_back(std::move(up));
    }
}

template <class Visit>
void ShapeOutlines::search_box(const Ring& r, std::size_t level, std::size_t box, Point p, const double& bound,
                               Visit& visit) {
    if (level == 0) {
        const std::size_t segments = r.pts.size() - 1;
        for (std::size_t j = box * kFanout; j < std::min(segments, (box + 1) * kFanout); ++j) visit(j);
        return;
    }
    // Nearer boxes first, so that the bound shrinks early.
    const std::vector<Box>& below = r.levels[level - 1];
    std::size_t lo = box * kFanout, hi = std::min(below.size(), lo + kFanout);
    std::pair<double, std::size_t> order[kFanout];
    std::size_t n = 0;
    for (std::size_t k = lo; k < hi; ++k) order[n++] = {bounds_distance(p, below[k]), k};
    std::sort(order, order + n);
    for (std::size_t k = 0; k < n; ++k) {
        // A NaN distance never prunes: such a search visits everything, as a plain scan would.
        if (order[k].first - r.slack > bound) break;
        search_box(r, level - 1, order[k].second, p, bound, visit);
    }
}

template <class Visit>
void ShapeOutlines::search(const Ring& r, Point p, const double& bound, Visit&& visit) {
    if (r.levels.empty()) return;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        // Distances are not ordered then: look at every segment.
        for (std::size_t j = 0; j + 1 < r.pts.size(); ++j) visit(j);
        return;
    }
    // Levels are added until the top one has no more than kFanout boxes.
    const std::vector<Box>& top = r.levels.back();
    std::array<std::pair<double, std::size_t>, kFanout> order;
    const std::size_t n = top.size();
    for (std::size_t k = 0; k < n; ++k) order[k] = {bounds_distance(p, top[k]), k};
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n));
    const std::size_t level = r.levels.size() - 1;
    for (const auto& [d, k] : std::span(order).first(n)) {
        if (d - r.slack > bound) break;
        if (level == 0) {
            const std::size_t segments = r.pts.size() - 1;
            for (std::size_t j = k * kFanout; j < std::min(segments, (k + 1) * kFanout); ++j) visit(j);
        } else {
            search_box(r, level, k, p, bound, visit);
        }
    }
}

int ShapeOutlines::which_outline(Point p) const {
    // The only outline is the nearest wherever its distance is a number below infinity: so it is
    // for any point and outline within a reach whose squares cannot overflow.
    if (rings_.size() == 1 && rings_[0].within_reach && within_outline_reach(p)) return 0;
    int best = -1;
    double best_d = std::numeric_limits<double>::infinity();
    // The ring's distance is that of its nearest segment; only segments that could beat the
    // best ring so far matter, and a nearer ring of a higher index beats it.
    auto measure = [&](std::size_t i) {
        const Ring& r = rings_[i];
        double d = r.pts.size() == 1 ? p.distance(r.pts[0]) : std::numeric_limits<double>::infinity();
        double bound = std::min(best_d, d);
        search(r, p, bound, [&](std::size_t j) {
            d = std::min(d, point_segment_distance(p, r.pts[j], r.pts[j + 1]));
            bound = std::min(bound, d);
        });
        if (d < best_d || (d == best_d && static_cast<int>(i) < best)) best_d = d, best = static_cast<int>(i);
    };
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        // Box distances are not ordered then.
        for (std::size_t i = 0; i < rings_.size(); ++i)
            if (!(bounds_distance(p, rings_[i].bounds) >= best_d)) measure(i);
        return best;
    }
    // The ring whose box is nearest (the smallest of boxes as near) is measured first: a row's
    // end lies on a hole's outline, and in ring order the shape's outer ring, whose box holds
    // every point, would first be searched all the way to its nearest segment, however far, and
    // leave the holes between a bound that rules out few of them. Compared squared, the boxes'
    // distances cost no root.
    auto box_distance2 = [p](const Box& b) {
        const double dx = std::max({b.left - p.x, 0.0, p.x - b.right});
        const double dy = std::max({b.top - p.y, 0.0, p.y - b.bottom});
        return dx * dx + dy * dy;
    };
    if (rings_.empty()) return best;
    std::size_t first = 0;
    double first_d2 = std::numeric_limits<double>::infinity(), first_area = first_d2;
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        const Box& b = rings_[i].bounds;
        const double d2 = box_distance2(b), area = b.width() * b.height();
        if (d2 < first_d2 || (d2 == first_d2 && area < first_area)) first = i, first_d2 = d2, first_area = area;
    }
    measure(first);
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        if (i == first) continue;
        // The margin covers the rounding between a box's distance and its segments'.
        const double reach = best_d * (1 + 1e-12) + rings_[i].slack;
        if (box_distance2(rings_[i].bounds) > reach * reach) continue;
        measure(i);
    }
    return best;
}

double ShapeOutlines::project(Point p, int i) const {
    const Ring& r = rings_.at(static_cast<std::size_t>(i));
    // The nearest segment, the first of equally near ones.
    double best_d = std::numeric_limits<double>::infinity(), at = 0;
    std::size_t best_j = std::numeric_limits<std::size_t>::max();
    search(r, p, best_d, [&](std::size_t j) {
        double t;
        double d = point_segment_distance(p, r.pts[j], r.pts[j + 1], &t);
        if (d < best_d || (d == best_d && j < best_j)) {
            best_d = d;
            best_j = j;
            at = r.cumulative[j] + t * (r.cumulative[j + 1] - r.cumulative[j]);
        }
    });
    return at;
}

Point ShapeOutlines::interpolate(int i, double distance) const {
    const Ring& r = rings_.at(static_cast<std::size_t>(i));
    if (r.pts.size() == 1 || distance <= 0) return r.pts.front();
    auto it = std::upper_bound(r.cumulative.begin(), r.cumulative.end(), distance);
    if (it == r.cumulative.end()) return r.pts.back();
    std::size_t j = static_cast<std::size_t>(it - r.cumulative.begin()) - 1;
    double seg = r.cumulative[j + 1] - r.cumulative[j];
    double t = seg > 0 ? (distance - r.cumulative[j]) / seg : 0;
    return r.pts[j] + (r.pts[j + 1] - r.pts[j]) * t;
}

int which_outline(const GeometryView& shape, Point p) { return ShapeOutlines(shape).which_outline(p); }
double project(const GeometryView& shape, Point p, int outline_index) {
    return ShapeOutlines(shape).project(p, outline_index);
}

FillNode nearest_node(const std::vector<FillNode>& nodes, Point p) {
    if (nodes.empty()) throw std::invalid_argument("nearest_node: no nodes");
    std::size_t best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        double d = to_point(nodes[i]).distance(p);
        if (d < best_d) best_d = d, best = i;
    }
    return nodes[best];
}

// ------------------------------------------------------------------ fill graph

FillGraph build_fill_stitch_graph(const GeometryView& shape, const std::vector<std::vector<Point>>& segments,
                                  std::optional<Point> starting_point, std::optional<Point> ending_point) {
    return build_fill_stitch_graph(ShapeOutlines(shape), segments, starting_point, ending_point);
}

FillGraph build_fill_stitch_graph(const ShapeOutlines& outlines, const std::vector<std::vector<Point>>& segments,
                                  std::optional<Point> starting_point, std::optional<Point> ending_point) {
    auto timer = debug().time_this("build_fill_stitch_graph");
    FillGraph g(false, true);
    for (const auto& seg : segments) {
        if (seg.size() < 2) continue;
        FillEdgeData data;
        data.geometry = seg;
        g.add_edge(to_node(seg.front()), to_node(seg.back()), std::move(data), EdgeKey(EdgeKind::Segment));
        check_stop_flag();
    }
    // Each node's outline is looked up on its own: slices of them go to threads of their own.
    const std::vector<std::size_t> nodes = g.node_indices();
    run_in_slices(nodes.size(), 1024, [&](std::size_t first, std::size_t last) {
        for (std::size_t n = first; n < last; ++n) {
            const std::size_t i = nodes[n];
            Point p = to_point(g.node_at(i));
            int idx = outlines.which_outline(p);
            if (idx >= 0) {
                auto& nd = g.node_data_at(i);
                nd.outline = idx;
                nd.projection = outlines.project(p, idx);
            }
            check_stop_flag();
        }
    });
    add_ring_edges(g, true);
    if (starting_point) insert_node(g, outlines, *starting_point);
    if (ending_point) insert_node(g, outlines, *ending_point);
    KORVANELL_DEBUG(add_layer, "tatami-fill fill stitch");
    KORVANELL_DEBUG(
        log_graph, [&] { return debug_graph_edges(g); }, "fill stitch graph");
    return g;
}

void graph_make_valid(FillGraph& g) {
    if (g.number_of_edges() == 0 || graph::is_eulerian(g)) return;
    std::vector<std::pair<FillNode, FillNode>> added;
    auto components = graph::connected_components(g);
    if (components.size() == 1) {
        added = graph::eulerize_edges(g);
    } else {
        for (const auto& comp : components) {
            FillGraph sub = g.subgraph(comp);
            if (sub.number_of_edges() == 0) continue;
            auto more = graph::eulerize_edges(sub);
            added.insert(added.end(), more.begin(), more.end());
        }
    }
    std::map<std::pair<FillNode, FillNode>, int> numbers;
    for (const auto& [u, v] : added) {
        check_stop_flag();
        std::optional<EdgeKey> source_key;
        for (EdgeKind k : {EdgeKind::Segment, EdgeKind::Outline, EdgeKind::Extra, EdgeKind::Initial})
            if (g.has_edge(u, v, k)) {
                source_key = k;
                break;
            }
        if (!source_key) {
            auto keys = g.edge_keys(u, v);
            if (keys.empty()) continue;
            source_key = keys.front();
        }
        FillEdgeData data = g.edge_data(u, v, *source_key);
        auto pair_key = u < v ? std::pair{u, v} : std::pair{v, u};
        int& n = numbers[pair_key];
        EdgeKey key;
        do {
            key = EdgeKey::copy(source_key->kind, n++);
        } while (g.has_edge(u, v, key));
        g.add_edge(u, v, std::move(data), key);
    }
}

// ------------------------------------------------------------------ travel graph

namespace {

// Straight parallel rows found by their offset across the rows: a line can meet only the
// rows whose offsets lie within its own span of offsets. Rows at an angle have boxes that
// cover much of the shape, so a box tree over them opens most of the rows for every line.
class StraightRows {
public:
    // Empty unless every row is one straight segment and the rows are parallel.
    static std::optional<StraightRows> index(const std::vector<std::vector<Point>*>& rows) {
        if (rows.empty()) return std::nullopt;
        for (const auto* row : rows)
            if (row->size() != 2 || (*row)[0] == (*row)[1]) return std::nullopt;
        StraightRows out;
        const Point d = (*rows.front())[1] - (*rows.front())[0];
        out.normal_ = d.rotate_left() * (1 / d.length());
        double scale = 1;
        out.rows_.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Point a = (*rows[i])[0], b = (*rows[i])[1];
            const double ta = a * out.normal_, tb = b * out.normal_;
            out.rows_.push_back({std::min(ta, tb), Box(a.x, a.y, b.x, b.y), {a, b}, static_cast<std::uint32_t>(i)});
            out.spread_ = std::max(out.spread_, std::abs(ta - tb));
            scale = std::max({scale, std::abs(ta), std::abs(tb)});
        }
        // Rows that are not parallel would have to be searched across a wide band.
        if (out.spread_ > 1e-6 * scale) return std::nullopt;
        out.slack_ = out.spread_ + 1e-7 * scale;
        std::sort(out.rows_.begin(), out.rows_.end(),
                  [](const Entry& l, const Entry& r) { return std::tie(l.low, l.index) < std::tie(r.low, r.index); });
        out.index_bands();
        return out;
    }

    // `crossed(i)` for each row i that the line `pts` crosses, as detail::segments_cross decides
    // (within the line's box alone, as the stretches of other rows are tested).
    template <class Crossed>
    void crossings(std::span<const Point> pts, const Box& box, Crossed&& crossed) const {
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (const Point& p : pts) low = std::min(low, p * normal_), high = std::max(high, p * normal_);
        const double until = high + slack_;
        // The rows are kept beside their offsets and boxes: each row the band holds is read
        // without a jump.
        auto it = rows_.begin() + static_cast<std::ptrdiff_t>(first_at_least(low - slack_ - spread_));
        if (pts.size() == 2) {
            const Point p = pts[0], p2 = pts[1];
            for (; it != rows_.end() && it->low <= until; ++it)
                if (boxes_meet(it->box, box) && crosses_segment(pts, p, p2, it->ends[0], it->ends[1]))
                    crossed(it->index);
            return;
        }
        for (; it != rows_.end() && it->low <= until; ++it)
            if (boxes_meet(it->box, box) && crosses_row(pts, it->ends[0], it->ends[1])) crossed(it->index);
    }

private:
    // Where the rows of offset `v` or more begin, as a binary search over the offsets finds it.
    // A line's band starts in the bucket of its lowest offset, and at most that bucket's rows
    // lie before it: lines by the hundred thousand each took a search of a dozen steps.
    std::size_t first_at_least(double v) const {
        std::size_t i = 0;
        if (bucket_scale_ > 0) {
            i = bucket_first_[bucket(v)];
        } else {
            i = static_cast<std::size_t>(
                std::lower_bound(rows_.begin(), rows_.end(), v, [](const Entry& r, double x) { return r.low < x; }) -
                rows_.begin());
        }
        while (i < rows_.size() && rows_[i].low < v) ++i;
        return i;
    }
    // Rounding keeps the order of numbers, so a lower offset never falls in a later bucket: the
    // rows of offset v or more all lie at or after the first row of v's bucket.
    std::size_t bucket(double v) const {
        const double at = (v - bucket_base_) * bucket_scale_;
        if (!(at >= 0)) return 0;
        const double last = static_cast<double>(bucket_first_.size() - 1);
        return at >= last ? bucket_first_.size() - 1 : static_cast<std::size_t>(at);
    }
    void index_bands() {
        if (rows_.size() < 64) return;
        for (const Entry& r : rows_)
            if (!std::isfinite(r.low)) return;
        const double span = rows_.back().low - rows_.front().low;
        if (!(span > 0)) return;
        bucket_base_ = rows_.front().low;
        bucket_scale_ = static_cast<double>(rows_.size()) / span;
        if (!std::isfinite(bucket_scale_)) {
            bucket_scale_ = 0;
            return;
        }
        bucket_first_.assign(rows_.size() + 1, 0);
        // bucket_first_[k]: the first row whose bucket is k or later.
        std::size_t i = 0;
        for (std::size_t k = 0; k < bucket_first_.size(); ++k) {
            while (i < rows_.size() && bucket(rows_[i].low) < k) ++i;
            bucket_first_[k] = static_cast<std::uint32_t>(i);
        }
    }

    // crosses_row for a line of one segment p-p2.
    static bool crosses_segment(std::span<const Point> pts, Point p, Point p2, Point q, Point q2) {
        switch (plain_meeting(p, p2, q, q2)) {
            case Sides::Apart: return false;
            case Sides::Crossing: return true;
            case Sides::Unsure: break;
        }
        return crosses_row(pts, q, q2);
    }

    // cross_segments of the line against the row q-q2, worked out here for a row of one segment:
    // most lines are one segment too, and the call and its loops over both lines cost several
    // times the test itself, which every row of a line's band takes.
    static bool crosses_row(std::span<const Point> pts, Point q, Point q2) {
        const Point first = pts.front(), last = pts.back();
        auto is_end = [first, last, q, q2](Point at) { return at == first || at == last || at == q || at == q2; };
        bool interior_meet = false;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Point p = pts[i], p2 = pts[i + 1];
            if (segments_meet(p, p2, q, q2, cross(p, p2, q), cross(p, p2, q2), interior_meet, is_end)) return false;
        }
        return interior_meet;
    }

    struct Entry {
        double low;  // the lower offset of its ends
        Box box;
        std::array<Point, 2> ends;
        std::uint32_t index;
    };
    Point normal_;
    double spread_ = 0, slack_ = 0;
    std::vector<Entry> rows_;  // by offset
    // Buckets of equal width over the rows' offsets, about one row to a bucket; none while
    // bucket_scale_ is 0.
    double bucket_base_ = 0, bucket_scale_ = 0;
    std::vector<std::uint32_t> bucket_first_;
};

// Curved rows found segment by segment through the cells of a grid that each segment's box
// covers: a line is tested against the segments whose boxes meet its own, as a box tree over
// them would give them, and no others. A box tree opens many overlapping nodes for the small
// box of a travel line among the rows' criss-crossing boxes. Rows of a few long segments (a
// straight guide) would fill too many cells: they are left to the box tree.
class CurvedRows {
public:
    // What one thread keeps from line to line: each row's meetings with the current line.
    struct Scratch {
        std::vector<std::uint32_t> line;  // per row, the last line (counted from 1) that met it
        std::vector<std::uint8_t> met;    // per row: kInterior, kOverlap
        std::vector<std::uint32_t> rows;  // the rows of the current line
        std::uint32_t count = 0;          // of the lines so far
    };

    static std::optional<CurvedRows> index(const std::vector<std::vector<Point>*>& rows) {
        CurvedRows out;
        std::size_t points = 0;
        for (const auto* row : rows) points += row->size();
        if (rows.empty() || points > kIndex) return std::nullopt;
        out.points_.reserve(points);
        out.row_of_.reserve(points);
        out.first_point_.reserve(rows.size() + 1);
        double size = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            out.first_point_.push_back(static_cast<std::uint32_t>(out.points_.size()));
            for (const Point& p : *rows[r]) {
                if (!(std::isfinite(p.x) && std::isfinite(p.y))) return std::nullopt;
                out.all_.add(p);
                out.points_.push_back(p);
                out.row_of_.push_back(static_cast<std::uint32_t>(r));
            }
            for (std::size_t j = 1; j < rows[r]->size(); ++j) {
                const Point d = (*rows[r])[j] - (*rows[r])[j - 1];
                size += std::max(std::abs(d.x), std::abs(d.y));
            }
        }
        out.first_point_.push_back(static_cast<std::uint32_t>(points));
        const std::size_t segments = points - rows.size();
        if (segments == 0) return std::nullopt;
        // Cells about as large as the mean segment's box: most segments lie in one to four.
        const double cell = size / static_cast<double>(segments);
        const double width = (out.all_.right - out.all_.left) / cell, height = (out.all_.bottom - out.all_.top) / cell;
        if (!(cell > 0) || !((width + 1) * (height + 1) < 4.0 * static_cast<double>(segments) + 4)) return std::nullopt;
        out.scale_ = 1 / cell;
        out.columns_ = out.column(out.all_.right) + 1;
        out.first_.assign(out.columns_ * (out.row(out.all_.bottom) + 1) + 1, 0);
        // Counted a row of cells at a time first: a few long segments among many short ones would
        // each cover a great many cells.
        std::size_t entries = 0;
        out.each_segment_cells([&](std::uint32_t, std::size_t k0, std::size_t k1, bool) { entries += k1 - k0 + 1; });
        if (entries > 8 * segments || entries >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        out.each_segment_cells([&](std::uint32_t, std::size_t k0, std::size_t k1, bool) {
            for (std::size_t k = k0; k <= k1; ++k) ++out.first_[k + 1];
        });
        for (std::size_t k = 1; k < out.first_.size(); ++k) out.first_[k] += out.first_[k - 1];
        out.boxes_.resize(entries);
        out.entries_.resize(entries);
        std::vector<std::uint32_t> at(out.first_.begin(), out.first_.end() - 1);
        out.each_segment_cells([&](std::uint32_t i, std::size_t k0, std::size_t k1, bool first_row) {
            const Point q = out.points_[i], q2 = out.points_[i + 1];
            const Float4 b = float_box(Box(q.x, q.y, q2.x, q2.y));
            for (std::size_t k = k0; k <= k1; ++k) {
                out.boxes_[at[k]] = b;
                out.entries_[at[k]++] = i | (first_row ? kFirstRow : 0) | (k == k0 ? kFirstColumn : 0);
            }
        });
        return out;
    }

    Scratch scratch() const {
        Scratch s;
        s.line.assign(first_point_.size() - 1, 0);
        s.met.assign(first_point_.size() - 1, 0);
        return s;
    }

    // `crossed(i)` for each row i that the line `pts` crosses, as detail::segments_cross decides
    // over the row's segments whose boxes meet `box`, the line's.
    template <class Crossed>
    void crossings(std::span<const Point> pts, const Box& box, Scratch& s, Crossed&& crossed) const {
        s.rows.clear();
        if (!boxes_meet(all_, box)) return;
        const std::uint32_t line = ++s.count;
        const std::size_t r0 = row(std::max(box.top, all_.top)), r1 = row(std::min(box.bottom, all_.bottom));
        const std::size_t c0 = column(std::max(box.left, all_.left)), c1 = column(std::min(box.right, all_.right));
        const Float4 reach{static_cast<float>(box.right), static_cast<float>(box.bottom), -static_cast<float>(box.left),
                           -static_cast<float>(box.top)};
        const bool one_segment = pts.size() == 2;
        // Read through pointers of their own: what the loop writes could otherwise be any of
        // them for all the compiler knows, and each would be read again for every entry.
        const Float4* const boxes = boxes_.data();
        const std::uint32_t* const entries = entries_.data();
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c) {
                const std::size_t k = r * columns_ + c;
                // A segment over several of the line's cells is tested in the first of them alone, the
                // one in its own first row and column or in the line's: testing it again changes
                // nothing, and the first test comes where the scan of every cell meets it first.
                // Most of a cell's segments lie beyond the line's box, which passes over them first.
                const std::uint32_t first = (r == r0 ? 0 : kFirstRow) | (c == c0 ? 0 : kFirstColumn);
                for (std::uint32_t e = first_[k], end = first_[k + 1]; e < end; ++e) {
                    const Meet meet = meets(boxes[e], reach);
                    if (meet == Meet::No || (entries[e] & first) != first) continue;
                    const std::uint32_t i = entries[e] & kIndex;
                    const Point q = points_[i], q2 = points_[i + 1];
                    if (meet == Meet::Maybe && !boxes_meet(Box(q.x, q.y, q2.x, q2.y), box)) continue;
                    const std::uint32_t at_row = row_of_[i];
                    bool overlap = false, interior_meet = false;
                    const Sides sides = one_segment ? plain_meeting(pts[0], pts[1], q, q2) : Sides::Unsure;
                    if (sides == Sides::Apart) continue;
                    if (sides == Sides::Crossing) {
                        interior_meet = true;
                    } else {
                        auto is_end = [&](Point p) {
                            return p == pts.front() || p == pts.back() || p == points_[first_point_[at_row]] ||
                                   p == points_[first_point_[at_row + 1] - 1];
                        };
                        for (std::size_t j = 0; j + 1 < pts.size() && !overlap; ++j) {
                            const Point p = pts[j], p2 = pts[j + 1];
                            overlap =
                                segments_meet(p, p2, q, q2, cross(p, p2, q), cross(p, p2, q2), interior_meet, is_end);
                        }
                        if (!overlap && !interior_meet) continue;
                    }
                    if (s.line[at_row] != line) {
                        s.line[at_row] = line;
                        s.met[at_row] = 0;
                        s.rows.push_back(at_row);
                    }
                    s.met[at_row] |= overlap ? kOverlap : kInterior;
                }
            }
        for (const std::uint32_t r : s.rows)
            if (s.met[r] == kInterior) crossed(r);
    }

private:
    static constexpr std::uint8_t kInterior = 1, kOverlap = 2;
    // An entry is its segment's first point, marked where the segment's cells begin.
    static constexpr std::uint32_t kFirstRow = 1u << 31, kFirstColumn = 1u << 30, kIndex = kFirstColumn - 1;
    // A segment's box in floats, as left, top, -right and -bottom: rounding keeps the order of
    // numbers, so boxes that meet meet in floats too, and most of the segments that a line's
    // cells hold are passed over on one comparison of these with the line's right, bottom, -left
    // and -top.
    using Float4 = float __attribute__((vector_size(16)));
    static Float4 float_box(const Box& b) {
        return Float4{static_cast<float>(b.left), static_cast<float>(b.top), -static_cast<float>(b.right),
                      -static_cast<float>(b.bottom)};
    }
    // Whether each side of `b` is at most the matching side of `reach`: one comparison of all four
    // and one read of the four answers together, where reading them one by one costs a dozen
    // instructions. Rounding keeps the order of numbers, so a side that is less in floats is less
    // in full precision too: where all four are, the boxes surely meet (Yes), and only where some
    // side is equal in floats must the full boxes tell (Maybe).
    enum class Meet { No, Maybe, Yes };
    static Meet meets(Float4 b, Float4 reach) {
#if defined(__SSE__)
        if (_mm_movemask_ps(_mm_cmple_ps(b, reach)) != 0xF) return Meet::No;
        return _mm_movemask_ps(_mm_cmplt_ps(b, reach)) == 0xF ? Meet::Yes : Meet::Maybe;
#else
        const auto at_most = b <= reach, less = b < reach;
        if (!(at_most[0] & at_most[1] & at_most[2] & at_most[3])) return Meet::No;
        return (less[0] & less[1] & less[2] & less[3]) ? Meet::Yes : Meet::Maybe;
#endif
    }
    // Through a signed whole number, which the processor converts to in one step.
    std::size_t column(double x) const {
        return static_cast<std::size_t>(static_cast<std::int64_t>((x - all_.left) * scale_));
    }
    std::size_t row(double y) const {
        return static_cast<std::size_t>(static_cast<std::int64_t>((y - all_.top) * scale_));
    }
    // `visit(i, k0, k1, first_row)` for each segment, by its first point i, and each row of cells
    // k0 .. k1 that its box covers, its top row first.
    template <class Visit>
    void each_segment_cells(Visit&& visit) const {
        for (std::size_t r = 0; r + 1 < first_point_.size(); ++r)
            for (std::uint32_t i = first_point_[r]; i + 1 < first_point_[r + 1]; ++i) {
                const Box b(points_[i].x, points_[i].y, points_[i + 1].x, points_[i + 1].y);
                const std::size_t c0 = column(b.left), c1 = column(b.right), y1 = row(b.bottom);
                for (std::size_t y0 = row(b.top), y = y0; y <= y1; ++y)
                    visit(i, y * columns_ + c0, y * columns_ + c1, y == y0);
            }
    }
    Box all_;
    double scale_ = 0;  // cells per unit
    std::size_t columns_ = 0;
    std::vector<Point> points_;               // of all rows, row after row
    std::vector<std::uint32_t> row_of_;       // per point
    std::vector<std::uint32_t> first_point_;  // per row, and the end
    std::vector<std::uint32_t> first_;        // where each cell's entries start, row by row
    std::vector<Float4> boxes_;               // of the segments of each cell
    std::vector<std::uint32_t> entries_;      // the segments of each cell, by their first point, marked
};

// Boxes of about one size found through the cells of a grid that each box covers: a query as
// small as they are reads a few cells, where a tree over the criss-crossing boxes of the travel
// gratings opens many overlapping nodes. The answers are a box tree's.
class BoxGrid {
public:
    // Empty unless every box is finite and they are not too spread out for their size. The grid
    // takes the boxes over; they are left as they are where it is empty.
    static std::optional<BoxGrid> index(std::vector<Box>& boxes) {
        if (boxes.empty()) return std::nullopt;
        BoxGrid out;
        double size = 0;
        for (const Box& b : boxes) {
            if (!(std::isfinite(b.left) && std::isfinite(b.right) && std::isfinite(b.top) && std::isfinite(b.bottom)))
                return std::nullopt;
            out.all_ |= b;
            size += std::max(b.right - b.left, b.bottom - b.top);
        }
        // Twice the boxes' mean size: most lie in one to four cells.
        out.cell_ = 2 * size / static_cast<double>(boxes.size());
        const double width = (out.all_.right - out.all_.left) / out.cell_;
        const double height = (out.all_.bottom - out.all_.top) / out.cell_;
        if (!(out.cell_ > 0) || !(width * height < 4.0 * static_cast<double>(boxes.size()))) return std::nullopt;
        out.columns_ = out.column(out.all_.right) + 1;
        out.first_.assign(out.columns_ * (out.row(out.all_.bottom) + 1) + 1, 0);
        auto each_cell = [&out](const Box& b, auto&& visit) {
            for (std::size_t r = out.row(b.top); r <= out.row(b.bottom); ++r)
                for (std::size_t c = out.column(b.left); c <= out.column(b.right); ++c) visit(r * out.columns_ + c);
        };
        std::size_t entries = 0;
        for (const Box& b : boxes) each_cell(b, [&](std::size_t k) { ++out.first_[k + 1], ++entries; });
        // A few large boxes would fill many cells.
        if (entries > 8 * boxes.size()) return std::nullopt;
        for (std::size_t k = 1; k < out.first_.size(); ++k) out.first_[k] += out.first_[k - 1];
        out.entries_.resize(entries);
        std::vector<std::uint32_t> at(out.first_.begin(), out.first_.end() - 1);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            each_cell(boxes[i], [&](std::size_t k) { out.entries_[at[k]++] = static_cast<std::uint32_t>(i); });
        out.boxes_ = std::move(boxes);
        return out;
    }

    // As BoxTree::query: the indices of the boxes that meet `box`, sides included, ascending.
    void query(const Box& box, std::vector<std::size_t>& out) const {
        out.clear();
        if (!boxes_meet(all_, box)) return;
        const std::size_t r0 = row(std::max(box.top, all_.top)), r1 = row(std::min(box.bottom, all_.bottom));
        const std::size_t c0 = column(std::max(box.left, all_.left)), c1 = column(std::min(box.right, all_.right));
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t k = first_[r * columns_ + c0]; k < first_[r * columns_ + c1 + 1]; ++k)
                if (boxes_meet(boxes_[entries_[k]], box)) out.push_back(entries_[k]);
        // A box that covers several of the cells is met in each.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    std::size_t column(double x) const { return static_cast<std::size_t>((x - all_.left) / cell_); }
    std::size_t row(double y) const { return static_cast<std::size_t>((y - all_.top) / cell_); }
    Box all_;
    double cell_ = 0;
    std::size_t columns_ = 0;
    std::vector<std::uint32_t> first_;    // where each cell's entries start, row by row
    std::vector<std::uint32_t> entries_;  // the boxes of each cell
    std::vector<Box> boxes_;
};

std::vector<std::vector<Point>> run_lines(const Rows& rows) {
    std::vector<std::vector<Point>> lines;
    for (const Row& row : rows)
        for (const Run& run : row)
            if (!(run.start == run.end)) lines.push_back({run.start, run.end});
    return lines;
}

// The lines of `by` that reach the band swept by the parallel lines [first, last) of
// `lines`: a line of `by` outside it crosses none of them and cuts nothing.
Geometry lines_across(const std::vector<std::vector<Point>>& lines, std::size_t first, std::size_t last,
                      const std::vector<std::vector<Point>>& by) {
    const Point normal = (lines[first].back() - lines[first].front()).unit().rotate_left();
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (std::size_t i = first; i < last; ++i)
        for (const Point& p : lines[i]) low = std::min(low, p * normal), high = std::max(high, p * normal);
    const double margin = 1e-6 * std::max({1.0, std::abs(low), std::abs(high)});
    std::vector<Geometry> parts;
    for (const auto& line : by) {
        double a = line.front() * normal, b = line.back() * normal;
        if (std::max(a, b) >= low - margin && std::min(a, b) <= high + margin)
            parts.push_back(Geometry::line_string(line));
    }
    return Geometry::multi_line_string(std::move(parts));
}

Geometry line_set(const std::vector<std::vector<Point>>& lines, std::size_t first, std::size_t last) {
    std::vector<Geometry> parts;
    parts.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) parts.push_back(Geometry::line_string(lines[i]));
    return Geometry::multi_line_string(std::move(parts));
}

bool is_polygonal(const GeometryView& shape) {
    return !shape.is_null() && !shape.is_empty() &&
           (shape.type() == GeomType::Polygon || shape.type() == GeomType::MultiPolygon);
}

// Every grating of a polygonal shape asks whether it is valid; the answer is
// worked out once for all of them, as it costs more than cutting a small shape.
std::optional<bool> validity_for_gratings(const GeometryView& shape) {
    if (!is_polygonal(shape)) return std::nullopt;
    return shape_is_valid(shape);
}

}  // namespace

TravelLines travel_lines(const GeometryView& shape, double angle, bool underpath,
                         const geos::PreparedGeometry* prepared, std::size_t workers, std::optional<bool> shape_valid) {
    auto timer = debug().time_this("travel_lines");
    TravelLines out;
    if (!underpath) return out;
    out.gratings_cut = true;
    const double s = shape.area() < 10000 ? 0.5 : 1.0;
    const double pi = std::numbers::pi;
    std::optional<geos::PreparedGeometry> own;
    if (!prepared) prepared = &own.emplace(geos::PreparedGeometry::borrowing(shape));
    if (!shape_valid) shape_valid = validity_for_gratings(shape);
    out.diag1 = intersect_region_with_grating(shape, angle + pi / 4, s * 2 * PIXELS_PER_MM, std::nullopt, false,
                                              prepared, shape_valid);
    out.diag2 = intersect_region_with_grating(shape, angle - pi / 4, s * 2 * PIXELS_PER_MM, std::nullopt, false,
                                              prepared, shape_valid);
    out.third = intersect_region_with_grating(shape, angle - pi / 2, s * std::sqrt(2.0) * PIXELS_PER_MM, std::nullopt,
                                              false, prepared, shape_valid);
    if (out.diag1.empty() || out.diag2.empty()) return out;
    out.underpath = true;

    // The gratings are cut into pieces where they cross. The engine cuts a set of
    // straight lines in their order, and pieces of two lines never join, so a set
    // cut in slices gives the pieces of one cut of the whole, in the same order;
    // the slices run on threads of their own. Each line is cut against just the
    // lines that reach it, with the engine's arithmetic; a slice where some meeting
    // is not a plain crossing is cut by the engine, against its own copy of what it
    // is cut by (the engine's geometries are not shared between threads).
    const auto l1 = run_lines(out.diag1), l2 = run_lines(out.diag2), l3 = run_lines(out.third);
    // A small shape's few lines are cut, and weighed, in one piece each.
    if (workers == 0) workers = l1.size() + l2.size() + l3.size() < 256 ? 1 : worker_count();
    const std::size_t slices = workers;
    struct Cut {
        const std::vector<std::vector<Point>>* lines;
        const std::vector<std::vector<Point>>* by;
        std::size_t first, last;
    };
    std::vector<Cut> cuts;
    for (const auto& [lines, by] : {std::pair{&l1, &l2}, std::pair{&l2, &l1}, std::pair{&l3, &l1}})
        for (std::size_t k = 0; k < slices; ++k) {
            const std::size_t first = lines->size() * k / slices, last = lines->size() * (k + 1) / slices;
            if (first < last) cuts.push_back({lines, by, first, last});
        }
    // A piece is kept as its points alone: the cross grating's are made into the engine's lines
    // one at a time as they are snapped, so that their memory serves the next one rather than
    // new pages, each of which costs a fault.
    std::vector<FlatLines> cut_pieces = in_parallel(cuts.size(), [&cuts](std::size_t k) {
        const Cut& c = cuts[k];
        if (auto points = cut_at_crossings(*c.lines, c.first, c.last, *c.by)) return std::move(*points);
        std::vector<Geometry> pieces;
        collect_lines(line_set(*c.lines, c.first, c.last).difference(lines_across(*c.lines, c.first, c.last, *c.by)),
                      pieces);
        FlatLines points;
        for (const auto& piece : pieces) points.push_back(piece.coords());
        return points;
    });
    FlatLines& diagonal_points = out.lines;  // the diagonal pieces, then the cross grating's
    // The cross grating's pieces stay in their slices' lists, where they are snapped slice by
    // slice: gathered into one list first, they were copied once more than they need be.
    std::vector<const FlatLines*> third_pieces;
    std::size_t third = 0;
    {
        // Sized first, with room for the cross grating's pieces to come after the diagonal ones
        // (a snap rarely cuts one in two): grown as they came, the lists would be copied as often.
        std::size_t diagonal = 0, diagonal_at = 0, third_at = 0;
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            (cuts[k].lines == &l3 ? third : diagonal) += cut_pieces[k].size();
            (cuts[k].lines == &l3 ? third_at : diagonal_at) += cut_pieces[k].point_count();
        }
        diagonal_points.reserve(diagonal + third, diagonal_at + third_at);
        out.outline_distance.reserve(diagonal + third);
    }
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        if (cuts[k].lines == &l3) {
            if (!cut_pieces[k].empty()) third_pieces.push_back(&cut_pieces[k]);
            continue;
        }
        diagonal_points.append(cut_pieces[k]);
        cut_pieces[k] = FlatLines();
    }
    const std::size_t diagonal_count = diagonal_points.size();

    // Travel is cheap far from the outline, dear near it: each piece is weighed by
    // its distance from an index of the outline that all threads share.
    const Geometry simplified = shape.boundary().simplify(0.5 * PIXELS_PER_MM, false).set_precision(1e-6);
    const OutlineDistance outline(simplified);
    // `hint`: kept from one piece to the next of a slice (see OutlineDistance).
    auto distance_to_outline = [&outline](std::span<const Point> pts, std::size_t& hint) {
        // A piece that closes on itself joins no two nodes and is never weighed.
        return pts.empty() || pts.front() == pts.back() ? 0.0 : outline.distance(pts, hint);
    };

    // The cross grating's pieces are snapped one by one to the diagonal pieces whose
    // boxes come near theirs (one snap of the whole set compares every vertex with every
    // other). Most only have their ends moved onto a diagonal's point, which needs none of
    // the engine's geometries; the rest are snapped by the engine, each to copies of those
    // pieces made from their points.
    const double tolerance = 0.005;
    BoxTree near_tree;
    std::optional<BoxGrid> near_grid;
    if (third > 0) {
        std::vector<Box> boxes;
        boxes.reserve(diagonal_count);
        for (std::size_t i = 0; i < diagonal_count; ++i) boxes.push_back(bounds_of(diagonal_points[i]));
        near_grid = BoxGrid::index(boxes);
        if (!near_grid) near_tree = BoxTree(std::move(boxes));
    }
    auto near_index = [&](const Box& box, std::vector<std::size_t>& out) {
        if (near_grid)
            near_grid->query(box, out);
        else
            near_tree.query(box, out);
    };
    struct Weighed {
        FlatLines points;               // of the snapped cross-grating pieces
        std::vector<double> distances;  // of those
    };
    const std::size_t diagonal_slices = workers, third_slices = third_pieces.size();
    // The diagonal pieces' distances go straight to their places; the cross grating's follow
    // once its pieces are snapped and counted.
    out.outline_distance.resize(diagonal_count);
    std::vector<Weighed> weighed = in_parallel(diagonal_slices + third_slices, [&](std::size_t k) {
        Weighed w;
        std::size_t hint = OutlineDistance::npos;
        if (k < diagonal_slices) {
            for (std::size_t i = diagonal_count * k / diagonal_slices; i < diagonal_count * (k + 1) / diagonal_slices;
                 ++i) {
                if ((i & 255) == 0) check_stop_flag();
                out.outline_distance[i] = distance_to_outline(diagonal_points[i], hint);
            }
            return w;
        }
        const FlatLines& third_points = *third_pieces[k - diagonal_slices];
        // A snap rarely cuts a piece in two.
        w.points.reserve(third_points.size(), third_points.point_count());
        std::vector<std::size_t> nearby;
        for (std::size_t i = 0; i < third_points.size(); ++i) {
            check_stop_flag();
            const FlatLines::Line piece = third_points[i];
            const Box b = bounds_of(piece);
            near_index(Box{b.left - tolerance, b.top - tolerance, b.right + tolerance, b.bottom + tolerance}, nearby);
            if (nearby.empty()) {
                w.points.push_back(piece);
                continue;
            }
            if (piece.size() == 2) {
                if (auto ends = snap_segment_ends(piece[0], piece[1], diagonal_points, nearby, tolerance)) {
                    w.points.push_back(*ends);
                    continue;
                }
            }
            // The snap reference is a collection that owns its members.
            std::vector<Geometry> near, snapped;
            for (std::size_t j : nearby) near.push_back(Geometry::line_string(diagonal_points.copy(j)));
            collect_lines(Geometry::line_string(third_points.copy(i))
                              .snap(Geometry::multi_line_string(std::move(near)), tolerance),
                          snapped);
            for (const auto& part : snapped) w.points.push_back(part.coords());
        }
        w.distances.reserve(w.points.size());
        for (const FlatLines::Line pts : w.points) w.distances.push_back(distance_to_outline(pts, hint));
        return w;
    });
    for (Weighed& w : weighed) {
        out.lines.append(w.points);
        out.outline_distance.insert(out.outline_distance.end(), w.distances.begin(), w.distances.end());
    }
    return out;
}

FillGraph build_travel_graph(FillGraph& fill_graph, const GeometryView& shape, double angle, bool underpath,
                             const geos::PreparedGeometry* prepared) {
    return build_travel_graph(fill_graph, shape, travel_lines(shape, angle, underpath, prepared));
}

FillGraph build_travel_graph(FillGraph& fill_graph, const GeometryView& shape, const TravelLines& lines) {
    return build_travel_graph(fill_graph, ShapeOutlines(shape), lines);
}

FillGraph build_travel_graph(FillGraph& fill_graph, const ShapeOutlines& outlines, const TravelLines& lines) {
    auto timer = debug().time_this("build_travel_graph");
    FillGraph t(false, true);
    if (lines.underpath) {
        // Room for the nodes on the outline (the rows' ends and the gratings' ends) and for every
        // edge to come, so that the node index is not rebuilt as it grows. The nodes where the
        // gratings cross are counted once their pieces' ends have been looked up, below: the
        // index is cleared whole when made, and room for a node per piece had been more than
        // twice the room they take, each page of it touched.
        std::size_t ends = 0;
        for (const Rows* rows : {&lines.diag1, &lines.diag2, &lines.third})
            for (const Row& row : *rows) ends += 2 * row.size();
        const std::size_t outline_nodes = fill_graph.index_bound() + ends;
        t.reserve(outline_nodes, outline_nodes + lines.lines.size());
    }
    for (std::size_t i : fill_graph.node_indices()) t.add_node(fill_graph.node_at(i), fill_graph.node_data_at(i));

    auto add_outline_node = [&](Point p, std::optional<int> known_outline = std::nullopt,
                                std::optional<double> known_projection = std::nullopt) {
        FillNode n = to_node(p);
        const std::size_t found = t.find_index(n);
        if (found != graph::npos && t.node_data_at(found).outline) return;
        FillNodeData d;
        d.outline = known_outline ? *known_outline : outlines.which_outline(p);
        if (*d.outline < 0) return;
        d.projection = known_projection ? *known_projection : outlines.project(p, *d.outline);
        if (found != graph::npos)
            t.node_data_at(found) = d;
        else
            t.add_node(n, d);
    };

    const bool underpath = lines.underpath;
    if (lines.gratings_cut) {
        KORVANELL_DEBUG(add_layer, "tatami-fill travel");
        KORVANELL_DEBUG(
            log_line_strings, [&] { return debug_rows(lines.diag1); }, "diagonal grating 1");
        KORVANELL_DEBUG(
            log_line_strings, [&] { return debug_rows(lines.diag2); }, "diagonal grating 2");
        KORVANELL_DEBUG(
            log_line_strings, [&] { return debug_rows(lines.third); }, "cross grating");
    }
    if (underpath) {
        std::vector<Point> ends;
        for (const Rows* rows : {&lines.diag1, &lines.diag2, &lines.third})
            for (const Row& row : *rows)
                for (const Run& run : row) ends.insert(ends.end(), {run.start, run.end});
        // The ends' outlines are looked up first, slices of them on threads of their own; the
        // nodes then join the graph here, in order. An end that finds its node already on an
        // outline takes nothing from its lookup.
        struct OnOutline {
            int outline;
            double projection;
        };
        std::vector<OnOutline> on_outline(ends.size());
        run_in_slices(ends.size(), 1024, [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) {
                if ((i & 255) == 0) check_stop_flag();
                const int outline = outlines.which_outline(ends[i]);
                on_outline[i] = {outline, outline >= 0 ? outlines.project(ends[i], outline) : 0.0};
            }
        });
        for (std::size_t i = 0; i < ends.size(); ++i)
            add_outline_node(ends[i], on_outline[i].outline, on_outline[i].projection);
    } else {
        for (std::size_t k = 0; k < outlines.size(); ++k) {
            const auto& pts = outlines.ring(k);
            double along = 0;
            for (std::size_t j = 0; j < pts.size(); ++j) {
                check_stop_flag();
                add_outline_node(pts[j], static_cast<int>(k), along);
                if (j + 1 == pts.size()) break;
                double len = pts[j].distance(pts[j + 1]);
                if (len > 1) {
                    Point dir = (pts[j + 1] - pts[j]).unit();
                    double whole = std::floor(len);
                    for (double d = 1; d < whole; d += 1)
                        add_outline_node(pts[j] + dir * d, static_cast<int>(k), along + d);
                }
                along += len;
            }
        }
    }
    add_ring_edges(t, false);

    if (underpath) {
        for (std::size_t e : t.edge_ids()) {
            auto& ed = t.edge_at(e);
            ed.data.weight = 3 * to_point(t.node_at(ed.u)).distance(to_point(t.node_at(ed.v)));
        }
        std::vector<std::size_t> row_edges;  // the row's edge id in the fill graph
        std::vector<std::vector<Point>*> row_lines;
        for (std::size_t e : fill_graph.edge_ids()) {
            auto& ed = fill_graph.edge_at(e);
            if (ed.key != EdgeKey(EdgeKind::Segment) || ed.data.geometry.size() < 2) continue;
            if (ed.data.geometry.size() - 1 > std::numeric_limits<std::uint32_t>::max() ||
                row_edges.size() >= std::numeric_limits<std::uint32_t>::max())
                throw std::length_error("too many rows in one fill");
            row_edges.push_back(e);
            row_lines.push_back(&ed.data.geometry);
        }
        const std::optional<StraightRows> straight = StraightRows::index(row_lines);
        const std::optional<CurvedRows> curved = straight ? std::nullopt : CurvedRows::index(row_lines);
        // Otherwise rows are indexed segment by segment in a box tree: long curved rows (circles,
        // spirals) have boxes that meet most travel lines, and only the segments near a line can
        // cross it.
        struct Stretch {
            std::uint32_t row;      // index into row_edges
            std::uint32_t segment;  // of the row's geometry
        };
        std::vector<Stretch> stretches;
        BoxTree index;
        if (!straight && !curved) {
            std::vector<Box> stretch_boxes;
            // Sized first: grown as they fill, the lists would touch twice the memory they keep.
            std::size_t all_segments = 0;
            for (const auto* row : row_lines) all_segments += row->size() - 1;
            stretch_boxes.reserve(all_segments);
            stretches.reserve(all_segments);
            for (std::size_t r = 0; r < row_lines.size(); ++r) {
                const std::vector<Point>& geometry = *row_lines[r];
                for (std::size_t j = 0; j + 1 < geometry.size(); ++j) {
                    stretch_boxes.push_back(bounds_of(std::span(geometry).subspan(j, 2)));
                    stretches.push_back({static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(j)});
                }
            }
            index = BoxTree(std::move(stretch_boxes));
        }

        // Which rows each travel line passes beneath is worked out for slices of the lines
        // on threads of their own (the rows are only read); the graph is then built here,
        // line by line in order, and each row is told the ids of the travel edges beneath it.
        struct Passage {
            Point p1, p2;
            std::size_t i1 = graph::npos, i2 = graph::npos;  // the ends' node indices, if already there
            std::uint32_t rows_end = 0;                      // where its rows end in the slice's list
        };
        // The rows of all of a slice's passages in one list (indices into row_edges, ascending per
        // passage): a list per passage would be as many small blocks as there are travel lines.
        struct Passages {
            std::vector<Passage> passages;
            std::vector<std::uint32_t> rows;
        };
        const std::size_t count = lines.lines.size(), slices = count < 1024 ? 1 : worker_count();
        // How many of each slice's lines pass beneath each row.
        std::vector<std::vector<std::size_t>> places(slices, std::vector<std::size_t>(row_edges.size(), 0));
        std::vector<Passages> passages = in_parallel(slices, [&](std::size_t slice) {
            Passages out;
            out.passages.reserve(count * (slice + 1) / slices - count * slice / slices);
            std::vector<std::size_t> hits;
            std::size_t* const place = places[slice].data();
            CurvedRows::Scratch scratch;
            if (curved) scratch = curved->scratch();
            for (std::size_t k = count * slice / slices, last = count * (slice + 1) / slices; k < last; ++k) {
                if ((k & 255) == 0) check_stop_flag();
                const FlatLines::Line pts = lines.lines[k];
                Passage& passage = out.passages.emplace_back();
                passage.rows_end = static_cast<std::uint32_t>(out.rows.size());
                passage.p1 = pts.front(), passage.p2 = pts.back();
                if (passage.p1 == passage.p2) continue;
                passage.i1 = t.find_index(to_node(passage.p1));
                passage.i2 = t.find_index(to_node(passage.p2));
                // Segments outside the line's box cannot meet it, so testing the stretches
                // whose boxes meet it decides exactly as testing the whole row.
                const Box box = bounds_of(pts);
                if (straight) {
                    // A straight row is a stretch of its own. A line's rows may be listed in any
                    // order: each row hears of its lines in line order all the same.
                    straight->crossings(pts, box, [&](std::uint32_t row_index) {
                        out.rows.push_back(row_index);
                        ++place[row_index];
                    });
                    passage.rows_end = static_cast<std::uint32_t>(out.rows.size());
                    continue;
                }
                if (curved) {
                    curved->crossings(pts, box, scratch, [&](std::uint32_t row_index) {
                        out.rows.push_back(row_index);
                        ++place[row_index];
                    });
                    passage.rows_end = static_cast<std::uint32_t>(out.rows.size());
                    continue;
                }
                // Ascending: stretches of a row are stored together.
                index.query(box, hits);
                for (std::size_t h = 0; h < hits.size();) {
                    const std::size_t row_index = stretches[hits[h]].row;
                    const auto& row = std::as_const(fill_graph).edge_at(row_edges[row_index]).data.geometry;
                    bool overlap = false, interior_meet = false;
                    for (; h < hits.size() && stretches[hits[h]].row == row_index; ++h) {
                        const Stretch& st = stretches[hits[h]];
                        if (!overlap)
                            overlap = detail::segments_cross(pts, row, st.segment, st.segment + 1, interior_meet);
                    }
                    if (!overlap && interior_meet) {
                        out.rows.push_back(static_cast<std::uint32_t>(row_index));
                        ++place[row_index];
                    }
                }
                passage.rows_end = static_cast<std::uint32_t>(out.rows.size());
            }
            return out;
        });
        // A node that joins here is where lines of the gratings cross: two lines of each pass it.
        constexpr std::size_t kCrossingNeighbours = 6;
        // The id of each line's edge, in line order.
        std::vector<std::uint32_t> line_edges(count, 0);
        {
            std::vector<std::uint32_t> ends(t.index_bound(), 0);
            std::size_t crossing_ends = 0;
            for (const auto& slice : passages)
                for (const Passage& passage : slice.passages)
                    if (!(passage.p1 == passage.p2))
                        for (std::size_t i : {passage.i1, passage.i2})
                            if (i != graph::npos)
                                ++ends[i];
                            else
                                ++crossing_ends;
            // Where two gratings cross, four pieces end, and six where all three do.
            t.reserve(t.index_bound() + crossing_ends / 4 + 1, t.number_of_edges() + count);
            for (std::size_t i = 0; i < ends.size(); ++i)
                if (ends[i] > 0) t.reserve_neighbours(i, t.adjacency_at(i).size() + ends[i]);
        }
        auto add_crossing = [&t](Point p) {
            const std::size_t i = t.add_node(to_node(p));
            t.reserve_neighbours(i, kCrossingNeighbours);
            return i;
        };
        std::size_t k = 0;
        for (const auto& slice : passages)
            for (const Passage& passage : slice.passages) {
                const std::size_t line = k++;
                if (passage.p1 == passage.p2) continue;
                // An end not yet in the graph joins it here, in line order.
                const std::size_t a = passage.i1 != graph::npos ? passage.i1 : add_crossing(passage.p1);
                const std::size_t b = passage.i2 != graph::npos ? passage.i2 : add_crossing(passage.p2);
                FillEdgeData data;
                data.weight = passage.p1.distance(passage.p2) / (lines.outline_distance[line] + 0.1);
                const std::size_t added = t.edge_index_bound();
                t.add_edge_at(a, b, std::move(data), EdgeKey(EdgeKind::Travel));
                // A second line between the same two nodes takes over the first one's edge.
                const std::size_t id = t.edge_index_bound() > added
                                           ? added
                                           : t.find_edge(t.node_at(a), t.node_at(b), EdgeKey(EdgeKind::Travel));
                if (id > std::numeric_limits<std::uint32_t>::max())
                    throw std::length_error("too many travel lines in one fill");
                line_edges[line] = static_cast<std::uint32_t>(id);
            }
        // Each row lists the lines beneath it in line order. The lists are sized first, and each
        // slice of the lines then fills its own places in them, on threads of their own.
        for (std::size_t r = 0; r < row_edges.size(); ++r) {
            auto& under = fill_graph.edge_at(row_edges[r]).data.underpath_edges;
            std::size_t at = under.size();
            for (auto& slice : places) {
                const std::size_t n = slice[r];
                slice[r] = at;  // where the slice's first line beneath the row goes
                at += n;
            }
            under.resize(at);
        }
        run_in_parallel(slices, [&](std::size_t slice) {
            const Passages& own = passages[slice];
            std::size_t line = count * slice / slices, first_row = 0;
            for (const Passage& passage : own.passages) {
                const TravelEdgeRef ref{line_edges[line++]};
                for (std::size_t j = first_row; j < passage.rows_end; ++j)
                    fill_graph.edge_at(row_edges[own.rows[j]]).data.underpath_edges[places[slice][own.rows[j]]++] = ref;
                first_row = passage.rows_end;
            }
        });
    }
    KORVANELL_DEBUG(
        log_graph, [&] { return debug_graph_edges(t); }, "travel graph");
    return t;
}

// ------------------------------------------------------------------ stitch path

namespace {

// Hierholzer's stack walk from `start`, preferring original rows and the most
// recently reached vertex. Marks the edges it uses.
void walk_circuit(const FillGraph& g, const std::vector<std::vector<std::size_t>>& incident,
                  std::vector<std::size_t>& cursor, std::vector<char>& used, std::size_t start, StitchPath& path) {
    struct Item {
        std::size_t v;
        std::size_t via;  // edge id, npos for the start
    };
    std::vector<Item> stack{{start, graph::npos}};
    std::optional<Item> last;
    std::size_t steps = 0;
    while (!stack.empty()) {
        if ((++steps & 1023) == 0) check_stop_flag();
        Item top = stack.back();
        const auto& list = incident[top.v];
        std::size_t& c = cursor[top.v];
        while (c < list.size() && used[list[c]]) ++c;
        std::size_t pick = graph::npos;
        for (std::size_t k = c; k < list.size(); ++k)
            if (!used[list[k]] && g.edge_at(list[k]).key == EdgeKey(EdgeKind::Segment)) {
                pick = list[k];
                break;
            }
        if (pick == graph::npos && c < list.size()) pick = list[c];
        if (pick == graph::npos) {
            // The start item lies at the bottom of the stack and is popped
            // last, so `last` here was always reached through an edge.
            if (last) path.emplace_back(g.node_at(last->v), g.node_at(top.v), g.edge_at(last->via).key);
            last = top;
            stack.pop_back();
        } else {
            used[pick] = 1;
            const auto& ed = g.edge_at(pick);
            stack.push_back({ed.u == top.v ? ed.v : ed.u, pick});
        }
    }
}

std::optional<int> travel_outline_of(const FillGraph& t, const FillNode& n) {
    std::size_t i = t.find_index(n);
    if (i == graph::npos) return std::nullopt;
    for (const auto& nb : t.adjacency_at(i))
        for (std::size_t e : nb.edges)
            if (t.edge_at(e).key == EdgeKey(EdgeKind::Outline)) return t.edge_at(e).data.outline;
    return std::nullopt;
}

}  // namespace

StitchPath find_stitch_path(const FillGraph& fill_graph, const FillGraph& travel_graph,
                            std::optional<Point> starting_point, std::optional<Point> ending_point, bool underpath) {
    auto timer = debug().time_this("find_stitch_path");
    StitchPath path;
    if (fill_graph.number_of_nodes() == 0) return path;
    std::vector<FillNode> nodes = fill_graph.nodes();
    Point start_pt = starting_point ? *starting_point : to_point(nodes.front());
    FillNode start_node = nearest_node(nodes, start_pt);
    Point end_pt = ending_point ? *ending_point : start_pt;
    FillNode end_node = ending_point ? nearest_node(nodes, *ending_point) : start_node;

    // Edge order per node: neighbours earlier in node order first (in node
    // order), then later ones in the order their first edge was added.
    const FillGraph& g = fill_graph;
    std::vector<std::vector<std::size_t>> incident(g.index_bound());
    for (std::size_t i : g.node_indices()) {
        std::vector<const FillGraph::Neighbour*> earlier, later;
        for (const auto& nb : g.adjacency_at(i)) (nb.node < i ? earlier : later).push_back(&nb);
        std::sort(earlier.begin(), earlier.end(), [](auto* a, auto* b) { return a->node < b->node; });
        for (auto* nb : earlier) incident[i].insert(incident[i].end(), nb->edges.begin(), nb->edges.end());
        for (auto* nb : later) incident[i].insert(incident[i].end(), nb->edges.begin(), nb->edges.end());
    }
    std::vector<std::size_t> cursor(g.index_bound(), 0);
    std::vector<char> used(g.edge_index_bound(), 0);
    walk_circuit(g, incident, cursor, used, g.index_of(end_node), path);

    // Pieces of the graph that the walk could not reach are walked on their
    // own and spliced in where the path comes nearest to them.
    for (std::size_t i : g.node_indices()) {
        bool open = false;
        for (std::size_t e : incident[i]) open = open || !used[e];
        if (!open) continue;
        StitchPath piece;
        walk_circuit(g, incident, cursor, used, i, piece);
        if (piece.empty()) continue;
        FillNode entry = g.node_at(i);
        std::size_t at = 0;
        FillNode via = end_node;
        double best = to_point(end_node).distance(to_point(entry));
        for (std::size_t k = 0; k < path.size(); ++k) {
            double d = to_point(path[k][1]).distance(to_point(entry));
            if (d < best) best = d, at = k + 1, via = path[k][1];
        }
        StitchPath splice;
        splice.emplace_back(via, entry, EdgeKind::Collapsed);
        splice.insert(splice.end(), piece.begin(), piece.end());
        splice.emplace_back(entry, via, EdgeKind::Collapsed);
        path.insert(path.begin() + static_cast<std::ptrdiff_t>(at), splice.begin(), splice.end());
    }

    StitchPath lead;
    auto so = travel_outline_of(travel_graph, start_node), eo = travel_outline_of(travel_graph, end_node);
    bool same_outline = so && eo && *so == *eo;
    if (underpath || same_outline) {
        if (start_node != end_node) lead.emplace_back(start_node, end_node, EdgeKind::Initial);
    } else if (start_node != end_node) {
        FillGraph composed = fill_graph;
        composed.compose_from(travel_graph);
        TravelRouter router;
        if (auto route = router.route(composed, start_node, end_node)) {
            for (std::size_t i = 0; i + 1 < route->size(); ++i) {
                const FillNode &a = (*route)[i], &b = (*route)[i + 1];
                bool row = composed.has_edge(a, b, EdgeKind::Segment);
                lead.emplace_back(a, b,
                                  EdgeKey::lead_in(row ? EdgeKind::Segment : EdgeKind::Outline, static_cast<int>(i)));
            }
        } else {
            lead.emplace_back(start_node, end_node, EdgeKind::Initial);
        }
    }
    path.insert(path.begin(), lead.begin(), lead.end());

    if (travel_graph.number_of_nodes() > 0) {
        std::vector<FillNode> travel_nodes = travel_graph.nodes();
        path.insert(path.begin(), PathEdge(nearest_node(travel_nodes, start_pt), start_node, EdgeKind::Outline));
        std::vector<FillNode> outline_nodes;
        for (std::size_t i : travel_graph.node_indices())
            if (travel_graph.node_data(travel_graph.node_at(i)).outline)
                outline_nodes.push_back(travel_graph.node_at(i));
        if (!outline_nodes.empty()) path.emplace_back(end_node, nearest_node(outline_nodes, end_pt), EdgeKind::Outline);
    }
    check_stop_flag();
    return path;
}

StitchPath collapse_sequential_outline_edges(const StitchPath& path, const FillGraph& fill_graph) {
    StitchPath out;
    std::optional<FillNode> run_start;
    for (const auto& edge : path) {
        if (edge.is_segment()) {
            if (run_start) {
                bool joined = fill_graph.has_edge(*run_start, edge[0]);
                out.emplace_back(*run_start, edge[0], joined ? EdgeKind::Outline : EdgeKind::Collapsed);
                run_start.reset();
            }
            out.push_back(edge);
        } else if (!run_start) {
            run_start = edge[0];
        }
    }
    if (run_start && !path.empty() && *run_start != path.back()[1])
        out.emplace_back(*run_start, path.back()[1], EdgeKind::Collapsed);
    return out;
}

// ------------------------------------------------------------------ travel

namespace {

// The full clamp keeps a route that lies inside the shape enlarged by 1e-9 px. A route within
// a quarter of that of a convex shape does so with room to spare for the rounding of the
// enlargement (whose round corners stay within 0.5 % of their radius) and of the tests here.
constexpr double kNearConvex = 0.25e-9;
// Convex shapes with more corners are left to the full clamp's index, and coordinates beyond
// this, whose rounding comes near the enlargement, as well.
constexpr std::size_t kConvexCorners = 1024;
constexpr double kConvexReach = 1e5;
constexpr double kConvexGrid = 2e-10;

}  // namespace

const ClampOutline& TravelClamp::Sharing::outline(const GeometryView& shape) {
    std::call_once(once_, [&] { outline_.emplace(shape); });
    return *outline_;
}

TravelClamp::TravelClamp(const GeometryView& shape, Sharing* sharing)
    : covering_(geos::PreparedGeometry::borrowing(shape)), sharing_(sharing) {
    // One polygon without holes, on a grid fine enough for the enlargement's corners, rounded
    // to it, to stay beyond reach.
    if (shape.is_null() || shape.type() != GeomType::Polygon || shape.is_empty() || shape.num_interior_rings() != 0 ||
        !(GEOSGeom_getPrecision_r(geos::context(), shape.get()) <= kConvexGrid))
        return;
    std::vector<Point> ring = shape.exterior_ring().coords();
    if (ring.size() < 4 || ring.size() > kConvexCorners || !(ring.front() == ring.back())) return;
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    if (ring.front() == ring.back()) ring.pop_back();
    const std::size_t n = ring.size();
    if (n < 3) return;
    for (const Point& q : ring)
        if (!(std::abs(q.x) <= kConvexReach && std::abs(q.y) <= kConvexReach)) return;
    // Convex: every corner turns the same way, and the turns add up to one full turn.
    double side = 0, turning = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point u = ring[(i + 1) % n] - ring[i], v = ring[(i + 2) % n] - ring[(i + 1) % n];
        const double turn = u.x * v.y - u.y * v.x, along = u * v;
        if (turn == 0) {
            if (along > 0) continue;
            return;
        }
        const double s = turn > 0 ? 1.0 : -1.0;
        if (side != 0 && s != side) return;
        side = s;
        turning += std::atan2(turn, along);
    }
    if (side == 0 || !(std::abs(std::abs(turning) - 2 * std::numbers::pi) < 0.5)) return;
    if (side < 0) std::reverse(ring.begin(), ring.end());
    convex_ = std::move(ring);
    // The disc about the corners' mean that clears every side by a margin.
    Point centre{0, 0};
    for (const Point& q : convex_) centre = centre + q;
    centre = centre * (1.0 / static_cast<double>(n));
    double radius = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = convex_[i], d = convex_[(i + 1) % n] - a;
        const double length = d.length();
        if (!(length > 0)) return;
        radius = std::min(radius, (d.x * (centre.y - a.y) - d.y * (centre.x - a.x)) / length);
    }
    radius -= 1e-6;
    disc_centre_ = centre;
    disc_radius_squared_ = radius > 0 ? radius * radius : -1;
}

bool TravelClamp::near_convex(const std::vector<Point>& route) const {
    if (convex_.empty()) return false;
    const std::vector<Point>& v = convex_;  // counter-clockwise
    const std::size_t n = v.size();
    auto turn = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    // Inside the fan of triangles from the first corner: the triangle is found by halving,
    // and its outer side decides. Rounding can only turn an inside point near a fan line away,
    // which costs the full clamp and no more.
    std::size_t last = 1;  // the triangle of the point before, where the next one mostly lies too
    auto inside = [&](Point p) {
        if (!(turn(v[0], v[1], p) >= 0) || !(turn(v[0], v[n - 1], p) <= 0)) return false;
        std::size_t lo = 1, hi = n - 1;
        if (turn(v[0], v[last], p) >= 0) {
            lo = last;
            if (last + 1 < hi && turn(v[0], v[last + 1], p) < 0) hi = last + 1;
        } else {
            hi = last;
        }
        while (hi - lo > 1) {
            const std::size_t mid = (lo + hi) / 2;
            (turn(v[0], v[mid], p) >= 0 ? lo : hi) = mid;
        }
        last = lo;
        return turn(v[lo], v[lo + 1], p) >= 0;
    };
    // Whether p is near any side. Points on the border follow one another along it: the search
    // starts at the side the point before was near and widens both ways from there.
    std::size_t side = 0;
    auto near_side = [&](Point p) {
        auto near = [&](std::size_t i) { return point_segment_distance(p, v[i], v[(i + 1) % n]) <= kNearConvex; };
        if (near(side)) return true;
        for (std::size_t k = 1; 2 * k <= n; ++k) {
            const std::size_t after = (side + k) % n, before = (side + n - k) % n;
            if (near(after)) return side = after, true;
            if (before != after && near(before)) return side = before, true;
        }
        return false;
    };
    bool apart = false;  // a line of one point over and over is left to the full clamp
    for (std::size_t j = 0; j < route.size(); ++j) {
        const Point& p = route[j];
        apart = apart || !(p == route.front());
        // A copy of the point before is settled as that was (smoothed travels end in a run of them).
        if (j > 0 && same_bits(p, route[j - 1])) continue;
        const Point from_centre = p - disc_centre_;
        if (from_centre * from_centre <= disc_radius_squared_ || inside(p)) continue;
        // A point off the shape, or not a number, needs the full clamp.
        if (!near_side(p)) return false;
    }
    return apart;
}

GeometryView TravelClamp::shape() const { return covering_.geometry(); }

std::vector<Point> TravelClamp::clamp(const std::vector<Point>& route) const {
    if (route.size() < 2) return route;
    GeometryView shape = covering_.geometry();
    if (shape.is_empty()) return route;
    // Every point of the route within reach of a convex shape: so is every segment between
    // them, and the full clamp would keep it whole.
    if (near_convex(route)) return route;
    // Most routes stay inside; only those that leave need the full clamp. A
    // route comes back unchanged when the shape covers it or the enlarged shape
    // contains it. The outline index settles most routes either way, on the
    // border or off it, without the engine's test against the enlarged shape.
    if (!full_) {
        if (sharing_)
            full_.emplace(shape, sharing_->outline(shape));
        else
            full_.emplace(shape);
    }
    const Reach reach = full_->reach(route);
    if (reach == Reach::Within) return route;
    if (reach == Reach::Leaves) return full_->clamp_leaving(route);
    // Of the engine's two tests, the cheap one goes first.
    Geometry line = Geometry::line_string(route);
    const std::optional<bool> kept = full_->kept(line);
    if (kept.value_or(false) || covering_.covers(line)) return route;
    return kept ? full_->clamp_leaving(route) : full_->clamp(route);
}

std::vector<Stitch> travel(const TravelClamp& shape, FillGraph& travel_graph, const PathEdge& edge,
                           const std::vector<double>& running_stitch_length, double running_stitch_tolerance,
                           bool skip_last, bool underpath, bool clamp) {
    TravelRouter router;
    return travel_with(shape, router, travel_graph, edge, running_stitch_length, running_stitch_tolerance, skip_last,
                       underpath, clamp);
}

std::vector<Stitch> travel(const GeometryView& shape, FillGraph& travel_graph, const PathEdge& edge,
                           const std::vector<double>& running_stitch_length, double running_stitch_tolerance,
                           bool skip_last, bool underpath, bool clamp) {
    return travel(TravelClamp(shape), travel_graph, edge, running_stitch_length, running_stitch_tolerance, skip_last,
                  underpath, clamp);
}

std::vector<Point> fallback(const GeometryView& shape, double running_stitch_length, double running_stitch_tolerance) {
    ShapeOutlines outlines(shape);
    if (outlines.size() == 0) return {};
    return even_running_stitch(outlines.ring(0), {running_stitch_length}, running_stitch_tolerance);
}

void remove_underpath_edges(const FillGraph& fill_graph, FillGraph& travel_graph, const FillNode& a,
                            const FillNode& b) {
    std::size_t e = fill_graph.find_edge(a, b, EdgeKind::Segment);
    if (e == graph::npos) return;
    for (const auto& ref : fill_graph.edge_at(e).data.underpath_edges)
        if (is_travel_edge(travel_graph, ref.edge)) travel_graph.remove_edge_id(ref.edge);
}

// ------------------------------------------------------------------ tatami fill

Geometry adjust_shape_for_pull_compensation(const GeometryView& shape, double angle, double row_spacing,
                                            std::pair<double, double> pull_compensation_px,
                                            std::pair<double, double> pull_compensation_percent) {
    auto timer = debug().time_this("adjust_shape_for_pull_compensation");
    Rows rows = intersect_region_with_grating(shape, angle, row_spacing);
    if (rows.empty()) return shape.clone();
    std::vector<Geometry> buffered;
    for (const Row& row : rows)
        for (const Run& run : row) {
            check_stop_flag();
            double length = run.start.distance(run.end);
            auto [a, b] = offset_points(run.start, run.end,
                                        {pull_compensation_px.first + length * pull_compensation_percent.first,
                                         pull_compensation_px.second + length * pull_compensation_percent.second},
                                        {0.0, 0.0});
            Geometry line = a == b ? Geometry::point(a) : Geometry::line_string({a, b});
            buffered.push_back(line.buffer(row_spacing / 2 + 0.01));
        }
    Geometry united = ensure_polygon(geos::unary_union(std::move(buffered)));
    if (united.type() != GeomType::Polygon || united.is_empty()) return shape.clone();
    std::vector<Point> exterior = smooth_path(united.exterior_ring().coords(), 0.2);
    std::vector<std::vector<Point>> holes;
    for (const auto& h : united.interior_rings()) {
        Geometry hole_poly = Geometry::polygon(h.coords());
        if (hole_poly.area() > row_spacing * row_spacing) holes.push_back(smooth_path(h.coords(), 1));
    }
    try {
        Geometry result = ensure_polygon(Geometry::polygon(exterior, holes).make_valid());
        if (result.type() == GeomType::Polygon && !result.is_empty()) return result;
    } catch (const geos::GeosError&) {}
    return united;
}

StitchPath fill_gaps(const StitchPath& path, int num_rows) {
    if (num_rows <= 0) return path;
    // Loops of travel between two rows are dropped.
    StitchPath clean;
    std::map<FillNode, std::size_t> seen;
    for (const auto& step : path) {
        if (step.is_segment()) {
            clean.push_back(step);
            seen.clear();
            continue;
        }
        auto it = seen.find(step[1]);
        if (it != seen.end()) {
            clean.resize(it->second);
            seen.clear();
        } else {
            clean.push_back(step);
            seen[step[1]] = clean.size();
        }
    }
    if (clean.size() < 3) return clean;

    StitchPath out;
    int rows = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const PathEdge& step = clean[i];
        const PathEdge* prev = out.empty() ? nullptr : &out.back();
        if (prev && step.is_segment() && prev->is_outline()) ++rows;
        if (prev && step.is_outline() && prev->is_outline()) {
            if (rows > 3 && out.size() >= 4 && out[out.size() - 2].is_segment()) {
                PathEdge travel_step = out.back();
                out.pop_back();
                const PathEdge last_row = out.back();
                const PathEdge& before = out[out.size() - 3];
                Point a = to_point(last_row[0]), b = to_point(last_row[1]);
                Point d = (b - a).unit();
                Point o = d.rotate_left();
                Point p_start = to_point(before[0]);
                if ((b - p_start) * o < 0) o = -o;
                Point offset = o * ((b - p_start) * o);
                Point row_a = a, row_b = b;
                for (int k = 0; k < num_rows; ++k) {
                    Point new_a = row_b + offset, new_b = row_a + offset;
                    out.emplace_back(to_node(row_b), to_node(new_a), EdgeKind::Segment);
                    out.emplace_back(to_node(new_a), to_node(new_b), EdgeKind::Segment);
                    row_a = new_a;
                    row_b = new_b;
                }
                out.emplace_back(to_node(row_b), to_node(b), EdgeKind::Segment);
                out.push_back(travel_step);
            }
            rows = 0;
        }
        out.push_back(step);
    }
    return out;
}

std::vector<std::vector<Point>> travel_routes(const StitchPath& path, const FillGraph& travel_graph,
                                              const FillGraph& fill_graph) {
    // A travel's route depends on the rows sewn before it (a sewn row closes the travel lines
    // beneath it). The step at which each travel line closes is found first; the routes then
    // depend on nothing but their own step, and are found on threads of their own.
    std::vector<std::size_t> travel_steps;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (!path[i].is_segment()) travel_steps.push_back(i);
    std::vector<std::vector<Point>> routes(path.size());
    if (travel_steps.empty()) return routes;
    const std::size_t steps = std::min<std::size_t>(path.size(), TravelSchedule::kNever);
    const std::size_t slices = steps < 1024 ? 1 : worker_count();
    const std::size_t edges = travel_graph.edge_index_bound();
    auto closings = in_parallel(slices, [&](std::size_t k) {
        // (travel edge, step), the first step of the slice that closes the edge only: a line lies
        // beneath several rows, which mostly follow one another on the path.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        std::vector<bool> closed(edges, false);
        for (std::size_t i = steps * k / slices; i < steps * (k + 1) / slices; ++i) {
            if ((i & 63) == 0) check_stop_flag();
            if (!path[i].is_segment()) continue;
            const std::size_t e = fill_graph.find_edge(path[i][0], path[i][1], EdgeKind::Segment);
            if (e == graph::npos) continue;
            for (const auto& ref : fill_graph.edge_at(e).data.underpath_edges)
                // Whether the edge is a travel edge still in the graph is asked of the few that the
                // schedule meets, not of every record beneath every row.
                if (ref.edge < edges && !closed[ref.edge]) {
                    closed[ref.edge] = true;
                    out.emplace_back(ref.edge, static_cast<std::uint32_t>(i));
                }
        }
        return out;
    });
    // A line closes at the first row sewn over it: slices are in path order.
    std::vector<std::uint32_t> closes_at(edges, TravelSchedule::kNever);
    for (const auto& slice : closings)
        for (const auto& [te, step] : slice)
            if (closes_at[te] == TravelSchedule::kNever) closes_at[te] = step;
    TravelSchedule schedule(travel_graph, closes_at);
    // The landmarks cost a search of the whole graph each: on a small graph, or for a few
    // travels, the plain searches cost less.
    if (schedule.size() >= 512 && travel_steps.size() >= 16) schedule.measure_landmarks(travel_graph);

    constexpr std::size_t kRoutes = 8;
    const std::size_t batches = (travel_steps.size() + kRoutes - 1) / kRoutes;
    std::atomic<std::size_t> next{0};
    run_in_parallel(std::min(worker_count(), (batches + 3) / 4), [&](std::size_t) {
        TravelRouter router;
        for (std::size_t b; (b = next.fetch_add(1)) < batches;) {
            check_stop_flag();
            for (std::size_t j = b * kRoutes; j < std::min(travel_steps.size(), (b + 1) * kRoutes); ++j) {
                const std::size_t i = travel_steps[j];
                const std::uint32_t step = static_cast<std::uint32_t>(std::min(i, steps));
                routes[i] = router.route_points(schedule, travel_graph, path[i], step);
            }
        }
    });
    return routes;
}

std::optional<std::vector<Point>> travel_points(const TravelClamp& shape, std::vector<Point> route,
                                                const std::vector<double>& running_stitch_length,
                                                double running_stitch_tolerance, bool underpath, bool clamp) {
    if (underpath) route = smooth_path(route, 2);
    if (clamp && route.size() >= 2) route = shape.clamp(route);
    if (route.empty()) return std::nullopt;
    return even_running_stitch(route, running_stitch_length, running_stitch_tolerance);
}

std::vector<std::optional<std::vector<Point>>> path_travel_points(const TravelClamp& shape, const StitchPath& path,
                                                                  const FillGraph& travel_graph,
                                                                  const FillGraph& fill_graph,
                                                                  double running_stitch_length,
                                                                  double running_stitch_tolerance, bool underpath) {
    std::vector<std::vector<Point>> routes = travel_routes(path, travel_graph, fill_graph);
    std::vector<std::size_t> travel_steps;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (!path[i].is_segment()) travel_steps.push_back(i);

    const std::vector<double> lengths{running_stitch_length};
    std::vector<std::optional<std::vector<Point>>> travels(travel_steps.size());
    auto make = [&](const TravelClamp& clamp, std::size_t j) {
        travels[j] =
            travel_points(clamp, std::move(routes[travel_steps[j]]), lengths, running_stitch_tolerance, underpath);
    };
    constexpr std::size_t kTravels = 8;
    const std::size_t batches = (travel_steps.size() + kTravels - 1) / kTravels;
    // Every worker prepares a clamp of its own, at a cost that grows with the outline's points: a
    // finely drawn outline with few travels is clamped on this thread alone.
    const std::size_t points = shape.shape().num_coordinates();
    const std::size_t workers = points > 4 * travel_steps.size() ? 1 : std::min(worker_count(), batches / 4);
    if (workers <= 1) {
        for (std::size_t j = 0; j < travel_steps.size(); ++j) {
            if ((j & 15) == 0) check_stop_flag();
            make(shape, j);
        }
        return travels;
    }
    // The others clamp to copies of the shape of their own (the engine's geometries are not
    // shared between threads), and build what the full clamp needs of it once between them.
    std::vector<Geometry> copies;
    for (std::size_t k = 0; k < workers; ++k) copies.push_back(shape.shape().detached());
    TravelClamp::Sharing sharing;
    std::atomic<std::size_t> next{0};
    run_in_parallel(workers, [&](std::size_t worker) {
        const TravelClamp clamp(copies[worker], &sharing);
        for (std::size_t b; (b = next.fetch_add(1)) < batches;) {
            check_stop_flag();
            for (std::size_t j = b * kTravels; j < std::min(travel_steps.size(), (b + 1) * kTravels); ++j)
                make(clamp, j);
        }
    });
    return travels;
}

std::vector<Stitch> path_to_stitches(const TravelClamp& shape, const StitchPath& raw_path,
                                     const FillGraph& travel_graph, const FillGraph& fill_graph,
                                     const TatamiFillParams& p) {
    auto timer = debug().time_this("path_to_stitches");
    const StitchPath path = collapse_sequential_outline_edges(raw_path, fill_graph);
    // What is made of the routes and of the rows is made on threads of its own as well.
    std::vector<std::vector<Point>> routes = travel_routes(path, travel_graph, fill_graph);
    std::size_t travels = 0;
    for (const PathEdge& step : path) travels += step.is_segment() ? 0 : 1;

    const std::vector<double> lengths{p.running_stitch_length};
    // Appends the stitches of steps first..last to `out`.
    auto stitch_steps = [&](const TravelClamp& clamp, std::size_t first, std::size_t last, std::vector<Stitch>& out) {
        for (std::size_t i = first; i < last; ++i) {
            const PathEdge& step = path[i];
            if (step.is_segment()) {
                stitch_row(out, to_point(step[0]), to_point(step[1]), p.angle, p.row_spacing, p.max_stitch_length,
                           p.stagger_cycles(), p.skip_last, p.enable_random_stitch_length, p.random_sigma,
                           // Only random stitch lengths read the seed: a small fill's few rows
                           // would otherwise each write one out.
                           p.enable_random_stitch_length ? join_args(p.random_seed, i) : std::string());
            } else {
                auto more = travel_stitches(clamp, std::move(routes[i]), step, lengths, p.running_stitch_tolerance,
                                            p.skip_last, p.underpath, true);
                out.insert(out.end(), more.begin(), more.end());
            }
            if ((i & 15) == 0) check_stop_flag();
        }
    };

    std::vector<Stitch> stitches;
    if (!path.empty() && !path.front().is_segment()) stitches.emplace_back(to_point(path.front()[0]));
    constexpr std::size_t kChunk = 64;
    const std::size_t chunks = (path.size() + kChunk - 1) / kChunk;
    // Every worker prepares a clamp of its own, at a cost that grows with the outline's
    // points: a finely drawn outline with few travels is clamped on this thread alone.
    const std::size_t points = shape.shape().num_coordinates();
    const std::size_t workers = points > 4 * travels ? 1 : std::min(worker_count(), chunks / 4);
    if (workers <= 1) {
        // Stitched apart and then copied, the result takes no more memory than its stitches:
        // grown as it filled, it would keep up to as much again for as long as the design lives.
        std::vector<Stitch> more;
        stitch_steps(shape, 0, path.size(), more);
        stitches.insert(stitches.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        return stitches;
    }
    // Each worker takes the next chunk as it finishes one, and clamps to a copy of the shape
    // of its own (the engine's geometries are not shared between threads); what the full
    // clamp needs of it is built once between them.
    std::vector<Geometry> copies;
    for (std::size_t k = 0; k < workers; ++k) copies.push_back(shape.shape().detached());
    // A worker's chunks follow one another in memory of its own, and each chunk's place in it is
    // noted: the stitches are copied once, into the result in path order, when all are made.
    struct Span {
        std::size_t worker, begin, end;
    };
    std::vector<std::vector<Stitch>> made(workers);
    std::vector<Span> spans(chunks);
    TravelClamp::Sharing sharing;
    std::atomic<std::size_t> next{0};
    run_in_parallel(workers, [&](std::size_t worker) {
        const TravelClamp clamp(copies[worker], &sharing);
        std::vector<Stitch>& out = made[worker];
        for (std::size_t c; (c = next.fetch_add(1)) < chunks;) {
            const std::size_t begin = out.size();
            stitch_steps(clamp, c * kChunk, std::min(path.size(), (c + 1) * kChunk), out);
            spans[c] = {worker, begin, out.size()};
        }
    });
    std::size_t total = stitches.size();
    for (const auto& m : made) total += m.size();
    stitches.reserve(total);
    for (const Span& span : spans) {
        auto from = made[span.worker].begin();
        stitches.insert(stitches.end(), std::make_move_iterator(from + static_cast<std::ptrdiff_t>(span.begin)),
                        std::make_move_iterator(from + static_cast<std::ptrdiff_t>(span.end)));
    }
    return stitches;
}

std::vector<Stitch> tatami_fill(const GeometryView& shape, const TatamiFillParams& p, std::optional<bool> shape_valid) {
    if (shape.is_null() || shape.is_empty()) return {};
    return TatamiPreparation(shape.clone(), p, shape_valid).stitches(p.starting_point, p.ending_point);
}

bool worth_a_worker(const GeometryView& shape, double row_spacing) {
    constexpr double ROWS = 64;
    const Box box = shape.bounds();
    return std::hypot(box.width(), box.height()) > ROWS * row_spacing;
}

TatamiPreparation::TatamiPreparation(Geometry shape, const TatamiFillParams& p, std::optional<bool> shape_valid)
    : params_(p), shape_(std::move(shape)) {
    auto timer = debug().time_this("prepare tatami_fill");
    if (shape_.is_null() || shape_.is_empty()) {
        empty_ = true;
        return;
    }
    const LoopsHere here(!worth_a_worker(shape_, p.row_spacing));
    if (p.pull_compensation_px != std::pair{0.0, 0.0} || p.pull_compensation_percent != std::pair{0.0, 0.0}) {
        double spacing = p.end_row_spacing ? std::min(p.row_spacing, *p.end_row_spacing) : p.row_spacing;
        shape_ = adjust_shape_for_pull_compensation(shape_, p.angle, spacing, p.pull_compensation_px,
                                                    p.pull_compensation_percent);
        shape_valid.reset();  // said of the shape before
    }
    // One inside index of the shape serves all four of its gratings.
    const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(shape_);
    const std::optional<bool> valid = shape_valid && is_polygonal(shape_) ? shape_valid : validity_for_gratings(shape_);
    rows_ = intersect_region_with_grating(shape_, p.angle, p.row_spacing, p.end_row_spacing, false, &prepared, valid);
    if (rows_.empty()) return;
    outlines_.emplace(shape_);
    try {
        travel_ = travel_lines(shape_, p.angle, p.underpath, &prepared, 0, valid);
    } catch (...) {
        travel_failure_ = std::current_exception();
    }
}

std::vector<Stitch> TatamiPreparation::stitches(std::optional<Point> starting_point,
                                                std::optional<Point> ending_point) const {
    auto timer = debug().time_this("tatami_fill");
    if (empty_) return {};
    const TatamiFillParams& p = params_;
    const LoopsHere here(!worth_a_worker(shape_, p.row_spacing));
    const GeometryView shape = shape_;
    auto fall_back = [&] {
        std::vector<Stitch> out;
        for (const Point& q : fallback(shape, p.running_stitch_length, p.running_stitch_tolerance)) out.emplace_back(q);
        return out;
    };
    if (rows_.empty()) return fall_back();
    std::vector<std::vector<Point>> segments;
    for (const Row& row : rows_)
        for (const Run& run : row) segments.push_back({run.start, run.end});
    FillGraph fill_graph = build_fill_stitch_graph(*outlines_, segments, starting_point, ending_point);
    if (fill_graph.number_of_edges() == 0) return fall_back();
    graph_make_valid(fill_graph);
    if (travel_failure_) std::rethrow_exception(travel_failure_);
    FillGraph travel_graph = build_travel_graph(fill_graph, *outlines_, travel_);
    if (travel_graph.number_of_nodes() == 0) return fall_back();
    StitchPath path = find_stitch_path(fill_graph, travel_graph, starting_point, ending_point, p.underpath);
    path = fill_gaps(path, p.gap_fill_rows + (p.gap_fill_rows % 2 != 0 ? 1 : 0));
    return path_to_stitches(TravelClamp(shape), path, travel_graph, fill_graph, p);
}

std::optional<Point> tatami_end_on_outline(const GeometryView& shape, Point point) {
    if (shape.is_null() || shape.is_empty()) return std::nullopt;
    const ShapeOutlines outlines(shape);
    const int idx = outlines.which_outline(point);
    if (idx < 0) return std::nullopt;
    return outlines.interpolate(idx, outlines.project(point, idx));
}

Beside<TatamiPreparation> prepare_tatami_fill(const GeometryView& shape, const TatamiFillParams& params,
                                              std::optional<bool> shape_valid) {
    // The copy is made here: the caller's geometry is not read from two threads.
    Geometry own = shape.is_null() ? Geometry() : shape.detached();
    const bool offered =
        !debug().enabled() && !own.is_null() && !own.is_empty() && worth_a_worker(own, params.row_spacing);
    return Beside<TatamiPreparation>(
        [own = std::move(own), params, shape_valid]() mutable {
            return TatamiPreparation(std::move(own), params, shape_valid);
        },
        offered);
}

}  // namespace korvanell
