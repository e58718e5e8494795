#include "lib/utils/clamp_path.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "lib/geometry/segment_meeting.h"
#include "lib/utils/geometry.h"

namespace korvanell {

namespace {

using geos::Geometry;
using geos::GeometryView;
using geos::GeomType;
using geos::PreparedGeometry;

constexpr double kEnlarge = 1e-9;     // inside tests forgive this much
constexpr double kSquare = 0.01;      // "radius" of the squares around entry and exit points
constexpr double kMinHoleRing = 0.1;  // shorter hole rings are never used as borders

// The outline index's margins. A point within kNear of a border edge's stretch (a rectangle
// about the edge, so at most 1.42 kNear from it) lies well inside the enlarged shape, whose
// border keeps 0.995 of the enlargement from the shape (its round corners are chords) and
// is rounded far below that. A point outside the shape and kOut or more from its border
// lies outside the enlarged shape. Edges farther than kFar from a segment do not matter to it.
constexpr double kNear = 0.4e-9;
constexpr double kOut = 1.6e-9;
constexpr double kFar = 2e-9;
// Coordinates up to this keep the rounding of the tests below a tenth of kNear.
constexpr double kReach = 1e5;
constexpr double kGrid = 2e-10;
// Cuts of the border nearer than this to each other or to a corner are left to the engine: its
// rounding could make it cut otherwise there.
constexpr double kApart = 1e-9;

// The path cut at every point where it meets the boundary, pieces in path order. Segments
// that the outline index shows clear of the border are not handed to the engine.
std::vector<std::vector<Point>> split_at_boundary(const std::vector<Point>& path, const PreparedGeometry& prepared,
                                                  const OutlineIndex* outline) {
    const GeometryView boundary = prepared.geometry();
    std::vector<std::vector<Point>> pieces;
    std::vector<Point> cur{path.front()};
    std::vector<Point> hits;
    std::vector<double> ts;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Point a = path[i], b = path[i + 1];
        if (a == b) continue;
        ts.clear();
        if (outline && outline->clear(a, b)) {
            if (!(cur.back() == b)) cur.push_back(b);
            continue;
        }
        bool met = outline && outline->border_meetings(a, b, hits);
        if (!met) {
            hits.clear();
            Geometry seg = Geometry::line_string({a, b});
            if (prepared.intersects(seg)) collect_coords(seg.intersection(boundary), hits);
        }
        if (!hits.empty()) {
            Point d = b - a;
            double dd = d * d;
            for (const Point& h : hits) ts.push_back(std::clamp(((h - a) * d) / dd, 0.0, 1.0));
            std::sort(ts.begin(), ts.end());
            ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
        }
        for (double t : ts) {
            if (t <= 0) {
                if (cur.size() >= 2) pieces.push_back(std::move(cur));
                cur.assign(1, a);
                continue;
            }
            Point c = t >= 1 ? b : a + (b - a) * t;
            if (!(cur.back() == c)) cur.push_back(c);
            if (cur.size() >= 2) pieces.push_back(std::move(cur));
            cur.assign(1, c);
        }
        if (!(cur.back() == b)) cur.push_back(b);
    }
    if (cur.size() >= 2) pieces.push_back(std::move(cur));
    return pieces;
}

Geometry square_at(Point p) { return Geometry::point(p).buffer(kSquare, 1); }

std::vector<GeometryView> polygon_parts(const GeometryView& shape) {
    if (shape.type() == GeomType::Polygon) return {shape};
    std::vector<GeometryView> out;
    for (const auto& p : shape.parts())
        if (p.type() == GeomType::Polygon && !p.is_empty()) out.push_back(p);
    return out;
}

// The exterior ring of the part nearest to `near` (the first of equally near ones).
GeometryView nearest_exterior(const std::vector<GeometryView>& parts, const GeometryView& near) {
    if (parts.size() == 1) return parts[0].exterior_ring();  // nothing to measure against
    std::size_t best = 0;
    double best_d = parts[0].distance(near);
    for (std::size_t i = 1; i < parts.size() && best_d > 0; ++i) {
        double d = parts[i].distance(near);
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return parts[best].exterior_ring();
}

double polyline_length(const std::vector<Point>& pts) {
    double l = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) l += pts[i - 1].distance(pts[i]);
    return l;
}

// Joins the arc that ends at the ring's start to the one that starts there, the engine's cut
// having split the ring's line at its ends; the joined arc goes last.
void join_at_ring_start(std::vector<std::vector<Point>>& arcs, Point start) {
    std::optional<std::size_t> ends_at, starts_at;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        if (!ends_at && arcs[i].back() == start) ends_at = i;
        if (!starts_at && arcs[i].front() == start) starts_at = i;
    }
    if (ends_at && starts_at && *ends_at != *starts_at) {
        std::vector<Point> joined = arcs[*ends_at];
        joined.insert(joined.end(), arcs[*starts_at].begin() + 1, arcs[*starts_at].end());
        std::vector<std::vector<Point>> rest;
        for (std::size_t i = 0; i < arcs.size(); ++i)
            if (i != *ends_at && i != *starts_at) rest.push_back(std::move(arcs[i]));
        rest.push_back(std::move(joined));
        arcs.swap(rest);
    }
}

// The shortest of the arcs (the first of equally short ones).
std::size_t shortest(const std::vector<std::vector<Point>>& arcs) {
    std::size_t best = 0;
    double best_len = polyline_length(arcs[0]);
    for (std::size_t i = 1; i < arcs.size(); ++i) {
        double l = polyline_length(arcs[i]);
        if (l < best_len) {
            best = i;
            best_len = l;
        }
    }
    return best;
}

