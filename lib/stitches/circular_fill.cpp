#include "lib/stitches/circular_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>

#include "lib/exceptions.h"
#include "lib/stitches/contour_fill.h"
#include "lib/stitches/outline_distance.h"
#include "lib/stitches/running_stitch.h"
#include "lib/utils/box_tree.h"
#include "lib/utils/geometry.h"
#include "lib/utils/prng.h"
#include "lib/workers.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;
using geos::GeomType;

namespace detail {
namespace {

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

struct Segment {
    Point a, b;
};

// The border segments of a shape bucketed into a uniform grid, so that a piece
// of path finds the few border segments near it.
class BorderGrid {
public:
    explicit BorderGrid(std::vector<Segment> segments) : segments_(std::move(segments)) {
        for (const auto& s : segments_) {
            bounds_.left = std::min({bounds_.left, s.a.x, s.b.x});
            bounds_.right = std::max({bounds_.right, s.a.x, s.b.x});
            bounds_.top = std::min({bounds_.top, s.a.y, s.b.y});
            bounds_.bottom = std::max({bounds_.bottom, s.a.y, s.b.y});
        }
        if (segments_.empty()) return;
        const double extent = std::max({bounds_.right - bounds_.left, bounds_.bottom - bounds_.top, 1e-9});
        const double side = std::ceil(std::sqrt(static_cast<double>(segments_.size())));
        columns_ = rows_ = static_cast<std::size_t>(std::clamp(side, 1.0, 2048.0));
        cell_ = extent / static_cast<double>(columns_) * (1 + 1e-9);
        cells_.resize(columns_ * rows_);
        for (std::uint32_t i = 0; i < segments_.size(); ++i) {
            const auto& s = segments_[i];
            const auto [c0, r0] = cell_of({std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y)});
            const auto [c1, r1] = cell_of({std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)});
            for (std::size_t r = r0; r <= r1; ++r)
                for (std::size_t c = c0; c <= c1; ++c) cells_[r * columns_ + c].push_back(i);
        }
        stamp_.assign(segments_.size(), 0);
    }

    const Segment& segment(std::uint32_t i) const { return segments_[i]; }

    // The border segments whose cells the box of a-b meets (each once), where `ca` and `cb` are
    // the cells of a and b. The cells grow with the coordinates, so those of the box's corners are
    // the least and greatest of the ends': a path puts each of its points in a cell once.
    const std::vector<std::uint32_t>& near(Point a, Point b, std::pair<std::size_t, std::size_t> ca,
                                           std::pair<std::size_t, std::size_t> cb) {
        found_.clear();
        if (segments_.empty()) return found_;
        const double pad = 1e-9 * cell_;
        if (std::max(a.x, b.x) < bounds_.left - pad || std::min(a.x, b.x) > bounds_.right + pad ||
            std::max(a.y, b.y) < bounds_.top - pad || std::min(a.y, b.y) > bounds_.bottom + pad)
            return found_;
        return in_cells(std::min(ca.first, cb.first), std::min(ca.second, cb.second), std::max(ca.first, cb.first),
                        std::max(ca.second, cb.second));
    }

    std::pair<std::size_t, std::size_t> cell_of(Point p) const {
        return {grid_cell(p.x, bounds_.left, cell_, columns_), grid_cell(p.y, bounds_.top, cell_, rows_)};
    }

    bool empty() const { return segments_.empty(); }

    // The least distance from p to a segment whose cells the box within `reach` of p meets
    // (infinity without one), by the engine's formula: every segment that lies within `reach`
    // is among them.
    double nearest(Point p, double reach) const {
        double best = std::numeric_limits<double>::infinity();
        if (segments_.empty()) return best;
        const Point low(p.x - reach, p.y - reach), high(p.x + reach, p.y + reach);
        if (high.x < bounds_.left || low.x > bounds_.right || high.y < bounds_.top || low.y > bounds_.bottom)
            return best;
        const auto [c0, r0] = cell_of(low);
        const auto [c1, r1] = cell_of(high);
        // A segment listed in several of the cells is measured in each: the least is the same.
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                for (std::uint32_t i : cells_[r * columns_ + c])
                    best = std::min(best, segment_distance::point_to_segment(p, segments_[i].a, segments_[i].b));
        return best;
    }

private:
    const std::vector<std::uint32_t>& in_cells(std::size_t c0, std::size_t r0, std::size_t c1, std::size_t r1) {
        ++generation_;
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                for (std::uint32_t i : cells_[r * columns_ + c])
                    if (stamp_[i] != generation_) {
                        stamp_[i] = generation_;
                        found_.push_back(i);
                    }
        return found_;
    }

