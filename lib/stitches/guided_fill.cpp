#include "lib/stitches/guided_fill.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <numeric>
#include <tuple>

#include "lib/debug/debug.h"
#include "lib/exceptions.h"
#include "lib/graph/algorithms.h"
#include "lib/stitches/circular_fill.h"
#include "lib/stitches/contour_fill.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/offset_rows.h"
#include "lib/stitches/running_stitch.h"
#include "lib/stitches/shape_cover.h"
#include "lib/stitches/smoothing.h"
#include "lib/utils/box_tree.h"
#include "lib/utils/geometry.h"
#include "lib/utils/prng.h"
#include "lib/workers.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;
using geos::GeomType;
using geos::PreparedGeometry;
using PointLine = std::vector<Point>;

namespace {

bool is_closed(const PointLine& line) { return line.size() >= 3 && line.front() == line.back(); }

// The first line of a guide (a line, or a collection of lines); null without one.
Geometry first_line(const GeometryView& guide) {
    if (guide.is_null() || guide.is_empty()) return {};
    std::vector<GeometryView> lines;
    collect_lines(guide, lines);
    if (lines.empty()) return {};
    return Geometry::line_string(lines.front().coords());
}

// The line parts of a geometry as point lists.
void line_parts(const GeometryView& g, std::vector<PointLine>& out) {
    std::vector<GeometryView> lines;
    collect_lines(g, lines);
    for (const auto& l : lines) {
        PointLine pts = l.coords();
        if (pts.size() >= 2) out.push_back(std::move(pts));
    }
}

double fractional_part(double v) { return v - std::floor(v); }

// Whether the line through `pts` meets the closed box `b`, where its points settle it: one of them
// lies in the box, or the line's own box lies apart from it. Empty where only the engine can tell.
std::optional<bool> line_meets_box(const PointLine& pts, const Box& b) {
    if (!(b.left < b.right && b.top < b.bottom)) return std::nullopt;
    Box around;
    for (const Point& p : pts) {
        if (!(std::isfinite(p.x) && std::isfinite(p.y))) return std::nullopt;
        if (p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom) return true;
        around.add(p);
    }
    if (!boxes_meet(around, b)) return false;
    return std::nullopt;
}

// Whether the line through `pts` meets the shape: true at its first point that the shape covers,
// else the engine's answer.
bool line_meets_shape(const PointLine& pts, const detail::ShapeCover& cover, const PreparedGeometry& prepared) {
    for (const Point& p : pts)
        if (const auto covered = cover.by_ray(p); covered && *covered) return true;
    return prepared.intersects(Geometry::line_string(pts));
}

// The fill stitch graph's rows hold their stitch points; a stitch row as stitches. Each of
// the four tag sets is made on its first use, so that tags are interned in the order of
// the stitches, and copied after that.
class RowStitches {
public:
    Stitch operator()(Point p, bool first, bool last) {
        return Stitch(p, StitchOptions().set_tags(prepare(first, last)));
    }

    const TagSet& prepare(bool first, bool last) {
        std::optional<TagSet>& tags = tags_[(first ? 1 : 0) + (last ? 2 : 0)];
        if (!tags) {
            tags.emplace(TagSet{"guided_fill", "fill_row"});
            if (first) tags->add("fill_row_start");
            if (last) tags->add("fill_row_end");
        }
        return *tags;
    }

private:
    std::optional<TagSet> tags_[4];
};

std::vector<DebugLineString> as_debug(const std::vector<PointLine>& lines) {
    return std::vector<DebugLineString>(lines.begin(), lines.end());
}

}  // namespace

// ------------------------------------------------------------------ guide preparation

Geometry extend_line(const GeometryView& line, const GeometryView& shape, const std::string& random_seed) {
    PointLine pts = line.coords();
    if (pts.size() < 2) return line.clone();
    const Point a = pts.front(), b = pts.back();
    const double chord = a.distance(b);
    if (!(chord > 0)) return line.clone();
    const Point u = (b - a) * (1.0 / chord);
    const Box box = shape.bounds();
    if (box.empty()) return line.clone();
    // The Hausdorff distance from a point to the box: the distance to its farthest corner.
    auto farthest = [&](Point p) {
        double d = 0;
        for (Point corner : {Point(box.left, box.top), Point(box.right, box.top), Point(box.left, box.bottom),
                             Point(box.right, box.bottom)})
            d = std::max(d, p.distance(corner));
        return d;
    };
    const double reach = std::max(farthest(a), farthest(b));
    const auto jitter = uniform_floats(random_seed, "guide line extension");
    constexpr double most = 0.0099;
    const Point start = a - u * reach - Point(jitter[0] * most, jitter[1] * most);
    const Point end = b + u * reach + Point(jitter[2] * most, jitter[3] * most);
    pts.insert(pts.begin(), start);
    pts.push_back(end);
    return Geometry::line_string(pts);
}

