#include "lib/stitches/fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>

#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/stitches/line_crossings.h"
#include "lib/stitches/running_stitch.h"
#include "lib/stitches/shape_cover.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;
using geos::GeomType;

namespace {

// Modulo with the sign of the divisor: never negative for a positive divisor.
double floor_mod(double a, double b) {
    double r = std::fmod(a, b);
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

constexpr double kMaxRows = 2e6;

double point_polyline_distance(Point p, const std::vector<Point>& line) {
    if (line.size() == 1) return p.distance(line[0]);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, point_segment_distance(p, line[i], line[i + 1]));
    return best;
}

// A valid polygon cut by many parallel lines (every valid polygon is cut this
// way: even a few hundred outline points make the whole-shape cut of every row
// the larger cost of a big fill with holes). Cutting one line against the whole
// shape costs a pass over every outline segment, so a finely drawn outline made
// the grating quadratic. Here the segments are sorted once into the rows they
// can reach; a row's crossings are then computed against just those segments,
// with the geometry engine's arithmetic (the same segment pairs it meets when
// cutting against the whole shape, so the same crossing points), and the pieces
// between crossings are told inside or outside by the parity of the outline's
// crossings of a ray from their midpoints, or the engine's indexed
// point-in-shape test where rounding leaves the parity in doubt.
class BandedRegion {
    static constexpr std::size_t kFewestBandedTests = 16;

public:
    // `rings`: the shape's rings; `heights`: their points' offsets along `n`, ring after ring;
    // `ys`: the rows' offsets along `n`, ascending.
    BandedRegion(const GeometryView& shape, const std::vector<std::vector<Point>>& rings,
                 const std::vector<double>& heights, const geos::PreparedGeometry* prepared,
                 const std::vector<double>& ys) {
        if (prepared) {
            prepared_ = prepared;
        } else {
            own_.emplace(geos::PreparedGeometry::borrowing(shape));
            prepared_ = &*own_;
        }
        double scale = 1;
        for (const auto& ring : rings)
            for (const Point& p : ring) scale = std::max({scale, std::abs(p.x), std::abs(p.y)});
        // Generous against rounding: a segment listed for a row it misses adds no crossing.
        const double slack = 1e-7 * scale;
        // Each segment reaches a run of rows; they are listed row by row, in the segments' order.
        struct Reach {
            std::uint32_t first, last;
        };
        std::vector<Reach> reach;
        reach.reserve(heights.size());
        segments_.reserve(heights.size());
        first_.assign(ys.size() + 1, 0);
        std::size_t offset = 0;
        for (const auto& ring : rings) {
            for (std::size_t j = 0; j + 1 < ring.size(); ++j) {
                if (ring[j] == ring[j + 1]) continue;
                const double va = heights[offset + j], vb = heights[offset + j + 1];
                const double lo = std::min(va, vb) - slack, hi = std::max(va, vb) + slack;
                auto first = std::lower_bound(ys.begin(), ys.end(), lo);
                auto last = first;
                while (last != ys.end() && *last <= hi) ++last;
                if (first == last) continue;
                segments_.push_back({ring[j], ring[j + 1]});
                reach.push_back(
                    {static_cast<std::uint32_t>(first - ys.begin()), static_cast<std::uint32_t>(last - ys.begin())});
                for (std::uint32_t r = reach.back().first; r < reach.back().last; ++r) ++first_[r + 1];
            }
            offset += ring.size();
        }
        for (std::size_t r = 1; r < first_.size(); ++r) first_[r] += first_[r - 1];
        near_.resize(first_.back());
        std::vector<std::size_t> at(first_.begin(), first_.end() - 1);
        for (std::uint32_t k = 0; k < reach.size(); ++k)
            for (std::uint32_t r = reach[k].first; r < reach[k].last; ++r) near_[at[r]++] = k;
        // A piece between crossings is tested at its midpoint; a few such points are quicker tried
        // against every edge than against the edges of their bands.
        cover_.emplace(rings, *prepared_, near_.size() > kFewestBandedTests);
    }