    std::vector<Segment> segments_;
    Box bounds_;
    double cell_ = 1;
    std::size_t columns_ = 0, rows_ = 0;
    std::vector<std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t generation_ = 0;
    std::vector<std::uint32_t> found_;
};

// Where the segment p-q meets the segment c-d, as parameters along p-q.
void crossings(Point p, Point q, Point c, Point d, std::vector<double>& out) {
    const Point r = q - p, s = d - c, pc = c - p;
    const double denominator = cross(r, s);
    const double scale = r.length() * s.length();
    if (scale == 0) return;
    constexpr double slack = 1e-9;
    if (std::abs(denominator) > 1e-12 * scale) {
        const double t = cross(pc, s) / denominator;
        const double u = cross(pc, r) / denominator;
        if (t >= -slack && t <= 1 + slack && u >= -slack && u <= 1 + slack) out.push_back(std::clamp(t, 0.0, 1.0));
        return;
    }
    // Parallel: only a shared line gives points, the ends of the overlap.
    if (std::abs(cross(pc, r)) > 1e-12 * r.length() * std::max(pc.length(), 1.0)) return;
    const double rr = r * r;
    const double t0 = (pc * r) / rr, t1 = ((d - p) * r) / rr;
    for (double t : {t0, t1})
        if (t >= 0 && t <= 1) out.push_back(t);
    if (std::min(t0, t1) < 0 && std::max(t0, t1) > 0) out.push_back(0);
    if (std::min(t0, t1) < 1 && std::max(t0, t1) > 1) out.push_back(1);
}

}  // namespace

struct ShapeClipper::Border {
    explicit Border(const GeometryView& shape)
        : shape(shape), grid(segments_of(shape)), prepared(geos::PreparedGeometry::borrowing(shape)), cover(shape) {}

    // Whether a point lies farther than `graze` from the shape, by the engine's measure (nothing inside
    // the shape). The distance from the outline, worked out here with the engine's formulas, decides unless
    // it lies so near `graze` that rounding could tip the comparison; `outside`: the point is known to be
    // outside the shape.
    bool deeper_than(Point p, double graze, bool outside) {
        constexpr double unsure = 1e-9;
        double exact;
        if (polygonal) {
            // The outline's segments within reach of the point, each of them, those of no length
            // too, as the outline of the engine's measure holds them: beyond reach a segment
            // lies clearly farther than `graze`, and decides nothing.
            if (!every) every = std::make_unique<BorderGrid>(segments_of(shape, true));
            const double reach = 2 * (graze + unsure) + 1e-6 * std::max({1.0, std::abs(p.x), std::abs(p.y)});
            exact = every->nearest(p, reach);
        } else {
            if (!outline) {
                outline_geometry = shape.boundary();
                outline = std::make_unique<OutlineDistance>(outline_geometry);
            }
            exact = outline->distance(std::span<const Point>(&p, 1), hint);
        }
        if (exact < graze - unsure) return false;
        if (exact > graze + unsure) return outside || !cover.covers(p);
        return prepared.distance(Geometry::point(p)) > graze;
    }

    // `degenerate`: segments of no length are kept too.
    static std::vector<Segment> segments_of(const GeometryView& shape, bool degenerate = false) {
        std::vector<Segment> border;
        std::vector<GeometryView> rings;
        for (const auto& polygon : shape.parts()) {
            if (polygon.type() != GeomType::Polygon || polygon.is_empty()) continue;
            rings.push_back(polygon.exterior_ring());
            for (const auto& hole : polygon.interior_rings()) rings.push_back(hole);
        }
        for (const auto& ring : rings) {
            const auto pts = ring.coords();
            for (std::size_t i = 0; i + 1 < pts.size(); ++i)
                if (degenerate || !(pts[i] == pts[i + 1])) border.push_back({pts[i], pts[i + 1]});
        }
        return border;
    }

    GeometryView shape;
    BorderGrid grid;
    geos::PreparedGeometry prepared;
    ShapeCover cover;
    std::vector<double> cuts;
    const bool polygonal = shape.type() == GeomType::Polygon || shape.type() == GeomType::MultiPolygon;
    // Made on first use: most paths never stray outside. The outline of another kind of shape
    // is the engine's.
    std::unique_ptr<BorderGrid> every;
    Geometry outline_geometry;
    std::unique_ptr<OutlineDistance> outline;
    std::size_t hint = OutlineDistance::npos;
};

ShapeClipper::ShapeClipper(const GeometryView& shape) {
    if (!shape.is_null() && !shape.is_empty()) border_ = std::make_unique<Border>(shape);
}