Geometry repair_non_simple_line(const GeometryView& line) {
    const PointLine pts = line.coords();
    if (pts.size() < 2) return line.clone();
    std::vector<Geometry> pieces;
    collect_lines(line.unary_union(), pieces);
    for (int round = 0; pieces.size() > 1 && round < 4; ++round) {
        std::vector<Geometry> open;
        for (auto& piece : pieces)
            if (!piece.is_closed()) open.push_back(std::move(piece));
        pieces.clear();
        if (open.empty()) break;
        const Geometry merged = Geometry::multi_line_string(std::move(open)).line_merge();
        collect_lines(merged.unary_union(), pieces);
    }
    if (pieces.size() != 1) return Geometry::line_string({pts.front(), pts.back()});
    return Geometry::line_string(pieces.front().coords());
}

Geometry prepare_copy_guide(const GeometryView& line_in, const GeometryView& shape, const std::string& random_seed) {
    Geometry line = line_in.clone();
    if (!line.is_simple()) line = repair_non_simple_line(line);
    PointLine pts = line.coords();
    if (is_closed(pts)) {
        // The copies are open: the closing point and the vertex before it go.
        pts.resize(pts.size() - 2);
        if (pts.size() < 2) return {};
        line = Geometry::line_string(pts);
    }
    return extend_line(line, shape, random_seed);
}

Geometry prepare_offset_guide(const GeometryView& line_in, const GeometryView& shape, const std::string& random_seed) {
    Geometry line = line_in.clone();
    if (!is_closed(line.coords())) line = extend_line(line, shape, random_seed);
    if (!line.is_simple()) line = repair_non_simple_line(line);
    const PointLine pts = line.coords();
    if (is_closed(pts) && pts.size() >= 4) return Geometry::linear_ring(pts);
    return line;
}

Geometry prepare_guide_line(const GeometryView& guide_line, const GeometryView& shape, int strategy,
                            const std::string& random_seed) {
    if (guide_line.is_null() || guide_line.is_empty()) return {};
    if (strategy == 2) {
        Geometry simplified = guide_line.simplify(0.0001).normalize();
        if (simplified.is_empty() || !(simplified.length() > 0)) return {};
        return simplified;
    }
    Geometry line = first_line(guide_line);
    if (line.is_null() || line.num_coordinates() < 2 || !(line.length() > 0)) return {};
    return strategy == 1 ? prepare_offset_guide(line, shape, random_seed)
                         : prepare_copy_guide(line, shape, random_seed);
}

// ------------------------------------------------------------------ rows