// The ring cut by the two squares; when the ring's own start point split one
// of the arcs, its two halves are joined again.
std::vector<std::vector<Point>> ring_arcs(const GeometryView& ring, const GeometryView& sq1, const GeometryView& sq2) {
    std::vector<Point> ring_pts = ring.coords();
    Geometry line = Geometry::line_string(ring_pts);
    Geometry cut = line.difference(sq1.union_(sq2));
    std::vector<std::vector<Point>> arcs;
    if (cut.is_empty()) return arcs;
    for (const auto& p : cut.parts())
        if (p.type() == GeomType::LineString && !p.is_empty()) arcs.push_back(p.coords());
    join_at_ring_start(arcs, ring_pts.front());
    return arcs;
}

// The shortest arc, turned so that it ends at the end nearer to `towards`.
std::optional<std::vector<Point>> shortest_arc(std::vector<std::vector<Point>> arcs, const GeometryView& towards) {
    if (arcs.empty()) return std::nullopt;
    std::vector<Point> arc = std::move(arcs[shortest(arcs)]);
    if (Geometry::point(arc.front()).distance(towards) < Geometry::point(arc.back()).distance(towards))
        std::reverse(arc.begin(), arc.end());
    return arc;
}

std::vector<Point> clamp_fully_external_path(const std::vector<Point>& path, const std::vector<GeometryView>& parts) {
    Geometry first = Geometry::point(path.front());
    GeometryView ring = nearest_exterior(parts, first);
    Point near_start = ring.interpolate(ring.project(first)).first_coord();
    Point near_end = ring.interpolate(ring.project(path.back())).first_coord();
    Geometry sq_start = square_at(near_start), sq_end = square_at(near_end);
    // Both ends meet the border at the same place: the arcs would run all the
    // way round, so the answer is just the two border points.
    if (sq_start.intersects(sq_end)) return {near_start, near_end};
    auto arc = shortest_arc(ring_arcs(ring, sq_start, sq_end), sq_end);
    if (!arc) return {near_start, near_end};
    return *arc;
}

// Narrows [t0, t1] to where g0 + t (g1 - g0) lies in [lo, hi]; false when nothing is left.
bool narrow(double g0, double g1, double lo, double hi, double& t0, double& t1) {
    const double dg = g1 - g0;
    if (dg == 0) return lo <= g0 && g0 <= hi;
    double ta = (lo - g0) / dg, tb = (hi - g0) / dg;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    return t0 <= t1;
}

bool within_reach(Point p) { return std::abs(p.x) <= kReach && std::abs(p.y) <= kReach; }

struct OutlineScratch {
    std::vector<std::pair<double, double>> spans;
    std::vector<std::uint32_t> near, found;
};

thread_local OutlineScratch outline_scratch;

}  // namespace

OutlineIndex::OutlineIndex(const GeometryView& shape) {
    if (shape.is_null() || shape.is_empty()) return;
    if (shape.type() != GeomType::Polygon && shape.type() != GeomType::MultiPolygon) return;
    // The enlarged shape is rounded to the shape's grid: a coarse one moves its border too far.
    if (!(GEOSGeom_getPrecision_r(geos::context(), shape.get()) <= kGrid)) return;
    std::vector<Edge> edges;
    double right = -kReach;
    std::size_t rings = 0;
    auto add_ring = [&](const GeometryView& ring) {
        const std::vector<Point> pts = ring.coords();
        std::vector<Point> kept;
        if (!pts.empty()) kept.push_back(pts[0]);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            if (!within_reach(pts[i]) || !within_reach(pts[i + 1])) return false;
            if (!(pts[i] == pts[i + 1])) {
                edges.push_back({pts[i], pts[i + 1]});
                edge_ring_.push_back(static_cast<std::uint32_t>(rings));
                edge_at_.push_back(static_cast<std::uint32_t>(kept.size() - 1));
                kept.push_back(pts[i + 1]);
            }
            right = std::max(right, pts[i].x);
        }
        ring_boxes_.push_back(bounds_of(kept));
        ring_parts_.push_back(static_cast<std::uint32_t>(part_exteriors_.size() - 1));
        ring_points_.push_back(std::move(kept));
        ++rings;
        return true;
    };
    for (const auto& part : polygon_parts(shape)) {
        part_exteriors_.push_back(static_cast<std::uint32_t>(rings));
        if (!add_ring(part.exterior_ring())) return;
        for (const auto& h : part.interior_rings())
            if (!add_ring(h)) return;
    }
    // Counting border crossings tells inside from outside only where the rings neither cross nor overlap.
    if (edges.empty() || !shape.is_valid()) return;
    boxes_.reserve(edges.size());
    for (const Edge& e : edges) boxes_.emplace_back(e.a.x, e.a.y, e.b.x, e.b.y);
    tree_ = BoxTree(boxes_);
    edges_ = std::move(edges);
    right_ = right;
    rings_ = rings;
    build_bands();
    build_grid();
}

std::size_t OutlineIndex::grid_column(double x) const {
    // Monotone in x, as grid_row is in y: see visit_small.
    return grid_cell(x, grid_.left, grid_cell_, grid_columns_);
}

std::size_t OutlineIndex::grid_row(double y) const { return grid_cell(y, grid_.top, grid_cell_, grid_rows_); }

