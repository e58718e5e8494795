#include "lib/stitches/cross_stitch.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>

#include "lib/exceptions.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/running_stitch.h"
#include "toolkit/affine.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;
using toolkit::Affine;

namespace {

// The stitches of a line of the given length: a stitch length far below the line's would make
// an unbounded list, so the pieces are held to a number no needle could sew differently.
double line_pieces(double length, double max_length) {
    double pieces = max_length > 0 ? std::ceil(length / max_length) : 1;
    if (!(pieces >= 1)) pieces = 1;
    return std::min(pieces, 100000.0);
}

// The most stitches one line of a box's cross can take: its diagonal is its longest line.
double box_line_pieces(const CrossStitchParams& params) {
    return line_pieces(std::hypot(params.pattern_size.first, params.pattern_size.second),
                       params.max_cross_stitch_length);
}

// The longest tour of a cross of the kind with the given repeats, from any of its points. A
// tour grows by the same number of points with every repeat, so it is measured at one and
// two repeats rather than built.
double max_tour_length(CrossKind kind, double nb_repeats) {
    double longest = 0;
    for (CrossSlot s : connection_slots(kind)) {
        const auto once = static_cast<double>(cross_tour(kind, s, 1).size());
        const auto twice = static_cast<double>(cross_tour(kind, s, 2).size());
        longest = std::max(longest, once + (twice - once) * (std::max(nb_repeats, 1.0) - 1));
    }
    return longest;
}

}  // namespace

std::vector<Point> divide_line(Point a, Point b, double max_length) {
    const auto n = static_cast<std::size_t>(line_pieces(a.distance(b), max_length));
    std::vector<Point> out;
    out.reserve(n + 1);
    out.push_back(a);
    for (std::size_t k = 1; k < n; ++k) out.push_back(a + (b - a) * (static_cast<double>(k) / static_cast<double>(n)));
    out.push_back(b);
    return out;
}