std::vector<PointLine> intersect_region_with_grating_guideline(const GeometryView& shape, const GeometryView& guide,
                                                               const GuidedFillParams& params) {
    auto timer = debug().time_this("intersect_region_with_grating_guideline");
    std::vector<PointLine> rows;
    const double spacing = params.row_spacing;
    if (!(spacing > 0) || !std::isfinite(spacing) || guide.is_null() || guide.is_empty() || shape.is_empty())
        return rows;
    const Box box = shape.bounds();
    const PreparedGeometry bounding_box(Geometry::box(box.left, box.top, box.right, box.bottom));
    const PreparedGeometry prepared = PreparedGeometry::borrowing(shape);
    const int strategy = params.strategy;

    Point direction(0, 0);
    if (strategy == 1 || (strategy == 0 && !params.guide_angle)) {
        const Point v = guide.last_coord() - guide.first_coord();
        const double length = v.length();
        if (length > 0) direction = Point(-v.y / length, v.x / length);
    } else if (strategy == 0) {
        direction = Point(std::cos(*params.guide_angle), std::sin(*params.guide_angle));
    }

    long long start_row = 0;
    if (strategy == 2) {
        start_row = static_cast<long long>(std::trunc(guide.distance(shape) / spacing));
    } else if (!prepared.intersects(guide)) {
        const Geometry centroid_geometry = shape.centroid();
        const Point c(centroid_geometry.x(), centroid_geometry.y());
        const Point p = guide.nearest_points(centroid_geometry)[0];
        const double whole = std::trunc(c.distance(p) / spacing);
        const double dot = (c - p) * direction;
        start_row = static_cast<long long>(dot > 0 ? whole : dot < 0 ? -whole : 0);
    }

    // No row lies farther from the guide than the box around guide and shape is wide:
    // past that every candidate misses, so the walk ends even on degenerate input.
    Box both = box;
    both.add(guide.bounds());
    const double diagonal = Point(both.right - both.left, both.bottom - both.top).length();
    const double limit = std::min(diagonal / spacing + 2, 1e7);
    const bool shifts = strategy != 0 || direction.length() > 0;

    const PointLine guide_points = strategy == 0 ? guide.coords() : PointLine{};
    // The engine's geometries are not shared between threads: a worker reads copies of its own.
    struct Reader {
        GeometryView shape, guide;
        const PreparedGeometry& bounding_box;
        const PreparedGeometry& prepared;
        const detail::ShapeCover& cover;
    };
    auto candidate_for = [&](const GeometryView& guide, long long k) -> Geometry {
        const double distance = static_cast<double>(k) * spacing;
        switch (strategy) {
            case 0: {
                PointLine pts = guide_points;
                const Point shift = direction * distance;
                for (Point& p : pts) p = p + shift;
                if (params.smoothness != 0) pts = smooth_path(pts, params.smoothness);
                return Geometry::line_string(pts);
            }
            case 1: {
                Geometry curve = guide.offset_curve(distance == 0 ? 0.0001 : distance, 16, geos::JoinStyle::Round);
                if (curve.type() != GeomType::LineString && !curve.is_empty()) curve = curve.line_merge();
                return curve;
            }
            default: return guide.buffer((distance == 0 ? 0.0001 : distance) + spacing / 2, 16).boundary();
        }
    };
    // Whether candidate k meets the shape's bounding box, and its parts that meet the shape.
    auto row_at = [&](const Reader& reader, long long k, std::vector<PointLine>& parts) {
        if (!(std::abs(static_cast<double>(k - start_row)) <= limit && (shifts || k == start_row))) return false;
        const Geometry candidate = candidate_for(reader.guide, k);
        if (candidate.is_empty()) return false;
        // Most candidates are single lines whose points settle whether they meet the box and the
        // shape; the engine would index each of them to tell.
        if (candidate.type() == GeomType::LineString) {
            PointLine line = candidate.coords();
            const std::optional<bool> meets = line_meets_box(line, box);
            if (!(meets ? *meets : reader.bounding_box.intersects(candidate))) return false;
            if (line.size() >= 2 && line_meets_shape(line, reader.cover, reader.prepared))
                parts.push_back(std::move(line));
            return true;
        }
        if (!reader.bounding_box.intersects(candidate)) return false;
        const Geometry merged = candidate.is_multi() ? candidate.line_merge() : candidate.clone();
        line_parts(merged, parts);
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [&](const PointLine& part) {
                                       return !line_meets_shape(part, reader.cover, reader.prepared);
                                   }),
                    parts.end());
        return true;
    };

    // The walk goes outward from the start row, then backward from the row before it, each way
    // until a candidate misses. The candidates are independent of each other: with more than a
    // few rows to find, they are made ahead in batches on the workers and taken in order up to
    // the first miss of the batch.
    const std::size_t workers =
        debug().enabled() || !shifts || limit < 64 ? 1 : std::max<std::size_t>(1, worker_count());
    struct Copies {
        Geometry shape, guide, box;
    };
    std::vector<Copies> copies;
    std::vector<std::unique_ptr<PreparedGeometry>> prepared_copies;
    std::vector<std::unique_ptr<detail::ShapeCover>> covers;
    std::vector<Reader> readers;
    if (workers == 1) {
        covers.push_back(std::make_unique<detail::ShapeCover>(shape));
        readers.push_back(Reader{shape, guide, bounding_box, prepared, *covers.front()});
    } else {
        copies.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            copies.push_back(
                {shape.detached(), guide.detached(), Geometry::box(box.left, box.top, box.right, box.bottom)});
            prepared_copies.push_back(std::make_unique<PreparedGeometry>(PreparedGeometry::borrowing(copies[w].box)));
            prepared_copies.push_back(std::make_unique<PreparedGeometry>(PreparedGeometry::borrowing(copies[w].shape)));
            covers.push_back(std::make_unique<detail::ShapeCover>(copies[w].shape));
        }
        for (std::size_t w = 0; w < workers; ++w)
            readers.push_back(Reader{copies[w].shape, copies[w].guide, *prepared_copies[2 * w],
                                     *prepared_copies[2 * w + 1], *covers[w]});
    }
    const std::size_t batch = workers == 1 ? 1 : 4 * workers;
    std::vector<std::vector<PointLine>> parts(batch);
    std::vector<char> hits(batch);
    std::vector<std::exception_ptr> failures(batch);
    for (const int walk : {1, -1}) {
        if (strategy == 2 && walk == -1) break;
        for (long long first = walk == 1 ? start_row : start_row - 1;; first += walk * static_cast<long long>(batch)) {
            check_stop_flag();
            for (auto& p : parts) p.clear();
            // A candidate made ahead may lie past the walk's end: its failure counts only once the
            // walk reaches it.
            auto make = [&](const Reader& reader, std::size_t j) {
                failures[j] = nullptr;
                try {
                    hits[j] = row_at(reader, first + walk * static_cast<long long>(j), parts[j]);
                } catch (...) {
                    failures[j] = std::current_exception();
                }
            };
            if (workers == 1) {
                make(readers.front(), 0);
            } else {
                std::atomic<std::size_t> next{0};
                run_in_parallel(workers, [&](std::size_t worker) {
                    for (std::size_t j; (j = next.fetch_add(1)) < batch;) make(readers[worker], j);
                });
            }
            std::size_t j = 0;
            for (; j < batch && (failures[j] || hits[j]); ++j) {
                if (failures[j]) std::rethrow_exception(failures[j]);
                for (auto& part : parts[j]) rows.push_back(std::move(part));
            }
            if (j < batch) break;
        }
    }

    KORVANELL_DEBUG(add_layer, "Grating rows");
    KORVANELL_DEBUG(
        log_line_string, [&] { return guide.coords(); }, "guide line");
    KORVANELL_DEBUG(
        log_line_string,
        [&] {
            const Geometry polygon = ensure_polygon(shape);
            return polygon.exterior_ring().coords();
        },
        "guided fill shape");
    KORVANELL_DEBUG(
        log_line_strings, [&] { return as_debug(rows); }, "rows");
    return rows;
}