void OutlineIndex::build_grid() {
    const Box all = tree_.levels().back()[0].box;
    const double width = all.right - all.left, height = all.bottom - all.top;
    if (!(std::max(width, height) > 0)) return;
    // About two cells per edge.
    const double cells = 2 * static_cast<double>(edges_.size());
    grid_cell_ = std::max(std::sqrt(width * height / cells), std::max(width, height) / cells);
    grid_ = all;
    grid_columns_ = static_cast<std::size_t>(std::floor(width / grid_cell_)) + 1;
    grid_rows_ = static_cast<std::size_t>(std::floor(height / grid_cell_)) + 1;
    std::vector<std::uint32_t> first(grid_columns_ * grid_rows_ + 1, 0);
    std::size_t entries = 0;
    for (const Box& b : boxes_)
        entries += (grid_column(b.right) - grid_column(b.left) + 1) * (grid_row(b.bottom) - grid_row(b.top) + 1);
    // Long slanted edges would be listed in too many cells: the tree serves them.
    if (entries > 8 * boxes_.size()) {
        grid_cell_ = 0;
        return;
    }
    auto each_cell = [&](const Box& b, auto&& visit) {
        for (std::size_t r = grid_row(b.top), r1 = grid_row(b.bottom); r <= r1; ++r)
            for (std::size_t c = grid_column(b.left), c1 = grid_column(b.right); c <= c1; ++c)
                visit(r * grid_columns_ + c);
    };
    for (const Box& b : boxes_) each_cell(b, [&](std::size_t n) { ++first[n + 1]; });
    for (std::size_t n = 1; n < first.size(); ++n) first[n] += first[n - 1];
    grid_edges_.resize(entries);
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::uint32_t i = 0; i < boxes_.size(); ++i)
        each_cell(boxes_[i], [&](std::size_t n) { grid_edges_[fill[n]++] = i; });
    grid_first_ = std::move(first);
}

std::size_t OutlineIndex::band_of(double y) const {
    // Monotone in y, so an edge listed in the bands of its lowest and highest y and all
    // between is in the band of every y it spans.
    const double k = std::floor((y - band_bottom_) * band_scale_);
    const double last = static_cast<double>(band_first_.size() - 2);
    return static_cast<std::size_t>(std::clamp(k, 0.0, last));
}

void OutlineIndex::build_bands() {
    band_bottom_ = kReach;
    band_top_ = -kReach;
    for (const Edge& e : edges_) {
        band_bottom_ = std::min({band_bottom_, e.a.y, e.b.y});
        band_top_ = std::max({band_top_, e.a.y, e.b.y});
    }
    // About one band per two edges, fewer when the edges would be copied into too many of them.
    std::size_t bands = std::max<std::size_t>(1, edges_.size() / 2);
    for (;;) {
        band_scale_ = band_top_ > band_bottom_ ? static_cast<double>(bands) / (band_top_ - band_bottom_) : 0;
        band_first_.assign(bands + 1, 0);
        std::size_t copies = 0;
        for (const Edge& e : edges_) copies += band_of(std::max(e.a.y, e.b.y)) - band_of(std::min(e.a.y, e.b.y)) + 1;
        if (bands == 1 || copies <= 4 * edges_.size()) break;
        bands /= 2;
    }
    for (const Edge& e : edges_)
        for (std::size_t n = band_of(std::min(e.a.y, e.b.y)), top = band_of(std::max(e.a.y, e.b.y)); n <= top; ++n)
            ++band_first_[n + 1];
    for (std::size_t n = 1; n < band_first_.size(); ++n) band_first_[n] += band_first_[n - 1];
    band_edges_.resize(band_first_.back());
    std::vector<std::uint32_t> fill(band_first_.begin(), band_first_.end() - 1);
    for (const Edge& e : edges_)
        for (std::size_t n = band_of(std::min(e.a.y, e.b.y)), top = band_of(std::max(e.a.y, e.b.y)); n <= top; ++n)
            band_edges_[fill[n]++] = {e, std::max(e.a.x, e.b.x)};
    for (std::size_t n = 0; n + 1 < band_first_.size(); ++n)
        std::sort(band_edges_.begin() + band_first_[n], band_edges_.begin() + band_first_[n + 1],
                  [](const BandEdge& l, const BandEdge& r) { return l.right > r.right; });
}

bool OutlineIndex::borders(const GeometryView& enlarged) const {
    if (edges_.empty() || enlarged.is_null() ||
        (enlarged.type() != GeomType::Polygon && enlarged.type() != GeomType::MultiPolygon))
        return false;
    std::size_t rings = 0;
    std::vector<std::uint32_t>& found = outline_scratch.found;
    auto corners_apart = [&](const GeometryView& ring) {
        ++rings;
        for (const Point& p : ring.coords()) {
            double d = kFar;
            visit(Box(p.x - kFar, p.y - kFar, p.x + kFar, p.y + kFar), found,
                  [&](const Edge& e) { d = std::min(d, point_segment_distance(p, e.a, e.b)); });
            if (!(d >= 0.5e-9 && d <= 1.5e-9)) return false;
        }
        return true;
    };
    for (const auto& part : polygon_parts(enlarged)) {
        if (!corners_apart(part.exterior_ring())) return false;
        for (const auto& h : part.interior_rings())
            if (!corners_apart(h)) return false;
    }
    return rings == rings_;
}

template <class Visit>
void OutlineIndex::visit(const Box& box, std::vector<std::uint32_t>& found, Visit&& visit) const {
    // Depth first down the tree; the stack holds at most a fan of nodes per level.
    found.clear();
    const auto& levels = tree_.levels();
    if (levels.empty()) return;
    std::array<std::pair<std::uint32_t, std::uint32_t>, 32 * BoxTree::kFanout> stack;
    std::size_t depth = 0;
    stack[depth++] = {static_cast<std::uint32_t>(levels.size() - 1), 0};
    while (depth > 0) {
        const auto [level, index] = stack[--depth];
        const BoxTree::Node& node = levels[level][index];
        if (!boxes_meet(node.box, box)) continue;
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
            if (level > 0) {
                stack[depth++] = {level - 1, k};
            } else {
                const std::uint32_t i = tree_.order()[k];
                if (boxes_meet(boxes_[i], box)) found.push_back(i);
            }
        }
    }
    for (std::uint32_t i : found) visit(edges_[i]);
}