ShapeClipper::~ShapeClipper() = default;

std::vector<std::vector<Point>> ShapeClipper::clip(const std::vector<Point>& path, double graze) {
    std::vector<std::vector<Point>> pieces;
    if (path.size() < 2 || !border_) return pieces;
    BorderGrid& grid = border_->grid;
    const ShapeCover& cover = border_->cover;
    auto covered = [&](Point p) { return cover.covers(p); };
    std::vector<Point> current;
    // The path outside since it last left the shape, while it stays within `graze` of it.
    std::vector<Point> excursion;
    bool left = false;  // the current piece has left the shape
    auto finish = [&] {
        if (current.size() >= 2) pieces.push_back(std::move(current));
        current.clear();
        excursion.clear();
        left = false;
    };
    auto push = [](std::vector<Point>& line, Point p) {
        if (line.empty() || !(line.back() == p)) line.push_back(p);
    };
    std::optional<bool> inside;  // the state at the end of the previous segment
    // The stretch t0-t1 of a-b, ending at p1, lies wholly inside or wholly outside the shape.
    auto stretch = [&](Point p0, Point p1, bool test) {
        if (test) inside = covered((p0 + p1) * 0.5);
        if (*inside) {
            if (left) {
                // Back from a shallow excursion: the piece goes on through it.
                for (const Point& p : excursion) push(current, p);
                excursion.clear();
                left = false;
            }
            push(current, p0);
            push(current, p1);
        } else if (!current.empty()) {
            left = true;
            const bool deep =
                graze > 0 ? border_->deeper_than((p0 + p1) * 0.5, graze, true) || border_->deeper_than(p1, graze, false)
                          : std::numeric_limits<double>::infinity() > graze;
            if (deep) {
                finish();
            } else {
                push(excursion, p0);
                push(excursion, p1);
            }
        }
    };
    bool previous_near = true;
    std::vector<double>& cuts = border_->cuts;
    const bool gridded = !grid.empty();
    std::pair<std::size_t, std::size_t> cell_a =
        gridded ? grid.cell_of(path[0]) : std::pair<std::size_t, std::size_t>{};
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const Point a = path[i], b = path[i + 1];
        if (a == b) continue;
        const std::pair<std::size_t, std::size_t> cell_b = gridded ? grid.cell_of(b) : cell_a;
        const auto& near = grid.near(a, b, cell_a, cell_b);
        cell_a = cell_b;
        // Far from the border nothing changes along the segment.
        const bool test = !near.empty() || previous_near || !inside;
        previous_near = !near.empty();
        if (near.empty()) {
            // No border near: the segment is one stretch, its ends as the cut below would find them.
            stretch(a + (b - a) * 0.0, b, test);
            continue;
        }
        cuts.assign({0.0, 1.0});
        for (std::uint32_t k : near) crossings(a, b, grid.segment(k).a, grid.segment(k).b, cuts);
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const double t0 = cuts[k], t1 = cuts[k + 1];
            if (!(t1 > t0)) continue;
            stretch(a + (b - a) * t0, t1 == 1.0 ? b : a + (b - a) * t1, test);
        }
    }
    finish();
    return pieces;
}

std::vector<std::vector<Point>> clip_path_to_shape(const std::vector<Point>& path, const GeometryView& shape,
                                                   double graze) {
    return ShapeClipper(shape).clip(path, graze);
}

std::vector<double> circle_radii(double row_spacing, std::optional<double> end_row_spacing, double reach) {
    std::vector<double> radii{0.1};
    const double spacing_at_end = end_row_spacing.value_or(row_spacing);
    // Past the reach the spacing would go on changing; it never drops below the
    // narrower of the two ends, so the circles cannot crowd without limit.
    const double least_step = std::min(row_spacing, spacing_at_end);
    for (double r = row_spacing; r < reach + 2 * spacing_at_end;) {
        check_stop_flag();
        radii.push_back(r);
        double step = row_spacing;
        if (end_row_spacing && reach > 0)
            step = std::max(row_spacing + (*end_row_spacing - row_spacing) * r / reach, least_step);
        r += step;
    }
    return radii;
}