    // The inside pieces of row `i`, the line from `a` to `b`, as runs along it.
    void cut(std::size_t i, Point a, Point b, Row& row) const {
        const std::span<const std::uint32_t> near(near_.data() + first_[i], near_.data() + first_[i + 1]);
        if (near.empty()) return;
        std::vector<Point>& nodes = nodes_;
        nodes.clear();
        // Each crossing as the engine's noding places it; a row that runs along an outline
        // segment, or meets one where rounding leaves doubt, is cut by the engine itself.
        bool plain = true;
        for (std::uint32_t k : near) {
            Point at;
            const auto meeting = detail::segment_meeting(a, b, segments_[k].first, segments_[k].second, at);
            if (meeting == detail::Meeting::At) nodes.push_back(at);
            if (meeting == detail::Meeting::Unsure) {
                plain = false;
                break;
            }
        }
        if (!plain) {
            std::vector<Geometry> lines;
            lines.reserve(near.size());
            for (std::uint32_t k : near)
                lines.push_back(Geometry::line_string({segments_[k].first, segments_[k].second}));
            Geometry crossings =
                Geometry::line_string({a, b}).intersection(Geometry::multi_line_string(std::move(lines)));
            nodes.clear();
            collect_coords(crossings, nodes);
        }
        if (nodes.empty()) return;
        const Point d = b - a;
        std::sort(nodes.begin(), nodes.end(), [&](Point p, Point q) { return (p - a) * d < (q - a) * d; });
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        std::optional<Run> open;
        for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
            Point mid = (nodes[k] + nodes[k + 1]) * 0.5;
            if (cover_->covers(mid)) {
                if (!open) open = Run{nodes[k], nodes[k + 1]};
                open->end = nodes[k + 1];
            } else if (open) {
                row.push_back(*open);
                open.reset();
            }
        }
        if (open) row.push_back(*open);
    }

private:
    std::optional<geos::PreparedGeometry> own_;
    const geos::PreparedGeometry* prepared_ = nullptr;
    std::optional<detail::ShapeCover> cover_;
    std::vector<std::pair<Point, Point>> segments_;  // those that reach a row
    std::vector<std::size_t> first_;                 // where each row's segments start in `near_`, and the end
    std::vector<std::uint32_t> near_;                // indices into `segments_`, row after row
    // A row's crossings, kept from row to row: a small shape's rows would each allocate more
    // often than they cut.
    mutable std::vector<Point> nodes_;
};

// The points of a polygonal shape's rings, ring by ring.
std::vector<std::vector<Point>> ring_points(const GeometryView& g) {
    std::vector<std::vector<Point>> rings;
    for (const auto& polygon : g.parts()) {
        if (polygon.is_empty()) continue;
        rings.push_back(polygon.exterior_ring().coords());
        for (const auto& hole : polygon.interior_rings()) rings.push_back(hole.coords());
    }
    return rings;
}

}  // namespace

Point east(double angle) { return {std::cos(angle), -std::sin(angle)}; }
Point north(double angle) { return {std::sin(angle), std::cos(angle)}; }

double row_num(Point p, double angle, double row_spacing) { return std::nearbyint((p * north(angle)) / row_spacing); }

Point adjust_stagger(Point p, double angle, double row_spacing, double max_stitch_length, int staggers) {
    double s = staggers == 0 ? 1.0 : static_cast<double>(staggers);
    double n = row_num(p, angle, row_spacing);
    double phase = floor_mod(n / s, 1.0);
    double grid_offset = phase * max_stitch_length;
    Point e = east(angle);
    double along = p * e;
    return p - e * floor_mod(along - grid_offset, max_stitch_length);
}

void check_fill_density(double rows, double stitches) {
    if (rows <= kMaxRows && stitches <= kMaxElementStitches) return;
    throw FillTooDense(
        _("This fill would need too many rows or stitches for the size of its shape. Please make the "
          "row spacing or the maximum stitch length larger, or the shape smaller."));
}