template <class Visit>
void OutlineIndex::visit_small(const Box& box, std::vector<std::uint32_t>& found, Visit&& visit) const {
    constexpr std::size_t kMostCells = 16;
    if (!(grid_cell_ > 0)) return this->visit(box, found, std::forward<Visit>(visit));
    found.clear();
    if (!boxes_meet(grid_, box)) return;
    const std::size_t c0 = grid_column(box.left), c1 = grid_column(box.right);
    const std::size_t r0 = grid_row(box.top), r1 = grid_row(box.bottom);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMostCells) return this->visit(box, found, std::forward<Visit>(visit));
    // Most searches lie in one cell, where no edge can come twice.
    const bool one_cell = c0 == c1 && r0 == r1;
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c)
            for (std::uint32_t k = grid_first_[r * grid_columns_ + c]; k < grid_first_[r * grid_columns_ + c + 1];
                 ++k) {
                const std::uint32_t i = grid_edges_[k];
                const Box& e = boxes_[i];
                if (!boxes_meet(e, box)) continue;
                // An edge listed in several of the cells is taken in just one: the cell of the
                // corner of the two boxes' overlap that is least in x and y. Rows and columns
                // are monotone, so it is both the edge's and the query's.
                if (!one_cell && ((e.left > box.left ? grid_column(e.left) : c0) != c ||
                                  (e.top > box.top ? grid_row(e.top) : r0) != r))
                    continue;
                found.push_back(i);
            }
    for (std::uint32_t i : found) visit(edges_[i]);
}

int OutlineIndex::locate(Point p) const {
    if (!(p.y >= band_bottom_ && p.y <= band_top_)) return 0;
    bool inside = false, sure = true;
    const std::size_t n = band_of(p.y);
    for (std::uint32_t k = band_first_[n]; k < band_first_[n + 1]; ++k) {
        const auto& [e, reach] = band_edges_[k];
        // The ray runs from p to the outline's right end, or back to it from a point beyond.
        if (reach < std::min(p.x, right_)) break;
        if ((e.a.y > p.y) == (e.b.y > p.y)) continue;
        const double vx = e.b.x - e.a.x, vy = e.b.y - e.a.y, px = p.x - e.a.x, py = p.y - e.a.y;
        const double left = vx * py, right = vy * px, turn = left - right;
        // The sign of the turn is exact beyond this bound on its rounding.
        if (!(std::abs(turn) > 1e-15 * (std::abs(left) + std::abs(right)))) {
            sure = false;
            continue;
        }
        if ((turn > 0) == (vy > 0)) inside = !inside;
    }
    return sure ? inside : -1;
}

bool OutlineIndex::near_spans(Point a, Point b, std::vector<std::pair<double, double>>& spans,
                              std::vector<std::uint32_t>& near) const {
    spans.clear();
    if (!within_reach(a) || !within_reach(b)) return false;
    const Box box(std::min(a.x, b.x) - kFar, std::min(a.y, b.y) - kFar, std::max(a.x, b.x) + kFar,
                  std::max(a.y, b.y) + kFar);
    visit_small(box, near, [&](const Edge& e) {
        const Point v = e.b - e.a;
        const double length = v.length();
        const Point pa = a - e.a, pb = b - e.a;
        // Across the edge's line and along it, both linear along a..b.
        const double f0 = (v.x * pa.y - v.y * pa.x) / length, f1 = (v.x * pb.y - v.y * pb.x) / length;
        const double u0 = (v * pa) / length, u1 = (v * pb) / length;
        double t0 = 0, t1 = 1;
        if (narrow(f0, f1, -kNear, kNear, t0, t1) && narrow(u0, u1, -kNear, length + kNear, t0, t1))
            spans.emplace_back(t0, t1);
    });
    std::sort(spans.begin(), spans.end());
    return true;
}

Reach OutlineIndex::segment(Point a, Point b, std::vector<std::pair<double, double>>& spans,
                            std::vector<std::uint32_t>& near) const {
    if (!near_spans(a, b, spans, near)) return Reach::Unsure;
    // Between the stretches near the border, the segment cannot cross it: one point
    // tells which side each such gap lies on.
    Reach reach = Reach::Within;
    auto gap = [&](double g0, double g1) {
        const Point m = a + (b - a) * ((g0 + g1) / 2);
        const int side = locate(m);
        if (side == 1) return;
        if (side == 0) {
            double d = kFar;
            for (std::uint32_t i : near) d = std::min(d, point_segment_distance(m, edges_[i].a, edges_[i].b));
            if (d >= kOut) {
                reach = Reach::Leaves;
                return;
            }
        }
        reach = Reach::Unsure;
    };
    double covered = 0;
    bool started = false;
    for (const auto& [t0, t1] : spans) {
        if (!started) {
            if (t0 > 0) gap(0, t0);
            started = true;
        } else if (t0 > covered) {
            gap(covered, t0);
        }
        if (reach == Reach::Leaves) return reach;
        covered = std::max(covered, t1);
    }
    if (!started)
        gap(0, 1);
    else if (covered < 1)
        gap(covered, 1);
    return reach;
}

Reach OutlineIndex::reach(std::span<const Point> route) const {
    if (edges_.empty() || route.empty()) return Reach::Unsure;
    OutlineScratch& scratch = outline_scratch;
    if (route.size() == 1) return segment(route[0], route[0], scratch.spans, scratch.near);
    bool moves = false, sure = true;
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        if (route[i] == route[i + 1]) continue;
        moves = true;
        const Reach r = segment(route[i], route[i + 1], scratch.spans, scratch.near);
        if (r == Reach::Leaves) return r;
        sure = sure && r == Reach::Within;
    }
    return moves && sure ? Reach::Within : Reach::Unsure;
}