namespace detail {

void sort_guided_rows(std::vector<PointLine>& rows) {
    if (rows.size() < 2) return;
    auto grid = [](Point p) { return Point(std::nearbyint(p.x * 1e4) / 1e4, std::nearbyint(p.y * 1e4) / 1e4); };
    PointLine starts;
    starts.reserve(rows.size());
    for (const auto& row : rows) starts.push_back(grid(row.front()));
    const Geometry rectangle = Geometry::multi_point(starts).minimum_rotated_rectangle();
    if (rectangle.is_empty() || rectangle.type() == GeomType::Point) return;
    PointLine sort_line;
    if (rectangle.type() == GeomType::LineString) {
        sort_line = rectangle.coords();
    } else {
        const Box b = rectangle.bounds();
        sort_line = {Point(b.left, b.top), Point(b.right, b.bottom)};
    }
    const Polyline line(sort_line);
    if (!(line.length() > 0)) return;
    std::vector<double> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keys[i] = line.project(starts[i]);
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<PointLine> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

PointLine _apply_stagger(const PointLine& row, std::size_t index, const GuidedFillParams& params,
                         const GeometryView& guide, const Box* kept) {
    if (row.size() < 2) return row;
    const double staggers = params.staggers == 0 ? 1 : params.staggers;
    double cycle_position;
    if (params.strategy == 2) {
        const double n = std::nearbyint(Geometry::line_string(row).distance(guide) / params.row_spacing);
        cycle_position = n / staggers;
    } else {
        cycle_position = static_cast<double>(index) / staggers;
    }
    double phase = fractional_part(cycle_position) * params.max_stitch_length;
    if (!std::isfinite(phase)) phase = 0;
    const Polyline line(row);
    const PointLine rest = line.substring(phase, line.length());
    PointLine out{row.front()};
    if (rest.size() >= 2) {
        // The stitches of a flexible run depend on what is left of it, so it is stitched from the
        // start; they stop on the stretch at its end that stays clear of `kept` (the stitches
        // between points there lie within its box).
        std::size_t past = rest.size();
        if (kept && params.flexible && !params.enable_random_stitch_length) {
            Box tail;
            while (past > 0) {
                tail.add(rest[past - 1]);
                if (boxes_meet(tail, *kept)) break;
                --past;
            }
        }
        const PointLine stitches =
            past < rest.size()
                ? even_running_stitch_until(rest, {params.max_stitch_length}, params.running_stitch_tolerance, past)
                : running_stitch(rest, {params.max_stitch_length}, params.running_stitch_tolerance,
                                 params.enable_random_stitch_length, params.random_sigma,
                                 join_args(params.random_seed, index), params.min_stitch_length, params.flexible);
        out.insert(out.end(), stitches.begin(), stitches.end());
    }
    if (!(out.back() == row.back()) && out.size() == 1) out.push_back(row.back());
    return out;
}

std::pair<PointLine, bool> _get_anchored_stitch_line(const PointLine& row, const GeometryView& anchor_line,
                                                     std::size_t index, const GuidedFillParams& params,
                                                     const GeometryView& guide) {
    if (!is_closed(row) || anchor_line.is_null() || anchor_line.is_empty()) return {row, false};
    const Geometry crossings = Geometry::line_string(row).intersection(anchor_line);
    PointLine points;
    for (const auto& part : crossings.is_empty() ? std::vector<GeometryView>{} : crossings.parts()) {
        if (part.is_empty()) continue;
        if (part.type() == GeomType::Point)
            points.push_back(part.first_coord());
        else if (part.type() == GeomType::LineString || part.type() == GeomType::LinearRing)
            points.push_back(part.first_coord());
    }
    if (points.empty()) return {row, false};
    const Polyline line(row);
    std::size_t first = 0;
    double first_distance = line.project(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double d = line.project(points[i]);
        if (d < first_distance) first_distance = d, first = i;
    }
    const Polyline rolled(line.rolled(first_distance));
    const double length = rolled.length();
    std::vector<double> cuts;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == first) continue;
        const double d = rolled.project(points[i]);
        if (d > 1e-9 && d < length - 1e-9) cuts.push_back(d);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    if (cuts.empty()) return {_apply_stagger(rolled.points(), index, params, guide), true};
    cuts.insert(cuts.begin(), 0.0);
    cuts.push_back(length);
    PointLine out;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const PointLine piece = _apply_stagger(rolled.substring(cuts[i], cuts[i + 1]), index, params, guide);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return {std::move(out), true};
}

namespace {

// The pieces of `line` that the clipper cuts and whose middle fifth `contains` holds.
template <class Contains>
void pieces_with_middle_inside(const PointLine& line, ShapeClipper& clipper, Contains&& contains,
                               std::vector<PointLine>& out) {
    if (line.size() < 2) return;
    for (auto& piece : clipper.clip(line)) {
        const Polyline p(piece);
        const double length = p.length();
        if (!(length > 0)) continue;
        PointLine middle = p.substring(0.4 * length, 0.6 * length);
        if (middle.size() < 2) continue;
        if (!contains(middle)) continue;
        out.push_back(std::move(piece));
    }
}

}  // namespace

std::vector<PointLine> _linestring_to_segments(const PointLine& line, ShapeClipper& clipper,
                                               const PreparedGeometry& prepared) {
    std::vector<PointLine> out;
    pieces_with_middle_inside(
        line, clipper, [&](const PointLine& middle) { return prepared.contains(Geometry::line_string(middle)); }, out);
    return out;
}

namespace {

// The edges of a shape's rings, indexed by their boxes, and what covers it, in plain values that
// threads share.
struct ShapeBorder {
    explicit ShapeBorder(const GeometryView& shape) : cover(shape) {
        for (const auto& polygon : shape.parts()) {
            if (polygon.type() != GeomType::Polygon || polygon.is_empty()) continue;
            std::vector<GeometryView> rings{polygon.exterior_ring()};
            for (const auto& hole : polygon.interior_rings()) rings.push_back(hole);
            for (const auto& ring : rings) {
                const PointLine pts = ring.coords();
                for (std::size_t i = 0; i + 1 < pts.size(); ++i)
                    boxes.push_back(Box(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y));
            }
        }
        tree = BoxTree(boxes);
    }