std::optional<Point> cross_rotation_center(const CrossStitchParams& params, const GeometryView& polygon) {
    if (params.cross_rotation == 0) return std::nullopt;
    if (params.canvas_grid_origin) return Point(params.cross_offset.first, params.cross_offset.second);
    const Box b = polygon.bounds();
    if (params.transform_center) {
        const Point c((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        return Point(c.x + params.transform_center->x, c.y - params.transform_center->y);
    }
    return Point(b.left, b.bottom);
}

namespace {

const TagSet& cross_tags() {
    static const TagSet tags{"cross_stitch"};
    return tags;
}

// ---------------------------------------------------------------------------
// Full crosses

// Islands: crosses joined through shared points, in the order of their first cross.
struct Islands {
    std::vector<std::vector<int>> crosses;  // per island, in creation order
    std::vector<int> of_point;              // island index per point id (-1 for none)
};

int find_root(std::vector<int>& parent, int x) {
    while (parent[static_cast<std::size_t>(x)] != x) {
        parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
        x = parent[static_cast<std::size_t>(x)];
    }
    return x;
}

Islands build_connect_subgraphs(const CrossGeometries& grid, const std::vector<CrossSlot>& connections) {
    std::vector<int> parent(grid.point_count());
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t c = 0; c < grid.crosses.size(); ++c) {
        const int center = find_root(parent, grid.id_of(c, CrossSlot::center));
        for (CrossSlot s : connections) {
            const int r = find_root(parent, grid.id_of(c, s));
            if (r != center) parent[static_cast<std::size_t>(r)] = center;
        }
    }
    Islands out;
    out.of_point.assign(grid.point_count(), -1);
    std::vector<int> island_of_root(grid.point_count(), -1);
    for (std::size_t c = 0; c < grid.crosses.size(); ++c) {
        const int root = find_root(parent, grid.id_of(c, CrossSlot::center));
        int& island = island_of_root[static_cast<std::size_t>(root)];
        if (island < 0) {
            island = static_cast<int>(out.crosses.size());
            out.crosses.emplace_back();
        }
        out.crosses[static_cast<std::size_t>(island)].push_back(static_cast<int>(c));
        out.of_point[static_cast<std::size_t>(grid.id_of(c, CrossSlot::center))] = island;
        for (CrossSlot s : connections) out.of_point[static_cast<std::size_t>(grid.id_of(c, s))] = island;
    }
    return out;
}

// The connection point of the given crosses nearest to p (the first of equally near ones).
int nearest_connection_point(const CrossGeometries& grid, const std::vector<int>& crosses,
                             const std::vector<CrossSlot>& connections, Point p) {
    int best = -1;
    double best_d = std::numeric_limits<double>::infinity();
    for (int c : crosses)
        for (CrossSlot s : connections) {
            const int id = grid.id_of(static_cast<std::size_t>(c), s);
            const double d = grid.point_at(id).distance(p);
            if (d < best_d) best_d = d, best = id;
        }
    return best;
}

// The fewest-edges path between two points of an island graph (centre to connection points).
std::vector<int> island_shortest_path(const CrossGeometries& grid, const std::vector<int>& crosses,
                                      const std::vector<CrossSlot>& connections, int from, int to) {
    std::unordered_map<int, std::vector<int>> adjacency;
    for (int c : crosses) {
        const auto cc = static_cast<std::size_t>(c);
        const int center = grid.id_of(cc, CrossSlot::center);
        for (CrossSlot s : connections) {
            const int id = grid.id_of(cc, s);
            adjacency[center].push_back(id);
            adjacency[id].push_back(center);
        }
    }
    if (!adjacency.contains(from) || !adjacency.contains(to)) return {};
    std::unordered_map<int, int> parent{{from, from}};
    std::deque<int> queue{from};
    while (!queue.empty() && !parent.contains(to)) {
        const int at = queue.front();
        queue.pop_front();
        for (int next : adjacency[at])
            if (parent.try_emplace(next, at).second) queue.push_back(next);
    }
    if (!parent.contains(to)) return {};
    std::vector<int> path{to};
    while (path.back() != from) path.push_back(parent[path.back()]);
    std::reverse(path.begin(), path.end());
    return path;
}

// The island's entry corner when neither end of the fill decides it: the first good point
// that only one cross uses, else the second good point of the last cross examined.
int free_good_point(const CrossGeometries& grid, const std::vector<int>& crosses, const std::vector<CrossSlot>& good) {
    int last = -1;
    for (int c : crosses)
        for (CrossSlot s : good) {
            const int id = grid.id_of(static_cast<std::size_t>(c), s);
            if (grid.crosses_by_good_point(id).size() + grid.crosses_by_bad_point(id).size() == 1) return id;
            last = id;
        }
    return last;
}

// The tour of an island as a linked list of point ids, so that inserting a cross's tour
// after any point costs only the tour's own length.
class TourList {
public:
    static constexpr int END = -1;

    int head() const { return head_; }
    int next(int node) const { return next_[static_cast<std::size_t>(node)]; }
    int point(int node) const { return point_[static_cast<std::size_t>(node)]; }

    // Inserts the points after `node` (at the front when `node` is END).
    void insert_after(int node, const std::vector<int>& points) {
        if (points.empty()) return;
        int after = node == END ? head_ : next(node);
        for (auto it = points.rbegin(); it != points.rend(); ++it) {
            point_.push_back(*it);
            next_.push_back(after);
            after = static_cast<int>(point_.size()) - 1;
        }
        if (node == END)
            head_ = after;
        else
            next_[static_cast<std::size_t>(node)] = after;
    }

    std::vector<int> to_vector() const {
        std::vector<int> out;
        out.reserve(point_.size());
        for (int n = head_; n != END; n = next(n)) out.push_back(point(n));
        return out;
    }

private:
    int head_ = END;
    std::vector<int> point_;
    std::vector<int> next_;
};

// The tour of a cross from one of its points, as point ids.
std::vector<int> tour_ids(const CrossGeometries& grid, int cross, int from) {
    const auto c = static_cast<std::size_t>(cross);
    const Cross& x = grid.crosses[c];
    for (CrossSlot s : connection_slots(x.kind)) {
        if (grid.id_of(c, s) != from) continue;
        std::vector<int> out;
        for (CrossSlot t : cross_tour(x.kind, s, x.nb_repeats)) out.push_back(grid.id_of(c, t));
        return out;
    }
    return {};
}

// One closed tour through all crosses of an island, from and back to the entry corner.
std::vector<int> build_simple_cycles(CrossGeometries& grid, int corner) {
    TourList path;
    {
        const auto& good = grid.crosses_by_good_point(corner);
        const auto& bad = grid.crosses_by_bad_point(corner);
        if (good.empty() && bad.empty()) return {};
        const int first = !good.empty() ? good.front() : bad.front();
        path.insert_after(TourList::END, tour_ids(grid, first, corner));
        grid.remove_cross(first);
    }

    // Inserts the tours of all crosses that have a walked point as a good point, walking the
    // inserted points in turn, from `node` up to `stop`.
    auto good_pass = [&](int node, int stop) {
        for (; node != stop; node = path.next(node)) {
            check_stop_flag();
            const int p = path.point(node);
            const std::vector<int> listed = grid.crosses_by_good_point(p);
            for (int c : listed) {
                path.insert_after(node, tour_ids(grid, c, p));
                grid.remove_cross(c);
            }
        }
    };

    // A pass over the whole path from its beginning only acts where crosses remain, and the
    // lists only ever shrink: once the good pass has walked a point, that point has no good
    // crosses left, and every point before the bad-pass cursor has no bad crosses left. So
    // each repetition resumes where the last one acted, which gives the same tour as
    // walking from the beginning every time, in time linear in the tour's length.
    good_pass(path.head(), TourList::END);
    int cursor = path.head();
    while (grid.remaining() > 0 && cursor != TourList::END) {
        check_stop_flag();
        const int p = path.point(cursor);
        const auto& bad = grid.crosses_by_bad_point(p);
        if (bad.empty()) {
            cursor = path.next(cursor);
            continue;
        }
        const int c = bad.front();
        const int stop = path.next(cursor);
        path.insert_after(cursor, tour_ids(grid, c, p));
        grid.remove_cross(c);
        good_pass(path.next(cursor), stop);
    }
    path.insert_after(TourList::END, {corner});
    return path.to_vector();
}

}  // namespace

std::vector<std::vector<Stitch>> even_cross_stitch(const CrossStitchParams& params, const GeometryView& polygon,
                                                   std::optional<Point> start, std::optional<Point> end,
                                                   long long thread_count) {
    // The flipped forms are the plain ones built a quarter turn round.
    const bool flipped = params.cross_stitch_method.find("flip") != std::string::npos;
    Geometry turned;
    GeometryView shape = polygon;
    auto to_frame = [&](Point p) { return flipped ? Point(-p.y, p.x) : p; };
    auto from_frame = [&](Point p) { return flipped ? Point(p.y, -p.x) : p; };
    if (flipped) {
        turned = polygon.transform(Affine(0, 1, -1, 0, 0, 0));
        shape = turned;
        if (start) start = to_frame(*start);
        if (end) end = to_frame(*end);
    }

    CrossGridParams grid_params;
    grid_params.pattern_size = params.pattern_size;
    grid_params.coverage = params.fill_coverage;
    grid_params.cross_stitch_method = params.cross_stitch_method;
    grid_params.cross_offset = params.cross_offset;
    grid_params.canvas_grid_origin = params.canvas_grid_origin;
    grid_params.thread_count = thread_count;
    const CrossKind kind = cross_kind_of(params.cross_stitch_method);
    grid_params.stitches_per_cross =
        max_tour_length(kind, static_cast<double>(thread_count / 2)) * box_line_pieces(params);
    CrossGeometries grid(shape, grid_params);
    if (grid.crosses.empty()) return {};

    const std::vector<CrossSlot> connections = connection_slots(kind);
    const std::vector<CrossSlot> good = good_slots(kind);
    Islands islands = build_connect_subgraphs(grid, connections);
    std::vector<std::vector<int>>& order = islands.crosses;
    // The island index each place in `order` holds, kept in step with the exchanges.
    std::vector<int> island_at(order.size());
    std::iota(island_at.begin(), island_at.end(), 0);
    auto place_of = [&](int corner) {
        const int island = islands.of_point[static_cast<std::size_t>(corner)];
        return static_cast<std::size_t>(std::find(island_at.begin(), island_at.end(), island) - island_at.begin());
    };
    auto exchange = [&](std::size_t a, std::size_t b) {
        std::swap(order[a], order[b]);
        std::swap(island_at[a], island_at[b]);
    };

    // Start and end: the island nearest the start is sewn first, the one nearest the end last.
    std::vector<int> all(grid.crosses.size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<int> travel;
    if (start) {
        const int start_corner = nearest_connection_point(grid, all, connections, *start);
        exchange(0, place_of(start_corner));
        if (end) {
            const int end_corner = nearest_connection_point(grid, all, connections, *end);
            const std::size_t last = place_of(end_corner);
            exchange(last, order.size() - 1);
            if (last == 0) {
                // Both ends in one island: travel through the island now first from the
                // start's corner to the end's, and sew its tour from there.
                travel = island_shortest_path(grid, order.front(), connections, start_corner, end_corner);
                start = end;
            }
        }
    }

    std::vector<std::vector<Stitch>> out;
    for (std::size_t k = 0; k < order.size(); ++k) {
        check_stop_flag();
        const std::vector<int>& crosses = order[k];
        int corner;
        if (k == 0 && start)
            corner = nearest_connection_point(grid, crosses, connections, *start);
        else if (k + 1 == order.size() && end)
            corner = nearest_connection_point(grid, crosses, connections, *end);
        else
            corner = free_good_point(grid, crosses, good);

        std::vector<int> points = std::move(travel);
        travel.clear();
        const std::vector<int> tour = corner < 0 ? std::vector<int>{} : build_simple_cycles(grid, corner);
        points.insert(points.end(), tour.begin(), tour.end());
        if (points.empty()) continue;

        // Every straight move starts with a repeat of the previous position, which the
        // stitch plan drops as a zero-length stitch.
        std::vector<Stitch> stitches;
        stitches.reserve(points.size() * 2);
        Point previous = from_frame(grid.point_at(points.front()));
        stitches.emplace_back(previous, StitchOptions().set_tags(cross_tags()));
        for (std::size_t i = 1; i < points.size(); ++i) {
            const Point p = from_frame(grid.point_at(points[i]));
            if (p == previous) continue;
            for (const Point& q : divide_line(previous, p, params.max_cross_stitch_length))
                stitches.emplace_back(q, StitchOptions().set_tags(cross_tags()));
            previous = p;
        }
        out.push_back(std::move(stitches));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Half crosses

namespace {

TagSet row_tags(bool first, bool last) {
    TagSet tags{"cross_stitch_fill", "fill_row"};
    if (first) tags.add("fill_row_start");
    if (last) tags.add("fill_row_end");
    return tags;
}

std::vector<Stitch> half_path_to_stitches(const GeometryView& outline, const StitchPath& raw_path,
                                          FillGraph& travel_graph, const FillGraph& fill_graph, double max_length) {
    const StitchPath path = collapse_sequential_outline_edges(raw_path, fill_graph);
    std::vector<Stitch> stitches;
    if (!path.empty() && !path.front().is_original_segment()) stitches.emplace_back(to_point(path.front()[0]));
    const TravelClamp clamp(outline);
    const TagSet travel_tags{"travel"};
    for (const PathEdge& edge : path) {
        if (edge.is_segment()) {
            std::vector<Point> row;
            const FillNode a = edge[0], b = edge[1];
            if (fill_graph.has_edge(a, b, EdgeKey(EdgeKind::Segment)))
                row = fill_graph.edge_data(a, b, EdgeKey(EdgeKind::Segment)).geometry;
            else
                row = {to_point(a), to_point(b)};
            if (!row.empty() && to_node(row.front()) != a) std::reverse(row.begin(), row.end());
            const bool given = edge.is_original_segment();
            for (std::size_t i = 0; i < row.size(); ++i)
                stitches.emplace_back(row[i], StitchOptions().set_tags(given ? row_tags(i == 0, i + 1 == row.size())
                                                                             : travel_tags));
        } else {
            auto more = travel(clamp, travel_graph, edge, {max_length}, 0.2, false, false);
            stitches.insert(stitches.end(), more.begin(), more.end());
        }
        check_stop_flag();
    }
    return stitches;
}

// One connected outline part with its box diagonals.
std::vector<Stitch> lines_to_stitches(const GeometryView& outline, const std::vector<std::array<Point, 2>>& diagonals,
                                      std::optional<Point> start, std::optional<Point> end, double max_length) {
    std::vector<Geometry> pieces;
    pieces.reserve(diagonals.size());
    for (const auto& d : diagonals) pieces.push_back(Geometry::line_string(divide_line(d[0], d[1], max_length)));
    const Geometry merged = Geometry::multi_line_string(std::move(pieces)).line_merge();
    std::vector<std::vector<Point>> rows;
    if (!merged.is_empty())
        for (const auto& line : merged.parts()) rows.push_back(line.coords());

    auto fall_back = [&] {
        std::vector<Stitch> out;
        for (const Point& p : fallback(outline, max_length, 0.2)) out.emplace_back(p);
        return out;
    };
    FillGraph fill_graph = build_fill_stitch_graph(outline, rows, start, end);
    if (fill_graph.number_of_edges() == 0) return fall_back();
    // Pieces of the graph that are not connected stay in it: the path finder sews each in turn.
    graph_make_valid(fill_graph);
    FillGraph travel_graph = build_travel_graph(fill_graph, outline, 0, false);
    if (travel_graph.number_of_nodes() == 0) return fall_back();
    const StitchPath path = find_stitch_path(fill_graph, travel_graph, start, end, false);
    return half_path_to_stitches(outline, path, travel_graph, fill_graph, max_length);
}

}  // namespace

std::vector<std::vector<Stitch>> half_cross_stitch(const CrossStitchParams& params, const GeometryView& polygon,
                                                   std::optional<Point> start, std::optional<Point> end,
                                                   int bean_repeats, const GeometryView& original_shape) {
    CrossGridParams grid_params;
    grid_params.pattern_size = params.pattern_size;
    grid_params.coverage = params.fill_coverage;
    grid_params.cross_stitch_method = params.cross_stitch_method;
    grid_params.cross_offset = params.cross_offset;
    grid_params.canvas_grid_origin = params.canvas_grid_origin;
    grid_params.thread_count = bean_repeats;
    // One diagonal per box, every stitch of it sewn 1 + 2 * bean_repeats times.
    grid_params.stitches_per_cross = box_line_pieces(params) * (1 + 2 * static_cast<double>(std::max(bean_repeats, 0)));
    const CrossGeometries grid(polygon, grid_params, original_shape);
    if (grid.boxes.empty()) return {};

    std::vector<Geometry> squares;
    squares.reserve(grid.boxes.size());
    for (const auto& b : grid.boxes) squares.push_back(Geometry::box(b[0].x, b[0].y, b[2].x, b[2].y));
    const Geometry outline = geos::unary_union(std::move(squares)).buffer(0.00001);
    if (outline.is_empty()) return {};
    std::vector<GeometryView> parts = outline.parts();

    // Several parts are sewn one after the other, each from where the previous one ended
    // towards the next; the boxes of a part are those whose centre it holds, so that all
    // parts keep the one grid.
    if (start) {
        const Geometry s = Geometry::point(*start);
        std::stable_sort(parts.begin(), parts.end(),
                         [&](const GeometryView& a, const GeometryView& b) { return a.distance(s) < b.distance(s); });
    } else {
        std::stable_sort(parts.begin(), parts.end(), [](const GeometryView& a, const GeometryView& b) {
            return a.bounds().left < b.bounds().left;
        });
    }
    std::vector<std::vector<std::array<Point, 2>>> diagonals(parts.size());
    if (parts.size() == 1) {
        diagonals[0] = grid.diagonals;
    } else {
        std::vector<Geometry> owned;
        owned.reserve(parts.size());
        for (const auto& p : parts) owned.push_back(p.clone());
        const geos::STRtree tree(owned);
        for (std::size_t i = 0; i < grid.center_points.size(); ++i) {
            const Geometry c = Geometry::point(grid.center_points[i]);
            for (std::size_t k : tree.query(c, geos::STRtree::Predicate::Intersects)) {
                diagonals[k].push_back(grid.diagonals[i]);
                break;
            }
        }
    }

    std::vector<std::vector<Stitch>> out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        check_stop_flag();
        std::optional<Point> part_end = end;
        if (k + 1 < parts.size()) part_end = parts[k].nearest_points(parts[k + 1])[0];
        if (diagonals[k].empty()) continue;
        std::vector<Stitch> stitches =
            lines_to_stitches(parts[k], diagonals[k], start, part_end, params.max_cross_stitch_length);
        if (bean_repeats >= 1) stitches = bean_stitch(stitches, {bean_repeats}, {"travel", "fill_row_start"});
        if (stitches.empty()) continue;
        start = Point(stitches.back().x, stitches.back().y);
        out.push_back(std::move(stitches));
    }
    return out;
}

// ---------------------------------------------------------------------------

std::vector<std::vector<Stitch>> cross_stitch(const CrossStitchParams& params, const GeometryView& polygon,
                                              std::optional<Point> start, std::optional<Point> end) {
    if (polygon.is_null() || polygon.is_empty()) return {};
    const long long thread_count = params.cross_thread_count == std::numeric_limits<long long>::min()
                                       ? std::numeric_limits<long long>::max()
                                       : std::llabs(params.cross_thread_count);

    // The grid is laid in a frame turned back by the rotation, and the stitches turned forward.
    const std::optional<Point> center = cross_rotation_center(params, polygon);
    Geometry rotated;
    GeometryView shape = polygon;
    if (center) {
        const Affine back = Affine::rotate(-params.cross_rotation, center->x, center->y);
        rotated = polygon.transform(back);
        shape = rotated;
        if (start) start = back.apply(*start);
        if (end) end = back.apply(*end);
    }

    std::vector<std::vector<Stitch>> out;
    if (params.cross_stitch_method.starts_with("half")) {
        const int repeats = static_cast<int>(std::min<long long>(thread_count, MAX_THREAD_COUNT) / 2);
        out = half_cross_stitch(params, shape, start, end, repeats);
    } else {
        if (!start) start = std::exchange(end, std::nullopt);
        // Tours close only with at least one pass each way: 0 and 1 sew as 2, odd counts
        // lose their last pass.
        long long even = thread_count - thread_count % 2;
        even = std::clamp<long long>(even, 2, MAX_THREAD_COUNT);
        out = even_cross_stitch(params, shape, start, end, even);
    }

    if (center) {
        const Affine forward = Affine::rotate(params.cross_rotation, center->x, center->y);
        for (auto& list : out)
            for (Stitch& s : list) {
                const Point p = forward.apply(Point(s.x, s.y));
                s.x = p.x;
                s.y = p.y;
            }
    }
    return out;
}

}  // namespace korvanell