bool OutlineIndex::border_meetings(Point a, Point b, std::vector<Point>& at) const {
    at.clear();
    if (edges_.empty()) return false;
    if (!within_reach(a) || !within_reach(b)) return false;
    bool sure = true;
    // Crossings computed rather than taken from an end, with their edge. Routes start and end on
    // the border, so many cross it within a rounding of their ends; the engine checks its cuts
    // and cuts otherwise where the tiny pieces lie along the border or meet another edge.
    std::vector<std::pair<Point, std::uint32_t>> computed;
    const Box box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    visit(box, outline_scratch.found, [&](const Edge& e) {
        const std::size_t before = at.size();
        sure = sure && noding::meeting_points(a, b, e.a, e.b, at);
        if (!sure || at.size() != before + 1) return;
        const Point x = at.back();
        if (x == a || x == b || x == e.a || x == e.b) return;
        if (!(x.distance(e.a) >= kApart && x.distance(e.b) >= kApart)) sure = false;
        for (const Point& p : {a, b})
            for (const Point& q : {e.a, e.b}) sure = sure && noding::orientation(p, x, q) != 0;
        computed.emplace_back(x, static_cast<std::uint32_t>(&e - edges_.data()));
    });
    if (!sure) return false;
    std::vector<std::uint32_t>& near = outline_scratch.near;
    for (const auto& [x, edge] : computed) {
        // The box of a long slanted edge covers much that lies far from it: only an edge that
        // comes near the crossing itself (doubled, against rounding) leaves it to the engine.
        visit(Box(x.x - kApart, x.y - kApart, x.x + kApart, x.y + kApart), near, [](const Edge&) {});
        for (std::uint32_t i : near)
            if (i != edge && !(point_segment_distance(x, edges_[i].a, edges_[i].b) > 2 * kApart)) return false;
    }
    // Cuts that crowd together are the engine's to place.
    const Point d = b - a;
    std::sort(at.begin(), at.end(), [&](Point l, Point r) { return (l - a) * d < (r - a) * d; });
    for (std::size_t k = 1; k < at.size(); ++k)
        if (!(at[k] == at[k - 1]) && at[k].distance(at[k - 1]) < kApart) return false;
    return true;
}

namespace {

// The corners of the engine's square about p (a round buffer of one segment per quarter):
// computed as the engine computes them, from its right corner on clockwise.
std::array<Point, 4> square_corners(Point p) {
    std::array<Point, 4> corners;
    const double step = 2.0 * M_PI / 4;
    for (int i = 0; i < 4; ++i) {
        const double angle = 0.0 + (-1 * i) * step;
        corners[static_cast<std::size_t>(i)] = {p.x + kSquare * std::cos(angle), p.y + kSquare * std::sin(angle)};
    }
    return corners;
}

// The squares' corners lie a rounding off a square of "radius" kSquare in the sum of the
// coordinates' distances; decisions within this of its border are left to the engine.
constexpr double kSquareMargin = 1e-8;

double square_distance(Point p, Point centre) { return std::abs(p.x - centre.x) + std::abs(p.y - centre.y); }

// The least square_distance from `centre` to segment a-b: at an end, or where the segment
// crosses the vertical or horizontal through the centre.
double square_distance(Point centre, Point a, Point b) {
    double best = std::min(square_distance(a, centre), square_distance(b, centre));
    const Point d = b - a;
    for (double t : {d.x != 0 ? (centre.x - a.x) / d.x : -1.0, d.y != 0 ? (centre.y - a.y) / d.y : -1.0})
        if (t > 0 && t < 1) best = std::min(best, square_distance(a + d * t, centre));
    return best;
}

// The distance from p to the square about `centre` (0 inside it), to well within kSquareMargin.
double distance_to_square(Point p, const std::array<Point, 4>& corners, Point centre) {
    if (square_distance(p, centre) <= kSquare) return 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < 4; ++i)
        best = std::min(best, point_segment_distance(p, corners[i], corners[(i + 1) % 4]));
    return best;
}

}  // namespace

// A point where the squares cut the ring: on the ring's segment `at` (from its corner `at` on),
// `along` of the way.
struct OutlineIndex::Node {
    std::uint32_t at;
    double along;
    Point point;
};

bool OutlineIndex::cut_ring(std::uint32_t ring, const std::array<Point, 4> squares[2], std::vector<Node>& nodes) const {
    const std::vector<Point>& pts = ring_points_[ring];
    const std::uint32_t last = static_cast<std::uint32_t>(pts.size() - 1);
    nodes.clear();
    nodes.push_back({0, 0, pts[0]});
    nodes.push_back({last, 0, pts[last]});
    std::vector<std::uint32_t>& found = outline_scratch.near;
    std::vector<std::uint32_t> edges;
    for (int k = 0; k < 2; ++k) {
        visit(bounds_of(squares[k]), found, [](const Edge&) {});
        for (std::uint32_t i : found)
            if (edge_ring_[i] == ring) edges.push_back(i);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<Point> met;
    for (std::uint32_t i : edges) {
        const Edge& e = edges_[i];
        const Point d = e.b - e.a;
        for (const auto& corners : std::span(squares, 2))
            for (std::size_t k = 0; k < 4; ++k) {
                const Point c1 = corners[k], c2 = corners[(k + 1) % 4];
                met.clear();
                if (!noding::meeting_points(e.a, e.b, c1, c2, met)) return false;
                if (met.empty()) continue;
                // Along each other, or meeting at a glancing angle.
                const Point v = c2 - c1;
                if (std::abs(d.x * v.y - d.y * v.x) <= 1e-6 * d.length() * v.length()) return false;
                for (const Point& p : met) {
                    for (const Point& q : {e.a, e.b, corners[0], corners[1], corners[2], corners[3]})
                        if (!(p == q) && p.distance(q) < kApart) return false;
                    if (p == e.b) {
                        nodes.push_back({edge_at_[i] + 1, 0, p});
                    } else {
                        nodes.push_back({edge_at_[i], p == e.a ? 0 : ((p - e.a) * d) / (d * d), p});
                    }
                }
            }
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const Node& l, const Node& r) { return l.at != r.at ? l.at < r.at : l.along < r.along; });
    std::size_t kept = 0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (kept > 0 && nodes[kept - 1].point == nodes[k].point) continue;
        if (kept > 0 && nodes[kept - 1].point.distance(nodes[k].point) < kApart) return false;
        nodes[kept++] = nodes[k];
    }
    nodes.resize(kept);
    return true;
}