    // Whether the shape contains a line that comes nowhere near its border: such a line lies in
    // one piece of the plane that the border parts, and its first point tells which. Empty when
    // the line comes near the border, or the ray leaves its first point to the engine.
    std::optional<bool> contains_clear_line(const PointLine& line, std::vector<std::size_t>& near) const {
        tree.query(bounds_of(line), near);
        for (std::size_t k : near)
            for (std::size_t i = 0; i + 1 < line.size(); ++i)
                if (boxes_meet(Box(line[i].x, line[i].y, line[i + 1].x, line[i + 1].y), boxes[k])) return std::nullopt;
        return cover.by_ray(line.front());
    }

    // Only its rays are read, which the engine takes no part in.
    detail::ShapeCover cover;
    std::vector<Box> boxes;  // of the edges
    BoxTree tree;
};

// Staggers rows and cuts them to the shape. The engine's geometries are not shared between
// threads: a cutter on a worker is given copies of its own.
class RowCutter {
public:
    RowCutter(const GeometryView& shape, const ShapeBorder& border, const GeometryView& anchor_line,
              const GeometryView& guide, const GuidedFillParams& params)
        : params_(params),
          border_(border),
          anchor_(anchor_line),
          guide_(guide),
          exterior_(exterior_of(shape)),
          prepared_(PreparedGeometry::borrowing(shape)),
          exterior_prepared_(PreparedGeometry::borrowing(exterior_)),
          clipper_(shape),
          anchored_fill_(!anchor_.is_null() && !anchor_.is_empty()) {
        // The margin keeps the clipper's index of the outline clear of what lies outside it.
        const Box box = shape.bounds();
        const double margin = 1 + 1e-6 * (box.width() + box.height());
        kept_ = Box(box.left - margin, box.top - margin, box.right + margin, box.bottom + margin);
    }