Rows intersect_region_with_grating(const GeometryView& shape, double angle, double row_spacing,
                                   std::optional<double> end_row_spacing, bool flip,
                                   const geos::PreparedGeometry* prepared, std::optional<bool> shape_valid) {
    Rows rows;
    if (shape.is_null() || shape.is_empty() || !(row_spacing > 0)) return rows;
    Box b = shape.bounds();
    Point min_corner{b.left, b.top};
    Point c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    double diagonal = std::hypot(b.width(), b.height());
    Point e = east(angle), n = north(angle);

    // A polygonal shape's points are read ring by ring, as the banded cut needs them.
    const bool polygonal = shape.type() == GeomType::Polygon || shape.type() == GeomType::MultiPolygon;
    std::vector<std::vector<Point>> rings;
    if (polygonal) {
        rings = ring_points(shape);
    } else {
        rings.emplace_back();
        collect_coords(shape, rings.back());
    }
    std::vector<double> heights;
    std::size_t points = 0;
    for (const auto& ring : rings) points += ring.size();
    heights.reserve(points);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& ring : rings)
        for (const Point& p : ring) {
            double v = (p - c) * n;
            heights.push_back(v);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (!(lo <= hi)) return rows;
    double height = hi - lo;
    if (!(height > 0)) return rows;
    lo -= floor_mod(lo + c * n, row_spacing);
    double grating_start = lo;
    // A shape millions of rows across is a unit mistake, not a fill to sew (a bound that is no
    // number is refused too).
    check_fill_density((hi - lo) / row_spacing, 0);
    // An invalid shape (self-crossing outline) is repaired once rather than
    // failing on every row.
    Geometry repaired;
    GeometryView region = shape;
    auto cut = [&](const Geometry& line) {
        try {
            return line.intersection(region);
        } catch (const geos::GeosError&) {
            if (region.is_valid()) throw;
            repaired = region.make_valid();
            region = repaired;
            return line.intersection(region);
        }
    };
    bool spreading = end_row_spacing && *end_row_spacing != 0;
    auto next_y = [&](double y) {
        double step = row_spacing;
        if (spreading) step = row_spacing + (*end_row_spacing - row_spacing) * (y - grating_start) / height;
        // A spacing that shrinks to nothing would never reach the far side.
        if (!(step > row_spacing * 1e-3)) step = row_spacing * 1e-3;
        return y + step;
    };

    std::optional<BandedRegion> banded;
    if (polygonal && (shape_valid ? *shape_valid : shape.is_valid())) {
        std::vector<double> ys;
        // The density check above bounds the count.
        if (!spreading) ys.reserve(static_cast<std::size_t>((hi - lo) / row_spacing) + 2);
        for (double y = lo; y < hi; y = next_y(y)) ys.push_back(y);
        banded.emplace(shape, rings, heights, prepared, ys);
        rows.reserve(ys.size());
    }

    std::size_t row_index = 0;
    for (double y = lo; y < hi; ++row_index) {
        check_stop_flag();
        Point mid = c + n * y;
        Row row;
        if (banded) {
            banded->cut(row_index, mid - e * (diagonal / 2), mid + e * (diagonal / 2), row);
        } else {
            Geometry line = Geometry::line_string({mid - e * (diagonal / 2), mid + e * (diagonal / 2)});
            Geometry inside = cut(line);
            std::vector<GeometryView> pieces;
            collect_lines(inside, pieces);
            for (const auto& piece : pieces) {
                auto pts = piece.coords();
                if (pts.size() < 2) continue;
                Run run{pts.front(), pts.back()};
                if ((run.end - run.start) * e < 0) std::swap(run.start, run.end);
                row.push_back(run);
            }
        }
        if (!row.empty()) {
            // The engine may hand back the pieces in any order, and split a piece
            // where it touches the boundary: order along the line and rejoin.
            Row merged;
            if (row.size() == 1) {
                merged = std::move(row);
            } else {
                std::sort(row.begin(), row.end(),
                          [&](const Run& a, const Run& b) { return a.start * e < b.start * e; });
                for (const Run& r : row) {
                    if (!merged.empty() && merged.back().end == r.start)
                        merged.back().end = r.end;
                    else
                        merged.push_back(r);
                }
                std::stable_sort(merged.begin(), merged.end(), [&](const Run& a, const Run& b) {
                    return a.start.distance(min_corner) < b.start.distance(min_corner);
                });
            }
            if (flip) {
                std::reverse(merged.begin(), merged.end());
                for (Run& r : merged) std::swap(r.start, r.end);
            }
            rows.push_back(std::move(merged));
        }
        y = next_y(y);
        check_stop_flag();
    }
    return rows;
}