OutlineIndex::Detour OutlineIndex::detour(Point exit, Point entry, std::span<const std::uint32_t> holes,
                                          std::vector<Point>& arc) const {
    if (edges_.empty() || !within_reach(exit) || !within_reach(entry)) return Detour::Unsure;
    // Squares that meet leave no arc between them.
    const double apart = square_distance(exit, entry);
    if (apart <= 2 * kSquare + kSquareMargin)
        return apart < 2 * kSquare - kSquareMargin ? Detour::None : Detour::Unsure;
    const std::array<Point, 4> squares[2] = {square_corners(exit), square_corners(entry)};

    // The first hole that the exit's square meets, else the exterior.
    std::optional<std::uint32_t> ring;
    {
        std::vector<std::uint32_t>& found = outline_scratch.near;
        const double reach = kSquare + kSquareMargin;
        visit(Box(exit.x - reach, exit.y - reach, exit.x + reach, exit.y + reach), found, [](const Edge&) {});
        for (std::uint32_t h : holes) {
            const Box& box = ring_boxes_[h];
            // A ring inside the square meets it too.
            if (box.left >= exit.x - reach && box.right <= exit.x + reach && box.top >= exit.y - reach &&
                box.bottom <= exit.y + reach)
                return Detour::Unsure;
            double nearest = std::numeric_limits<double>::infinity();
            for (std::uint32_t i : found)
                if (edge_ring_[i] == h) nearest = std::min(nearest, square_distance(exit, edges_[i].a, edges_[i].b));
            if (nearest < kSquare - kSquareMargin) {
                ring = h;
                break;
            }
            if (nearest <= kSquare + kSquareMargin) return Detour::Unsure;
        }
    }
    // The exterior of the only part, or of the first one the square meets. The square meets a
    // part whose border it does not come near only by lying inside it, and then it could meet
    // no other part's border, the parts of a valid shape keeping apart.
    if (!ring && part_exteriors_.size() == 1) ring = part_exteriors_[0];
    if (!ring) {
        std::vector<double> nearest(part_exteriors_.size(), std::numeric_limits<double>::infinity());
        for (std::uint32_t i : outline_scratch.near) {
            double& d = nearest[ring_parts_[edge_ring_[i]]];
            d = std::min(d, square_distance(exit, edges_[i].a, edges_[i].b));
        }
        for (std::size_t p = 0; p < nearest.size() && !ring; ++p) {
            if (nearest[p] < kSquare - kSquareMargin)
                ring = part_exteriors_[p];
            else if (nearest[p] <= kSquare + kSquareMargin)
                return Detour::Unsure;
        }
        if (!ring) return Detour::Unsure;
    }

    std::vector<Node> nodes;
    if (!cut_ring(*ring, squares, nodes)) return Detour::Unsure;
    // The pieces between the cuts, as the engine's noding splits the ring's line, and those
    // outside both squares.
    const std::vector<Point>& pts = ring_points_[*ring];
    std::vector<std::vector<Point>> arcs;
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
        const Node &from = nodes[k], &to = nodes[k + 1];
        std::vector<Point> piece{from.point};
        for (std::uint32_t j = from.at + 1; j <= to.at; ++j) piece.push_back(pts[j]);
        if (to.at == from.at || !(to.point == pts[to.at])) piece.push_back(to.point);
        if (piece.size() < 2 || piece[0] == piece[1] || piece[piece.size() - 2] == piece.back()) continue;
        // Each piece lies on one side of the squares' borders: the first of its points that
        // clearly does tells which.
        int outside = -1;
        for (std::size_t j = 0; j + 1 < piece.size() && outside < 0; ++j) {
            const Point m = (piece[j] + piece[j + 1]) * 0.5;
            const double near = std::min(square_distance(m, exit), square_distance(m, entry));
            if (near < kSquare - kSquareMargin) outside = 0;
            if (near > kSquare + kSquareMargin) outside = 1;
        }
        if (outside < 0) return Detour::Unsure;
        if (outside == 1) arcs.push_back(std::move(piece));
    }
    if (arcs.empty()) return Detour::None;
    join_at_ring_start(arcs, pts[0]);
    arc = std::move(arcs[shortest(arcs)]);
    // Turned to end at the entry's square: one end on it, the other well away.
    const double front = distance_to_square(arc.front(), squares[1], entry),
                 back = distance_to_square(arc.back(), squares[1], entry);
    if (!(std::abs(front - back) > kSquareMargin)) return Detour::Unsure;
    if (front < back) std::reverse(arc.begin(), arc.end());
    return Detour::Arc;
}

bool OutlineIndex::clear(Point a, Point b) const {
    OutlineScratch& scratch = outline_scratch;
    return !edges_.empty() && near_spans(a, b, scratch.spans, scratch.near) && scratch.spans.empty();
}