    // The running stitch of row `index`, rolled and anchored as its kind asks.
    PointLine stitch(const PointLine& sorted_row, std::size_t index) {
        PointLine row = sorted_row;
        if (params_.smoothness != 0) row = smooth_path(row, params_.smoothness);
        bool anchored = false;
        PointLine stitched;
        if (is_closed(row) && (inside(row.front()) || anchored_fill_)) {
            if (anchored_fill_)
                std::tie(stitched, anchored) = _get_anchored_stitch_line(row, anchor_, index, params_, guide_);
            if (!anchored) {
                // A ring wholly inside the exterior keeps its start; one that leaves it starts outside.
                if (leaves_exterior(row)) row = roll_to_first_outside(row, exterior_);
                stitched = _apply_stagger(row, index, params_, guide_);
            }
        } else {
            // Stitches clear of the shape are cut away; the rows are logged whole for debugging.
            stitched = _apply_stagger(row, index, params_, guide_, debug().enabled() ? nullptr : &kept_);
        }
        if (anchored && is_closed(stitched) && leaves_exterior(stitched))
            stitched = roll_to_first_outside(stitched, exterior_);
        return stitched;
    }

    void cut(const PointLine& stitched, std::vector<PointLine>& out) {
        // Stitches clear of the shape's box cut no piece and end none but the last: the line is
        // cut from the last of them before the rest, which finds the line outside as its start
        // would, to the last stitch of the rest.
        std::size_t first = 0, end = 0;
        for (std::size_t i = 0; i + 1 < stitched.size(); ++i)
            if (boxes_meet(Box(stitched[i].x, stitched[i].y, stitched[i + 1].x, stitched[i + 1].y), kept_)) {
                if (end == 0) first = i > 0 ? i - 1 : 0;
                end = i + 2;
            }
        if (end == 0) return;
        PointLine trimmed;
        if (first > 0 || end < stitched.size()) trimmed.assign(stitched.begin() + first, stitched.begin() + end);
        const PointLine& line = trimmed.empty() ? stitched : trimmed;
        pieces_with_middle_inside(
            line, clipper_,
            [&](const PointLine& middle) {
                if (const auto inside = border_.contains_clear_line(middle, near_)) return *inside;
                return prepared_.contains(Geometry::line_string(middle));
            },
            out);
    }

private:
    static Geometry exterior_of(const GeometryView& shape) {
        std::vector<Geometry> exteriors;
        for (const auto& polygon : shape.parts())
            if (polygon.type() == GeomType::Polygon && !polygon.is_empty())
                exteriors.push_back(Geometry::polygon(polygon.exterior_ring().coords()));
        return Geometry::multi_polygon(std::move(exteriors));
    }
    bool inside(Point p) const { return prepared_.contains(Geometry::point(p)); }
    bool leaves_exterior(const PointLine& pts) const { return !exterior_prepared_.covers(Geometry::line_string(pts)); }