namespace {
// The row tags, made once: a tag made from its text takes the tag table's lock and a search,
// and a small fill's rows tag each of their few stitches.
struct RowTags {
    TagSet start{"fill_row_start"};
    TagSet row{"fill_row"};
    TagSet end{"fill_row_end"};
};

const RowTags& fill_row_tags() {
    static const RowTags tags;
    return tags;
}
}  // namespace

void stitch_row(std::vector<Stitch>& stitches, Point beg, Point end, double angle, double row_spacing,
                double max_stitch_length, int staggers, bool skip_last, bool enable_random_stitch_length,
                double random_sigma, const std::string& random_seed) {
    const RowTags& tags = fill_row_tags();
    const TagSet &start_tag = tags.start, &row_tag = tags.row;
    if (beg == end) {
        stitches.emplace_back(beg, StitchOptions().set_tags(start_tag));
        return;
    }
    stitches.emplace_back(beg, StitchOptions().set_tags(start_tag));
    if (enable_random_stitch_length) {
        for (const Point& p : split_segment_random_phase(beg, end, max_stitch_length, random_sigma, random_seed))
            stitches.emplace_back(p, StitchOptions().set_tags(row_tag));
    } else if (max_stitch_length > 0) {
        Point d = (end - beg).unit();
        Point first = adjust_stagger(beg, angle, row_spacing, max_stitch_length, staggers);
        if ((first - beg) * d < 0) first += d * max_stitch_length;
        double length = beg.distance(end);
        for (double o = first.distance(beg); o < length; o += max_stitch_length)
            stitches.emplace_back(beg + d * o, StitchOptions().set_tags(row_tag));
    }
    const Stitch& last = stitches.back();
    if (end.distance(last) > 0.1 * PIXELS_PER_MM && !skip_last) {
        stitches.emplace_back(end, StitchOptions().set_tags(tags.end));
    } else {
        stitches.back().tags.add(tags.end);
    }
}

std::vector<Stitch> section_to_stitches(const Section& section, double angle, double row_spacing,
                                        double max_stitch_length, int staggers, bool skip_last) {
    std::vector<Stitch> stitches;
    bool swap = false;
    for (const Run& run : section) {
        Point beg = run.start, end = run.end;
        if (swap) std::swap(beg, end);
        stitch_row(stitches, beg, end, angle, row_spacing, max_stitch_length, staggers, skip_last);
        swap = !swap;
    }
    return stitches;
}

Geometry make_quadrilateral(const Run& run1, const Run& run2) {
    return Geometry::polygon({run1.start, run1.end, run2.end, run2.start});
}

bool is_same_run(const Run& run1, const Run& run2, const geos::PreparedGeometry& shape, double row_spacing,
                 std::optional<double> end_row_spacing) {
    double spacing = end_row_spacing ? std::max(row_spacing, *end_row_spacing) : row_spacing;
    Geometry line1 = Geometry::line_string({run1.start, run1.end});
    Geometry line2 = Geometry::line_string({run2.start, run2.end});
    if (line1.distance(line2) > spacing * 1.1) return false;
    Geometry quad = make_quadrilateral(run1, run2);
    double area = quad.area();
    // Runs on one line span no area to test; they never come from neighbouring rows.
    if (!(area > 0)) return false;
    if (shape.contains(quad)) return true;
    Geometry inside;
    try {
        inside = quad.intersection(shape.geometry());
    } catch (const geos::GeosError&) {
        inside = quad.make_valid().intersection(shape.geometry());
    }
    return inside.area() / area >= 0.9;
}