namespace {

// The enlarged shapes built while sharing is on, keyed by everything that
// decides them: the polygon's type, grid, ring layout and exact coordinates.
struct SharedInside {
    int type = 0;
    double grid = 0;
    std::vector<std::size_t> layout;
    std::vector<Point> coords;
    std::shared_ptr<const PreparedGeometry> inside;
    // Whether the outline index's proofs hold for it, once a clamp has looked.
    std::shared_ptr<std::optional<bool>> borders = std::make_shared<std::optional<bool>>();
    // The polygon's outline index, once a clamp has had one.
    std::shared_ptr<const OutlineIndex> outline;
};

struct Sharing {
    int depth = 0;
    std::vector<SharedInside> entries;  // oldest first
};

thread_local Sharing sharing;
constexpr std::size_t kSharedShapes = 4;

SharedInside fingerprint(const GeometryView& polygon, const std::vector<GeometryView>& parts) {
    SharedInside key;
    key.type = static_cast<int>(polygon.type());
    key.grid = GEOSGeom_getPrecision_r(geos::context(), polygon.get());
    key.layout.push_back(parts.size());
    auto add_ring = [&](const GeometryView& ring) {
        std::vector<Point> pts = ring.coords();
        key.layout.push_back(pts.size());
        key.coords.insert(key.coords.end(), pts.begin(), pts.end());
    };
    for (const auto& part : parts) {
        key.layout.push_back(part.num_interior_rings());
        add_ring(part.exterior_ring());
        for (const auto& h : part.interior_rings()) add_ring(h);
    }
    return key;
}

bool same_shape(const SharedInside& a, const SharedInside& b) {
    // Bit for bit: the enlargement must not tell the two apart, not even by the sign of a zero.
    return a.type == b.type && std::memcmp(&a.grid, &b.grid, sizeof(double)) == 0 && a.layout == b.layout &&
           a.coords.size() == b.coords.size() &&
           std::memcmp(a.coords.data(), b.coords.data(), a.coords.size() * sizeof(Point)) == 0;
}

SharedInside build_inside(const GeometryView& polygon) {
    SharedInside built;
    built.inside = std::make_shared<const PreparedGeometry>(polygon.buffer(kEnlarge));
    return built;
}

// Only polygons of plain flat parts are keyed; anything else is built afresh.
bool keyed(const GeometryView& polygon, const std::vector<GeometryView>& parts) {
    return (polygon.type() == GeomType::Polygon || parts.size() == polygon.num_geometries()) &&
           GEOSHasZ_r(geos::context(), polygon.get()) == 0;
}

// The outline index of `polygon`, that of an earlier clamp of an equal polygon while sharing is
// on: its edges, trees and validity test cost about as much as the enlargement.
std::shared_ptr<const OutlineIndex> outline_index(const GeometryView& polygon) {
    if (sharing.depth > 0 && !polygon.is_null() && !polygon.is_empty()) {
        try {
            const std::vector<GeometryView> parts = polygon_parts(polygon);
            if (!parts.empty() && keyed(polygon, parts)) {
                const SharedInside key = fingerprint(polygon, parts);
                for (const auto& entry : sharing.entries)
                    if (entry.outline && same_shape(entry, key)) return entry.outline;
            }
        } catch (const geos::GeosError&) {
            // Built afresh below, as without sharing.
        }
    }
    return std::make_shared<const OutlineIndex>(polygon);
}

// The enlarged shape of `polygon`, shared with earlier clamps of an equal
// polygon while sharing is on, which are also handed its outline index, if any.
SharedInside enlarged(const GeometryView& polygon, const std::vector<GeometryView>& parts,
                      const std::shared_ptr<const OutlineIndex>& outline) {
    if (sharing.depth == 0) return build_inside(polygon);
    if (!keyed(polygon, parts)) return build_inside(polygon);
    SharedInside key = fingerprint(polygon, parts);
    for (auto& entry : sharing.entries)
        if (same_shape(entry, key)) {
            if (!entry.outline) entry.outline = outline;
            SharedInside found;
            found.inside = entry.inside;
            found.borders = entry.borders;
            return found;
        }
    SharedInside built = build_inside(polygon);
    key.inside = built.inside;
    key.borders = built.borders;
    key.outline = outline;
    if (sharing.entries.size() >= kSharedShapes) sharing.entries.erase(sharing.entries.begin());
    sharing.entries.push_back(std::move(key));
    return built;
}

}  // namespace

PolygonClampSharing::PolygonClampSharing() { ++sharing.depth; }

PolygonClampSharing::~PolygonClampSharing() {
    if (--sharing.depth == 0) sharing.entries.clear();
}

std::vector<Point> clamp_path_to_polygon(const std::vector<Point>& path, const GeometryView& polygon,
                                         double max_stitch_length, bool check_distance) {
    if (path.size() < 2 || polygon.is_empty()) return path;
    return PolygonClamp(polygon).clamp(path, max_stitch_length, check_distance);
}

PolygonClamp::PolygonClamp(const GeometryView& polygon) : PolygonClamp(polygon, outline_index(polygon)) {}

PolygonClamp::PolygonClamp(const GeometryView& polygon, std::shared_ptr<const OutlineIndex> outline) {
    const std::shared_ptr<const OutlineIndex> index = outline;
    if (outline && outline->usable()) outline_ = std::move(outline);
    if (!take_parts(polygon)) return;
    try {
        const SharedInside shared = enlarged(polygon, parts_, index);
        inside_ = shared.inside;
        if (outline_) {
            if (!*shared.borders) *shared.borders = outline_->borders(inside_->geometry());
            if (!**shared.borders) outline_.reset();
        }
        prepare_boundary(polygon);
    } catch (const geos::GeosError&) {
        inside_.reset();
        crossing_.reset();
        outline_.reset();
    }
}

PolygonClamp::PolygonClamp(const GeometryView& polygon, const ClampOutline& shared) : outline_(shared.outline_) {
    if (!take_parts(polygon)) return;
    try {
        Geometry enlarged = shared.enlarged_copy();
        if (enlarged.is_null()) throw geos::GeosError("the enlarged shape could not be built");
        inside_ = std::make_shared<const PreparedGeometry>(std::move(enlarged));
        prepare_boundary(polygon);
    } catch (const geos::GeosError&) {
        inside_.reset();
        crossing_.reset();
        outline_.reset();
    }
}