std::vector<Point> circle_spiral(const std::vector<std::vector<Point>>& circles, double stitch_length, Point start) {
    const std::size_t turns = circles.size() > 2 ? circles.size() - 2 : 0;
    std::vector<std::vector<Point>> made(turns);
    {
        const LoopsHere here(turns < 32);
        run_in_parallel(turns, [&](std::size_t i) {
            check_stop_flag();
            made[i] = detail::interpolate_linear_rings(circles[i], circles[i + 2], stitch_length, start);
        });
    }
    // The turns of one parity, each without its last point but the last turn made.
    auto spiral = [&](std::size_t parity) {
        std::vector<Point> path;
        const std::vector<Point>* last = nullptr;
        for (std::size_t i = parity; i < turns; i += 2) {
            last = &made[i];
            if (!last->empty()) path.insert(path.end(), last->begin(), last->end() - 1);
        }
        if (last && !last->empty()) path.push_back(last->back());
        return path;
    };
    std::vector<Point> path = spiral(0);
    const std::vector<Point> back = spiral(1);
    path.insert(path.end(), back.rbegin(), back.rend());
    return path;
}

}  // namespace detail

std::vector<Stitch> path_to_stitches(const TravelClamp& shape, const StitchPath& raw_path,
                                     const FillGraph& travel_graph, const FillGraph& fill_graph,
                                     double running_stitch_length, double running_stitch_tolerance, bool skip_last,
                                     bool underpath) {
    const StitchPath path = collapse_sequential_outline_edges(raw_path, fill_graph);
    // Every route depends only on the rows sewn before its step, so all are found at once.
    const std::vector<std::optional<std::vector<Point>>> travels =
        path_travel_points(shape, path, travel_graph, fill_graph, running_stitch_length, running_stitch_tolerance,
                           underpath);

    // The stitches go to memory of their final size at once instead of growing into ever larger
    // copies. A travel leaves out its first point, which the step before has sewn, unless the
    // rows skip their last points and the travel does not follow the outline.
    auto first_kept = [&](const PathEdge& step) -> std::size_t { return skip_last && !step.is_outline() ? 0 : 1; };
    const bool lead = !path.empty() && !path.front().is_segment();
    std::size_t count = lead ? 1 : 0;
    for (std::size_t i = 0, j = 0; i < path.size(); ++i) {
        if (path[i].is_segment())
            detail::walk_row(fill_graph, path[i], skip_last, [&](Point, std::size_t, std::size_t) { ++count; });
        else if (const auto& made = travels[j++])
            count += made->size() - std::min(made->size(), first_kept(path[i]));
    }
    std::vector<Stitch> stitches;
    stitches.reserve(count);
    const TagSet travel_tags{"travel"};
    if (lead) stitches.emplace_back(to_point(path.front()[0]), StitchOptions().set_tags(travel_tags));
    for (std::size_t i = 0, j = 0; i < path.size(); ++i) {
        const PathEdge& step = path[i];
        if (step.is_segment()) {
            detail::walk_row(fill_graph, step, skip_last,
                             [&](Point p, std::size_t, std::size_t) { stitches.emplace_back(p); });
        } else if (const auto& made = travels[j++]) {
            for (std::size_t k = first_kept(step); k < made->size(); ++k)
                stitches.emplace_back((*made)[k], StitchOptions().set_tags(travel_tags));
        }
    }
    return stitches;
}

namespace {

std::vector<Stitch> as_stitches(const std::vector<Point>& pts) {
    std::vector<Stitch> out;
    out.reserve(pts.size());
    for (const Point& p : pts) out.emplace_back(p);
    return out;
}

}  // namespace

namespace detail {

std::vector<Point> circle_ring(Point center, double radius) {
    // The engine steps by the whole turn over the segment count and takes each angle as
    // -i times that step; the same arithmetic gives the same bits. The angles are the same for
    // every circle, so their cosines and sines are worked out once.
    constexpr int segments = 64;
    static const std::array<Point, segments> unit = [] {
        const double step = std::fabs(0.0 - 2.0 * std::numbers::pi) / segments;
        std::array<Point, segments> turn{};
        for (int i = 1; i < segments; ++i) {
            const double angle = 0.0 + (-1 * i) * step;
            turn[i] = Point(std::cos(angle), std::sin(angle));
        }
        return turn;
    }();
    std::vector<Point> ring;
    ring.reserve(segments + 1);
    ring.emplace_back(center.x + radius, center.y);
    for (int i = 1; i < segments; ++i) ring.emplace_back(center.x + radius * unit[i].x, center.y + radius * unit[i].y);
    ring.push_back(ring.front());
    return ring;
}

}  // namespace detail