std::vector<Section> pull_runs(Rows rows, const GeometryView& shape, double row_spacing,
                               std::optional<double> end_row_spacing) {
    geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(shape);
    // Each row is consumed from its front; an index per row avoids erasing.
    std::vector<std::size_t> head(rows.size(), 0);
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].empty()) live.push_back(i);
    std::vector<Section> sections;
    while (!live.empty()) {
        check_stop_flag();
        Section section;
        for (std::size_t k = 0; k < live.size(); ++k) {
            std::size_t r = live[k];
            const Run& run = rows[r][head[r]];
            if (!section.empty() && !is_same_run(section.back(), run, prepared, row_spacing, end_row_spacing)) break;
            section.push_back(run);
            ++head[r];
        }
        std::vector<std::size_t> still;
        for (std::size_t r : live)
            if (head[r] < rows[r].size()) still.push_back(r);
        live = std::move(still);
        sections.push_back(std::move(section));
    }
    return sections;
}

std::vector<std::vector<Stitch>> legacy_fill(const GeometryView& shape, const LegacyFillParams& p) {
    Rows rows = intersect_region_with_grating(shape, p.angle, p.row_spacing, p.end_row_spacing, p.flip);
    std::vector<Section> sections = pull_runs(std::move(rows), shape, p.row_spacing, p.end_row_spacing);
    std::vector<std::vector<Stitch>> out;
    out.reserve(sections.size());
    const int staggers = p.stagger_cycles();
    for (const Section& s : sections)
        out.push_back(section_to_stitches(s, p.angle, p.row_spacing, p.max_stitch_length, staggers, p.skip_last));
    if (p.reverse) {
        std::reverse(out.begin(), out.end());
        for (auto& list : out) std::reverse(list.begin(), list.end());
    }
    return out;
}

std::vector<Point> apply_stitches(const std::vector<Point>& line, const std::vector<double>& max_stitch_length,
                                  int num_staggers, double row_spacing, double row_number,
                                  std::optional<double> threshold) {
    if (line.size() < 2 || max_stitch_length.empty() || !(max_stitch_length.front() > 0)) return line;
    const double step = max_stitch_length.front();
    const double s = num_staggers == 0 ? 1.0 : static_cast<double>(num_staggers);
    const double first = floor_mod(row_number / s, 1.0) * step;

    // Distances along the line, and the point at a distance.
    std::vector<double> cumulative{0.0};
    for (std::size_t i = 1; i < line.size(); ++i)
        cumulative.push_back(cumulative.back() + line[i - 1].distance(line[i]));
    const double length = cumulative.back();
    auto point_at = [&](double d) {
        auto it = std::upper_bound(cumulative.begin(), cumulative.end(), d);
        std::size_t i = it == cumulative.begin() ? 0 : static_cast<std::size_t>(it - cumulative.begin()) - 1;
        if (i + 1 >= line.size()) return line.back();
        double seg = cumulative[i + 1] - cumulative[i];
        double t = seg > 0 ? (d - cumulative[i]) / seg : 0.0;
        return line[i] + (line[i + 1] - line[i]) * t;
    };

    std::vector<Point> grid;
    std::vector<double> grid_dist;
    for (double d = first; d < length; d += step) {
        grid.push_back(point_at(d));
        grid_dist.push_back(d);
    }
    if (grid.size() < 2) {
        grid = {line.front(), line.back()};
        grid_dist = {0.0, length};
    }

    double limit = (threshold && *threshold != 0) ? *threshold : row_spacing / 2;
    std::vector<Point> simplified = Geometry::line_string(line).simplify(limit, false).coords();
    std::vector<std::pair<double, Point>> details;
    Geometry whole = Geometry::line_string(line);
    for (const Point& v : simplified) {
        if (point_polyline_distance(v, grid) <= limit) continue;
        details.emplace_back(whole.project(v), v);
    }
    std::stable_sort(details.begin(), details.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Point> out;
    out.reserve(grid.size() + details.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        while (k < details.size() && !(grid_dist[i] < details[k].first)) out.push_back(details[k++].second);
        out.push_back(grid[i]);
    }
    while (k < details.size()) out.push_back(details[k++].second);
    return out;
}

}  // namespace korvanell