    const GuidedFillParams& params_;
    const ShapeBorder& border_;
    GeometryView anchor_, guide_;
    Geometry exterior_;
    PreparedGeometry prepared_, exterior_prepared_;
    ShapeClipper clipper_;
    bool anchored_fill_;
    Box kept_;                       // the shape's box and a margin
    std::vector<std::size_t> near_;  // the border's edges near a line
};

}  // namespace

std::vector<PointLine> _stagger_and_cut_segments(const std::vector<PointLine>& rows, const GeometryView& shape,
                                                 const std::optional<Geometry>& anchor_line,
                                                 const GuidedFillParams& params, const GeometryView& guide) {
    auto timer = debug().time_this("stagger_and_cut_segments");
    std::vector<PointLine> segments;
    const GeometryView anchor = anchor_line ? GeometryView(*anchor_line) : GeometryView();

    // The rows are staggered and cut in batches, on threads of their own unless they are few
    // or the debug facility logs each row in order.
    const ShapeBorder border(shape);
    constexpr std::size_t kRows = 8;
    const std::size_t batches = (rows.size() + kRows - 1) / kRows;
    const std::size_t workers = debug().enabled() ? 1 : std::min(worker_count(), batches / 4);
    if (workers <= 1) {
        RowCutter cutter(shape, border, anchor, guide, params);
        KORVANELL_DEBUG(add_layer, "stagger");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            check_stop_flag();
            if (rows[i].size() < 2) continue;
            const PointLine stitched = cutter.stitch(rows[i], i);
            KORVANELL_DEBUG(
                log_line_string, [&] { return stitched; }, "row", "blue");
            cutter.cut(stitched, segments);
        }
        KORVANELL_DEBUG(add_layer, "Segments");
        KORVANELL_DEBUG(
            log_line_strings, [&] { return as_debug(segments); }, "segments");
        return segments;
    }
    struct Copies {
        Geometry shape, anchor, guide;
    };
    std::vector<Copies> copies;
    for (std::size_t k = 0; k < workers; ++k) copies.push_back({shape.detached(), anchor.detached(), guide.detached()});
    std::vector<std::vector<PointLine>> made(batches);
    std::atomic<std::size_t> next{0};
    run_in_parallel(workers, [&](std::size_t worker) {
        const Copies& own = copies[worker];
        RowCutter cutter(own.shape, border, own.anchor, own.guide, params);
        for (std::size_t b; (b = next.fetch_add(1)) < batches;) {
            check_stop_flag();
            for (std::size_t i = b * kRows; i < std::min(rows.size(), (b + 1) * kRows); ++i)
                if (rows[i].size() >= 2) cutter.cut(cutter.stitch(rows[i], i), made[b]);
        }
    });
    std::size_t total = 0;
    for (const auto& m : made) total += m.size();
    segments.reserve(total);
    for (auto& m : made)
        segments.insert(segments.end(), std::make_move_iterator(m.begin()), std::make_move_iterator(m.end()));
    return segments;
}

}  // namespace detail

// ------------------------------------------------------------------ routing

std::vector<Stitch> path_to_stitches(const TravelClamp& shape, const StitchPath& raw_path,
                                     const FillGraph& travel_graph, const FillGraph& fill_graph,
                                     const GuidedFillParams& params) {
    const StitchPath path = collapse_sequential_outline_edges(raw_path, fill_graph);
    // Every travel is routed through the travel graph as it stands at its step, all at once:
    // the schedule of the travel lines that the rows close stands in for closing them row by row.
    const std::vector<std::optional<PointLine>> travels =
        path_travel_points(shape, path, travel_graph, fill_graph, params.running_stitch_length,
                           params.running_stitch_tolerance, params.underpath);

    // The stitches are counted first, so that they go to memory of their final size at once
    // instead of growing into ever larger copies. Tag sets are made in the order of the
    // stitches, so that tags are interned in that order.
    RowStitches row_stitch;
    std::optional<TagSet> travel_tags;
    auto first_kept = [&](const PathEdge& step) -> std::size_t {
        return params.skip_last && !step.is_outline() ? 0 : 1;
    };
    std::size_t count = !path.empty() && !path.front().is_segment() ? 1 : 0;
    for (std::size_t i = 0, j = 0; i < path.size(); ++i) {
        const PathEdge& step = path[i];
        if (step.is_segment()) {
            detail::walk_row(fill_graph, step, params.skip_last, [&](Point, std::size_t k, std::size_t n) {
                row_stitch.prepare(k == 0, k + 1 == n);
                ++count;
            });
        } else if (const auto& made = travels[j++]) {
            if (!travel_tags) travel_tags.emplace(TagSet{"travel"});
            count += made->size() - std::min(made->size(), first_kept(step));
        }
    }
    std::vector<Stitch> stitches;
    stitches.reserve(count);
    if (!path.empty() && !path.front().is_segment()) stitches.emplace_back(to_point(path.front()[0]));
    for (std::size_t i = 0, j = 0; i < path.size(); ++i) {
        const PathEdge& step = path[i];
        if (step.is_segment()) {
            detail::walk_row(fill_graph, step, params.skip_last, [&](Point p, std::size_t k, std::size_t n) {
                stitches.push_back(row_stitch(p, k == 0, k + 1 == n));
            });
        } else if (const auto& made = travels[j++]) {
            for (std::size_t k = first_kept(step); k < made->size(); ++k)
                stitches.emplace_back((*made)[k], StitchOptions().set_tags(*travel_tags));
        }
    }
    return stitches;
}