std::vector<Stitch> circular_fill(const GeometryView& shape, const CircularFillParams& params,
                                  std::optional<Point> starting_point, std::optional<Point> ending_point) {
    const double row_spacing = params.row_spacing;
    const double running_stitch_length = params.running_stitch_length;
    const double running_stitch_tolerance = params.running_stitch_tolerance;
    const Point target = params.target;
    if (shape.is_null() || shape.is_empty() || !(row_spacing > 0) || !std::isfinite(row_spacing)) return {};
    std::optional<double> end_row_spacing = params.end_row_spacing;
    if (end_row_spacing && !(*end_row_spacing > 0 && std::isfinite(*end_row_spacing))) end_row_spacing.reset();
    const std::vector<double> lengths{running_stitch_length};

    // The reach: the distance from the target to the farthest vertex of the shape.
    double reach = 0;
    {
        std::vector<Point> coords;
        collect_coords(shape, coords);
        for (const Point& p : coords) reach = std::max(reach, p.distance(target));
    }

    std::vector<Stitch> stitches;
    if (row_spacing > reach) {
        // Too small for rings: one circle around the target, not cut to the shape.
        stitches = as_stitches(
            even_running_stitch(detail::circle_ring(target, row_spacing), lengths, running_stitch_tolerance));
    } else {
        const std::vector<double> radii = detail::circle_radii(row_spacing, end_row_spacing, reach);
        // With the target outside the shape, the turns between circles that lie
        // wholly nearer than the shape are cut away anyway: keep only the two
        // innermost of those (one of each alternate set), so that every turn that
        // reaches the shape is still made the same way.
        const double nearest = shape.distance(Geometry::point(target));
        std::size_t first = 0;
        while (first < radii.size() && radii[first] < nearest) ++first;
        first = first >= 2 ? first - 2 : 0;

        std::vector<std::vector<Point>> circles;
        circles.reserve(radii.size() - first);
        for (std::size_t i = radii.size(); i-- > first;) circles.push_back(detail::circle_ring(target, radii[i]));
        const Point start = circles.front().front();
        const std::vector<Point> spiral = detail::circle_spiral(circles, running_stitch_length, start);
        // The circles and a round outline are both polygons: where a turn runs along
        // the outline it may dip out and in again by a hair. Such dips, no deeper
        // than the running stitch may stray anyway, do not cut the turn.
        const auto pieces = detail::clip_path_to_shape(spiral, shape, running_stitch_tolerance);

        if (pieces.size() == 1) {
            const std::vector<Point>& piece = pieces.front();
            std::vector<Point> path;
            const Geometry outline_polygon = ensure_polygon(shape);
            detail::Polyline outline;
            if (outline_polygon.type() == GeomType::Polygon && !outline_polygon.is_empty())
                outline = detail::Polyline(outline_polygon.exterior_ring().coords());
            auto append = [&](const std::vector<Point>& pts) {
                for (const Point& p : pts)
                    if (path.empty() || !(path.back() == p)) path.push_back(p);
            };
            if (starting_point && !outline.empty())
                append(outline.substring(outline.project(*starting_point), outline.project(piece.front())));
            append(piece);
            if (ending_point && !outline.empty())
                append(outline.substring(outline.project(piece.back()), outline.project(*ending_point)));
            stitches =
                as_stitches(running_stitch(path, lengths, running_stitch_tolerance, params.enable_random_stitch_length,
                                           params.random_sigma, params.random_seed));
        } else {
            std::vector<std::vector<Point>> rows;
            {
                // Each piece's running stitch depends on the piece and its number alone.
                const LoopsHere here(pieces.size() < 64);
                rows = in_parallel(pieces.size(), [&](std::size_t n) {
                    return running_stitch(pieces[n], lengths, running_stitch_tolerance,
                                          params.enable_random_stitch_length, params.random_sigma,
                                          join_args(params.random_seed, n));
                });
            }
            auto fall_back = [&] {
                return as_stitches(fallback(shape, running_stitch_length, running_stitch_tolerance));
            };
            FillGraph fill_graph = build_fill_stitch_graph(shape, rows, starting_point, ending_point);
            if (fill_graph.number_of_edges() == 0) return fall_back();
            graph_make_valid(fill_graph);
            FillGraph travel_graph = build_travel_graph(fill_graph, shape, params.angle, params.underpath);
            if (travel_graph.number_of_nodes() == 0) return fall_back();
            const StitchPath path =
                find_stitch_path(fill_graph, travel_graph, starting_point, ending_point, params.underpath);
            stitches = path_to_stitches(TravelClamp(shape), path, travel_graph, fill_graph, running_stitch_length,
                                        running_stitch_tolerance, params.skip_last, params.underpath);
        }
    }

    const std::vector<int>& bean = params.bean_stitch_repeats;
    if (std::any_of(bean.begin(), bean.end(), [](int r) { return r > 0; }))
        stitches = bean_stitch(stitches, bean, {"travel"});
    append_doubling_repeats(stitches, params.repeats);
    return stitches;
}

}  // namespace korvanell