bool PolygonClamp::take_parts(const GeometryView& polygon) {
    if (polygon.is_null() || polygon.is_empty()) return false;
    parts_ = polygon_parts(polygon);
    if (parts_.empty()) return false;
    std::uint32_t ring = 0;
    for (const auto& part : parts_) {
        ++ring;
        for (const auto& h : part.interior_rings()) {
            if (h.length() > kMinHoleRing) {
                holes_.push_back(h);
                hole_rings_.push_back(ring);
            }
            ++ring;
        }
    }
    return true;
}

void PolygonClamp::prepare_boundary(const GeometryView& polygon) {
    boundary_ = polygon.boundary();
    crossing_.emplace(PreparedGeometry::borrowing(boundary_));
}

ClampOutline::ClampOutline(const GeometryView& polygon) {
    try {
        // Built from a copy of its own, the enlarged shape shares no factory with the polygon's
        // other geometries, which their thread makes and drops while other threads copy this one.
        const Geometry own = polygon.detached();
        if (own.is_null() || own.is_empty()) return;
        auto outline = std::make_shared<const OutlineIndex>(own);
        enlarged_ = own.buffer(kEnlarge);
        if (outline->usable() && outline->borders(enlarged_)) outline_ = std::move(outline);
    } catch (const geos::GeosError&) {
        enlarged_ = Geometry();
        outline_.reset();
    }
}

Geometry ClampOutline::enlarged_copy() const {
    const std::lock_guard lock(copying_);
    return enlarged_.is_null() ? Geometry() : enlarged_.detached();
}

bool PolygonClamp::keeps(const GeometryView& line) const { return kept(line).value_or(false); }

std::optional<bool> PolygonClamp::kept(const GeometryView& line) const {
    if (parts_.empty() || !inside_ || !crossing_) return std::nullopt;
    try {
        return inside_->contains(line);
    } catch (const geos::GeosError&) {
        return std::nullopt;
    }
}

std::vector<Point> PolygonClamp::clamp(const std::vector<Point>& path, double max_stitch_length,
                                       bool check_distance) const {
    return clamp_split(path, max_stitch_length, check_distance, false);
}

std::vector<Point> PolygonClamp::clamp_leaving(const std::vector<Point>& path, double max_stitch_length,
                                               bool check_distance) const {
    return clamp_split(path, max_stitch_length, check_distance, true);
}

std::vector<Point> PolygonClamp::clamp_split(const std::vector<Point>& path, double max_stitch_length,
                                             bool check_distance, bool leaves) const {
    if (path.size() < 2 || parts_.empty() || !inside_ || !crossing_) return path;
    const PreparedGeometry& inside = *inside_;

    std::vector<std::vector<Point>> pieces;
    try {
        // The common case: the path never leaves the shape. One test, no new points.
        if (!leaves) {
            const Reach reach = outline_ ? outline_->reach(path) : Reach::Unsure;
            if (reach == Reach::Within) return path;
            if (reach == Reach::Unsure && inside.contains(Geometry::line_string(path))) return path;
        }
        pieces = split_at_boundary(path, *crossing_, outline_.get());
    } catch (const geos::GeosError&) {
        return path;
    }
    auto is_inside = [&](const std::vector<Point>& item) {
        if (const Reach reach = outline_ ? outline_->reach(item) : Reach::Unsure; reach != Reach::Unsure)
            return reach == Reach::Within;
        return item.size() == 1 ? inside.contains(Geometry::point(item[0]))
                                : inside.contains(Geometry::line_string(item));
    };

    std::vector<std::vector<Point>> sequence;
    sequence.reserve(pieces.size() + 2);
    sequence.push_back({path.front()});
    for (auto& p : pieces) sequence.push_back(std::move(p));
    sequence.push_back({path.back()});

    std::vector<std::vector<Point>> result;
    std::optional<Point> last_inside;
    bool was_inside = false;
    for (auto& item : sequence) {
        if (!is_inside(item)) {
            was_inside = false;
            continue;
        }
        Point entry = item.front();
        bool detour = last_inside && (!was_inside || (check_distance && last_inside->distance(entry) > kSquare));
        OutlineIndex::Detour settled = OutlineIndex::Detour::Unsure;
        if (detour && outline_) {
            std::vector<Point> arc;
            settled = outline_->detour(*last_inside, entry, hole_rings_, arc);
            if (settled == OutlineIndex::Detour::Arc) result.push_back(std::move(arc));
        }
        if (detour && settled == OutlineIndex::Detour::Unsure) {
            Geometry exit_sq = square_at(*last_inside), entry_sq = square_at(entry);
            if (!exit_sq.intersects(entry_sq)) {
                GeometryView border;
                for (const auto& h : holes_)
                    if (h.intersects(exit_sq)) {
                        border = h;
                        break;
                    }
                if (!border) border = nearest_exterior(parts_, exit_sq);
                if (auto arc = shortest_arc(ring_arcs(border, exit_sq, entry_sq), entry_sq))
                    result.push_back(std::move(*arc));
            }
        }
        last_inside = item.back();
        result.push_back(std::move(item));
        was_inside = true;
    }

    if (result.empty()) return clamp_fully_external_path(path, parts_);

    std::vector<Point> out{result.front().front()};
    for (auto& item : result) {
        if (item.size() < 2) continue;
        if (max_stitch_length > 0) item = Geometry::line_string(item).densify(max_stitch_length).coords();
        out.insert(out.end(), item.begin() + 1, item.end());
    }
    return out;
}

}  // namespace korvanell