std::vector<std::vector<Stitch>> fallback(const GeometryView& shape, const GeometryView& guide_line,
                                          std::optional<Point> starting_point, std::optional<Point> ending_point,
                                          const GuidedFillParams& params) {
    double angle = 0;
    const Geometry line = first_line(guide_line);
    if (!line.is_null() && line.num_coordinates() >= 2) {
        const Point chord = line.last_coord() - line.first_coord();
        if (chord.length() > 0) angle = -std::atan2(chord.y, chord.x);
    }
    TatamiFillParams p;
    p.angle = angle;
    p.row_spacing = params.row_spacing;
    p.max_stitch_length = params.max_stitch_length;
    p.running_stitch_length = params.running_stitch_length;
    p.running_stitch_tolerance = params.running_stitch_tolerance;
    p.staggers = params.staggers;
    p.skip_last = params.skip_last;
    p.starting_point = starting_point;
    p.ending_point = ending_point;
    p.underpath = params.underpath;
    return {tatami_fill(shape, p)};
}

std::vector<std::vector<Stitch>> guided_fill(const GeometryView& shape, const GeometryView& guide_line,
                                             const std::optional<Geometry>& anchor_line,
                                             std::optional<Point> starting_point, std::optional<Point> ending_point,
                                             const GuidedFillParams& params) {
    auto timer = debug().time_this("guided_fill");
    if (shape.is_null() || shape.is_empty()) return {};
    auto fall_back = [&] { return fallback(shape, guide_line, starting_point, ending_point, params); };
    const Geometry guide = prepare_guide_line(guide_line, shape, params.strategy, params.random_seed);
    if (guide.is_null() || guide.is_empty()) return fall_back();

    // The travel lines depend on the shape alone: they are cut beside the rows, from a copy of
    // the shape (the engine's geometries are not read from two threads), once for every part of
    // the fill. A shape of a few dozen rows across is done before a worker would wake up.
    const double angle = params.guide_angle.value_or(0);
    const Box box = shape.bounds();
    const bool offered = !debug().enabled() && std::hypot(box.width(), box.height()) > 64 * params.row_spacing;
    Beside<TravelLines> travel_beside(
        [own = shape.detached(), angle, underpath = params.underpath] {
            const PreparedGeometry prepared = PreparedGeometry::borrowing(own);
            return travel_lines(own, angle, underpath, &prepared);
        },
        offered);
    std::optional<TravelLines> lines;

    std::vector<PointLine> rows = intersect_region_with_grating_guideline(shape, guide, params);
    if ((params.strategy == 1 || params.strategy == 2) && !rows.empty())
        rows = connect_offset_lines(shape, rows, params.row_spacing, params.skip_last, params.max_stitch_length);
    if (params.strategy != 2) detail::sort_guided_rows(rows);
    KORVANELL_DEBUG(add_layer, "sorted");
    KORVANELL_DEBUG(
        log_line_strings, [&] { return as_debug(rows); }, "sorted lines", "red");

    const std::vector<PointLine> segments = detail::_stagger_and_cut_segments(rows, shape, anchor_line, params, guide);
    if (segments.empty()) return fall_back();
    FillGraph fill_graph = build_fill_stitch_graph(shape, segments, starting_point, ending_point);
    if (fill_graph.number_of_edges() == 0) return fall_back();

    const TravelClamp clamp(shape);
    const bool bean =
        std::any_of(params.bean_stitch_repeats.begin(), params.bean_stitch_repeats.end(), [](int r) { return r > 0; });
    std::vector<std::vector<Stitch>> result;
    for (const auto& component : graph::connected_components(fill_graph)) {
        check_stop_flag();
        FillGraph part = fill_graph.subgraph(component);
        if (part.number_of_edges() == 0) continue;
        graph_make_valid(part);
        if (!lines) lines.emplace(travel_beside.get());
        FillGraph travel_graph = build_travel_graph(part, shape, *lines);
        const StitchPath path = find_stitch_path(part, travel_graph, starting_point, ending_point, params.underpath);
        std::vector<Stitch> stitches = path_to_stitches(clamp, path, travel_graph, part, params);
        if (bean) {
            stitches = filter_small_stitches(stitches, params.min_stitch_length);
            stitches = bean_stitch(stitches, params.bean_stitch_repeats, {"travel", "fill_row_start"});
        }
        if (!stitches.empty()) result.push_back(std::move(stitches));
    }
    if (result.empty()) return fall_back();
    return result;
}

}  // namespace korvanell
