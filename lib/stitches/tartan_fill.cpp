#include "lib/stitches/tartan_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>

#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/circular_fill.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/linear_gradient_fill.h"
#include "lib/stitches/nearby_holes.h"
#include "lib/stitches/outline_distance.h"
#include "lib/stitches/running_stitch.h"
#include "lib/svg/units.h"
#include "lib/threads/color.h"
#include "lib/utils/box_tree.h"
#include "lib/utils/geometry.h"

namespace korvanell {

namespace tartan_detail {

namespace {

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

Point rotated(Point p, double degrees, Point center) {
    if (degrees == 0) return p;
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double dx = p.x - center.x, dy = p.y - center.y;
    return {center.x + dx * c - dy * s, center.y + dx * s + dy * c};
}

void push_distinct(Line& line, Point p) {
    if (line.empty() || !(line.back() == p)) line.push_back(p);
}

// Points evenly spaced along an edge: the fewest equal parts not longer than `spacing`.
Line edge_points(Point a, Point b, double spacing) {
    const double length = a.distance(b);
    const auto parts = static_cast<std::size_t>(std::max(1.0, std::ceil(length / spacing)));
    Line out;
    out.reserve(parts + 1);
    for (std::size_t i = 0; i < parts; ++i) out.push_back(a + (b - a) * (static_cast<double>(i) / parts));
    // Exactly the end, so that the lines meeting there join when merged.
    out.push_back(b);
    return out;
}

double stagger_fraction(double a, double b) {
    double r = std::fmod(a, b);
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

// A row from a to b with its stitch points on the shared stitch grid (apply_stitches): points
// every `max_stitch_length` from a staggered start, none when fewer than two fall on the row.
// The grid's extra points at the row's corners can only be its ends, which the row starts and
// ends with anyway, so the straight row needs none of the engine's simplifying and measuring.
Line stitched_row(Point a, Point b, double max_stitch_length, int staggers, std::size_t k) {
    Line row;
    push_distinct(row, a);
    const double step = max_stitch_length;
    if (!(a == b) && step > 0) {
        const double cycles = staggers == 0 ? 1.0 : static_cast<double>(staggers);
        const double first = stagger_fraction(static_cast<double>(k) / cycles, 1.0) * step;
        const double length = a.distance(b);
        const Point along = b - a;
        if (first < length && first + step < length) {
            row.reserve(static_cast<std::size_t>((length - first) / step) + 3);
            for (double d = first; d < length; d += step) push_distinct(row, a + along * (d / length));
        }
    }
    push_distinct(row, b);
    return row;
}

Box line_bounds(const Line& line) {
    Box box;
    for (const Point& p : line) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

}  // namespace

Point _get_rotation_center(const geos::GeometryView& outline) { return outline.bounds().center(); }

Box _get_dimensions(const geos::GeometryView& outline, Point center, double warp_width_mm, double weft_width_mm,
                    double row_spacing, long long rows_per_thread, double offset_x_mm, double offset_y_mm) {
    const Geometry circle = outline.minimum_bounding_circle();
    const double radius = circle.is_empty() ? 0.0 : circle.bounds().width() / 2;
    const double grow = std::max({warp_width_mm * PIXELS_PER_MM, weft_width_mm * PIXELS_PER_MM,
                                  2 * row_spacing * static_cast<double>(rows_per_thread)});
    const double reach = radius + grow;
    return Box(center.x - reach - std::abs(offset_x_mm) * PIXELS_PER_MM,
               center.y - reach - std::abs(offset_y_mm) * PIXELS_PER_MM, center.x + reach, center.y + reach);
}

Line divide(Point a, Point b, double length) {
    if (a == b) return {a};
    return edge_points(a, b, length > 0 ? length : a.distance(b));
}

Line divide_line(const Line& line, double length) {
    Line out;
    for (std::size_t i = 1; i < line.size(); ++i)
        for (const Point& p : divide(line[i - 1], line[i], length)) push_distinct(out, p);
    if (out.empty() && !line.empty()) out.push_back(line.front());
    return out;
}

Lines plain_rows(const Box& box, Point center, double row_angle, double row_spacing, double max_stitch_length,
                 int staggers) {
    const Line left = edge_points(rotated({box.left, box.top}, row_angle, center),
                                  rotated({box.left, box.bottom}, row_angle, center), row_spacing);
    const Line right = edge_points(rotated({box.right, box.top}, row_angle, center),
                                   rotated({box.right, box.bottom}, row_angle, center), row_spacing);
    Lines rows;
    rows.reserve(left.size());
    for (std::size_t k = 0; k < left.size(); ++k) {
        if (k % 256 == 0) check_stop_flag();
        rows.push_back(stitched_row(left[k], right[k], max_stitch_length, staggers, k));
    }
    return rows;
}

std::pair<Lines, Lines> _split_warp_weft(Lines rows, long long rows_per_thread) {
    const auto block = static_cast<std::size_t>(std::max(1LL, rows_per_thread));
    std::pair<Lines, Lines> out;
    for (std::size_t k = 0; k < rows.size(); ++k)
        ((k / block) % 2 == 0 ? out.first : out.second).push_back(std::move(rows[k]));
    return out;
}

void _sort_lines(Lines& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Line& a, const Line& b) {
        if (a.front().x != b.front().x) return a.front().x < b.front().x;
        return a.front().y < b.front().y;
    });
    for (std::size_t i = 1; i < rows.size(); i += 2) std::reverse(rows[i].begin(), rows[i].end());
}

std::vector<HerringboneColumn> _generate_herringbone_lines(const Box& box, Point center, double rotation, double width,
                                                           double row_spacing, double max_stitch_length, int staggers) {
    std::vector<HerringboneColumn> columns;
    bool rising = false;  // the first column falls
    for (double x = box.left; x < box.right; x += width + 0.005) {
        check_stop_flag();
        Line left, right;
        if (rising) {
            left = edge_points({x, box.top}, {x, box.bottom + width}, row_spacing);
            right = edge_points({x + width, box.top - width}, {x + width, box.bottom}, row_spacing);
        } else {
            left = edge_points({x, box.top - width}, {x, box.bottom}, row_spacing);
            right = edge_points({x + width, box.top}, {x + width, box.bottom + width}, row_spacing);
        }
        HerringboneColumn column;
        column.rising = rising;
        column.rows.reserve(left.size());
        for (std::size_t k = 0; k < left.size(); ++k) {
            Line row = stitched_row(left[k], right[k], max_stitch_length, staggers, k);
            for (Point& p : row) p = rotated(p, rotation, center);
            column.rows.push_back(std::move(row));
        }
        columns.push_back(std::move(column));
        rising = !rising;
    }
    return columns;
}

HerringboneSplit _split_herringbone_warp_weft(const std::vector<HerringboneColumn>& columns, long long rows_per_thread,
                                              double running_stitch_length) {
    const auto block = static_cast<std::size_t>(std::max(1LL, rows_per_thread));
    std::vector<Lines> rising_warp, falling_warp;
    HerringboneSplit out;
    for (const HerringboneColumn& column : columns) {
        Lines warp, weft;
        for (std::size_t k = 0; k < column.rows.size(); ++k) {
            // Rising columns start with warp rows, falling ones with weft rows.
            const bool first_kind = (k / block) % 2 == 0;
            (first_kind == column.rising ? warp : weft).push_back(column.rows[k]);
        }
        _sort_lines(warp);
        _sort_lines(weft);
        (column.rising ? rising_warp : falling_warp).push_back(std::move(warp));
        Line joined;
        for (std::size_t i = 0; i < weft.size(); ++i) {
            if (i > 0)
                for (const Point& p : divide(joined.back(), weft[i].front(), running_stitch_length))
                    push_distinct(joined, p);
            for (const Point& p : weft[i]) push_distinct(joined, p);
        }
        Lines weft_lines;
        if (joined.size() >= 2) weft_lines.push_back(std::move(joined));
        out.weft.push_back(std::move(weft_lines));
    }
    for (auto& w : rising_warp) out.warp.push_back(std::move(w));
    for (auto& w : falling_warp) out.warp.push_back(std::move(w));
    return out;
}

namespace {

// The quarter of the plane a direction points into, counted counterclockwise from +x as the
// engine counts them (y up).
int quadrant(Point d) {
    if (d.x >= 0) return d.y >= 0 ? 0 : 3;
    return d.y >= 0 ? 1 : 2;
}

}  // namespace

std::optional<Lines> merge_lines_directly(const Lines& lines) {
    // Directed edge 2k runs line k forward from its start, 2k + 1 backward from its end.
    std::vector<std::size_t> used;
    std::vector<Point> from, toward;  // per directed edge: its first point and the next one
    used.reserve(lines.size());
    from.reserve(2 * lines.size());
    toward.reserve(2 * lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        if (line.size() < 2) continue;
        for (const Point& p : line)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        std::size_t second = 1, before_last = line.size() - 2;
        while (second < line.size() && line[second] == line.front()) ++second;
        // A line of one point: the engine leaves it out; rare enough to let it.
        if (second == line.size()) return std::nullopt;
        while (line[before_last] == line.back()) --before_last;
        used.push_back(k);
        from.push_back(line.front());
        toward.push_back(line[second]);
        from.push_back(line.back());
        toward.push_back(line[before_last]);
    }
    const std::size_t edges = from.size();
    // Nodes in the order of their points (x, then y), each with its directed edges in the order
    // they were added.
    auto before = [&](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    // Sorted with their points beside them, which the comparisons then read in place.
    struct Keyed {
        Point at;
        std::uint32_t edge;
    };
    std::vector<Keyed> keyed(edges);
    for (std::uint32_t i = 0; i < edges; ++i) keyed[i] = {from[i], i};
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (before(a.at, b.at)) return true;
        if (before(b.at, a.at)) return false;
        return a.edge < b.edge;
    });
    std::vector<std::uint32_t> order(edges);
    for (std::size_t i = 0; i < edges; ++i) order[i] = keyed[i].edge;
    std::vector<std::uint32_t> node_of(edges), node_start;
    for (std::size_t i = 0; i < edges; ++i) {
        if (i == 0 || before(from[order[i - 1]], from[order[i]])) node_start.push_back(static_cast<std::uint32_t>(i));
        node_of[order[i]] = static_cast<std::uint32_t>(node_start.size() - 1);
    }
    const std::size_t nodes = node_start.size();
    node_start.push_back(static_cast<std::uint32_t>(edges));
    auto degree = [&](std::size_t n) { return node_start[n + 1] - node_start[n]; };

    // A node's edges by direction, as the engine sorts them; unsure of two of them, the engine
    // decides the whole merge.
    bool unsure = false;
    auto sorted_edges = [&](std::size_t n) {
        std::vector<std::uint32_t> out(order.begin() + node_start[n], order.begin() + node_start[n + 1]);
        auto compare = [&](std::uint32_t a, std::uint32_t b) {
            const int qa = quadrant(toward[a] - from[a]), qb = quadrant(toward[b] - from[b]);
            if (qa != qb) return qa < qb ? -1 : 1;
            return -certain_side(from[a], toward[a], toward[b]);
        };
        std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
        for (std::size_t i = 1; i < out.size(); ++i)
            if (compare(out[i - 1], out[i]) >= 0) unsure = true;
        return out;
    };

    std::vector<char> edge_marked(used.size(), 0), node_marked(nodes, 0);
    std::vector<std::vector<std::uint32_t>> strings;
    auto next = [&](std::uint32_t d) -> std::optional<std::uint32_t> {
        const std::uint32_t sym = d ^ 1U, to = node_of[sym];
        if (degree(to) != 2) return std::nullopt;
        const std::uint32_t first = order[node_start[to]];
        return first == sym ? order[node_start[to] + 1] : first;
    };
    auto start_at = [&](std::size_t n) {
        node_marked[n] = 1;
        // Mostly a node passed on the way along a string: nothing starts there.
        bool open = false;
        for (std::size_t i = node_start[n]; i < node_start[n + 1] && !open; ++i) open = !edge_marked[order[i] / 2];
        if (!open) return;
        for (std::uint32_t d : sorted_edges(n)) {
            if (edge_marked[d / 2]) continue;
            std::vector<std::uint32_t> string;
            std::optional<std::uint32_t> current = d;
            do {
                string.push_back(*current);
                edge_marked[*current / 2] = 1;
                current = next(*current);
            } while (current && *current != d);
            strings.push_back(std::move(string));
        }
    };
    for (std::size_t n = 0; n < nodes; ++n)
        if (degree(n) != 2) start_at(n);
    // What is left are rings of nodes of two edges each.
    for (std::size_t n = 0; n < nodes; ++n)
        if (!node_marked[n]) start_at(n);
    if (unsure) return std::nullopt;

    Lines merged;
    merged.reserve(strings.size());
    for (const auto& string : strings) {
        Line out;
        std::size_t points = 0;
        for (std::uint32_t d : string) points += lines[used[d / 2]].size();
        out.reserve(points);
        std::size_t forward = 0;
        for (std::uint32_t d : string) {
            const Line& line = lines[used[d / 2]];
            if (d % 2 == 0) {
                ++forward;
                for (const Point& p : line) push_distinct(out, p);
            } else {
                for (std::size_t i = line.size(); i-- > 0;) push_distinct(out, line[i]);
            }
        }
        if (string.size() - forward > forward) std::reverse(out.begin(), out.end());
        merged.push_back(std::move(out));
    }
    return merged;
}

}  // namespace tartan_detail

namespace {

using namespace tartan_detail;
using tartan::ColorMap;
using tartan::StripeShapes;

// A band polygon with what clipping lines against it needs.
struct Band {
    GeometryView polygon;
    Box bounds;
    std::vector<Point> ring;   // the exterior without its closing point
    std::vector<Point> edges;  // edge k runs from ring point k to the next
    double orientation = 1;    // the sign of the ring's turn
    bool convex = false;
};

Band make_band(const GeometryView& polygon) {
    Band band;
    band.polygon = polygon;
    band.bounds = polygon.bounds();
    if (polygon.type() != geos::GeomType::Polygon || polygon.num_interior_rings() > 0) return band;
    std::vector<Point> ring = polygon.exterior_ring().coords();
    if (ring.size() >= 2 && ring.front() == ring.back()) ring.pop_back();
    if (ring.size() < 3) return band;
    // Convex when every turn goes the same way (straight runs count as either).
    int sign = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point a = ring[i], b = ring[(i + 1) % ring.size()], c = ring[(i + 2) % ring.size()];
        const double turn = cross(b - a, c - b);
        if (turn == 0) continue;
        const int s = turn > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return band;
        sign = s;
    }
    if (sign == 0) return band;
    band.edges.reserve(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) band.edges.push_back(ring[(i + 1) % ring.size()] - ring[i]);
    band.ring = std::move(ring);
    band.orientation = sign;
    band.convex = true;
    return band;
}

Geometry to_multi_line(const Lines& lines) {
    std::vector<Geometry> parts;
    parts.reserve(lines.size());
    for (const Line& line : lines)
        if (line.size() >= 2) parts.push_back(Geometry::line_string(line));
    return Geometry::multi_line_string(std::move(parts));
}

Lines from_geometry(const GeometryView& g) {
    std::vector<GeometryView> views;
    collect_lines(g, views);
    Lines out;
    out.reserve(views.size());
    for (const GeometryView& v : views) {
        Line coords = v.coords();
        if (coords.size() >= 2) out.push_back(std::move(coords));
    }
    return out;
}

Lines merge_lines(const Lines& lines) {
    if (lines.empty()) return {};
    if (std::optional<Lines> merged = tartan_detail::merge_lines_directly(lines)) return std::move(*merged);
    return from_geometry(to_multi_line(lines).line_merge());
}

constexpr double kClearOfBand = 1e-6;

// Which way a line's points move along each axis, when they never turn back on it: +1 never
// down, -1 never up, 0 both ways.
struct Heading {
    int x = 0, y = 0;
};

Heading heading_of(const Line& line) {
    bool up_x = true, down_x = true, up_y = true, down_y = true;
    for (std::size_t i = 1; i < line.size(); ++i) {
        up_x = up_x && line[i].x >= line[i - 1].x;
        down_x = down_x && line[i].x <= line[i - 1].x;
        up_y = up_y && line[i].y >= line[i - 1].y;
        down_y = down_y && line[i].y <= line[i - 1].y;
    }
    return {up_x ? 1 : down_x ? -1 : 0, up_y ? 1 : down_y ? -1 : 0};
}

// Narrows the segments [first, last) of a line heading one way on an axis to those that may
// reach into [low, high] on it: every segment left out lies wholly below or wholly above.
template <typename Coord>
void narrow(const Line& line, int heading, Coord coord, double low, double high, std::size_t& first,
            std::size_t& last) {
    auto at = [&](auto keep) {
        return static_cast<std::size_t>(
            std::partition_point(line.begin(), line.end(), [&](const Point& p) { return keep(coord(p)); }) -
            line.begin());
    };
    std::size_t reach, past;
    if (heading > 0) {
        reach = at([&](double c) { return c < low; });
        past = at([&](double c) { return c <= high; });
    } else {
        reach = at([&](double c) { return c > high; });
        past = at([&](double c) { return c >= low; });
    }
    first = std::max(first, reach > 0 ? reach - 1 : 0);
    last = std::min(last, past);
}

// The pieces of a polyline inside a band, in their order along the line, added to `parts`.
void clip_to_band(const Line& line, const Box& line_box, Heading heading, const Band& band, Lines& parts) {
    if (line.size() < 2 || !boxes_meet(line_box, band.bounds)) return;
    if (!band.convex) {
        const Geometry whole = Geometry::line_string(line);
        const Geometry inside = whole.intersection(band.polygon);
        std::vector<std::pair<double, Line>> keyed;
        for (Line& part : from_geometry(inside)) {
            const double at = whole.project(part.front());
            keyed.emplace_back(at, std::move(part));
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [at, part] : keyed) parts.push_back(std::move(part));
        return;
    }
    const std::size_t n = band.ring.size();
    Line current;
    auto flush = [&] {
        if (current.size() >= 2) parts.push_back(std::move(current));
        current.clear();
    };
    // A straight row reaches into the band's box along one stretch of its segments: only those
    // need testing.
    std::size_t first = 0, last = line.size() - 1;
    if (heading.x != 0 && heading.y != 0) {
        narrow(
            line, heading.x, [](const Point& p) { return p.x; }, band.bounds.left - kClearOfBand,
            band.bounds.right + kClearOfBand, first, last);
        narrow(
            line, heading.y, [](const Point& p) { return p.y; }, band.bounds.top - kClearOfBand,
            band.bounds.bottom + kClearOfBand, first, last);
    }
    for (std::size_t i = first; i < last; ++i) {
        const Point p0 = line[i], p1 = line[i + 1], d = p1 - p0;
        // A row crosses a narrow band in one or two of its segments; the others lie clear of
        // its box, by far more than the clipping below could round.
        if (std::max(p0.x, p1.x) < band.bounds.left - kClearOfBand ||
            std::min(p0.x, p1.x) > band.bounds.right + kClearOfBand ||
            std::max(p0.y, p1.y) < band.bounds.top - kClearOfBand ||
            std::min(p0.y, p1.y) > band.bounds.bottom + kClearOfBand) {
            flush();
            continue;
        }
        double t0 = 0, t1 = 1;
        bool outside = false;
        for (std::size_t j = 0; j < n && !outside; ++j) {
            const Point a = band.ring[j], e = band.edges[j];
            const double num = band.orientation * cross(e, p0 - a);
            const double den = band.orientation * cross(e, d);
            if (den == 0) {
                outside = num < 0;
                continue;
            }
            const double t = -num / den;
            if (den > 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            outside = t0 > t1;
        }
        if (outside) {
            flush();
            continue;
        }
        const Point from = t0 == 0 ? p0 : p0 + d * t0;
        const Point to = t1 == 1 ? p1 : p0 + d * t1;
        if (current.empty() || t0 > 0) {
            flush();
            current.reserve(last - i + 1);
            current.push_back(from);
        }
        push_distinct(current, to);
        if (t1 < 1) flush();
    }
    flush();
}

constexpr double kUnsureDistance = 1e-9;

// What every step of one fill call shares.
struct Context {
    GeometryView outline;
    const TartanFillParams& params;
    double rotation = 0;
    geos::PreparedGeometry prepared;
    Geometry boundary;
    geos::PreparedGeometry prepared_boundary;
    std::vector<Point> coords;
    OutlineDistance outline_distance;
    // The points measured come in order along rows and bands, mostly near the last one.
    mutable std::size_t nearest_hint = OutlineDistance::npos;
    // A segment cut against the outline meets only the holes near it.
    mutable NearbyHoles nearby;

    Context(const GeometryView& o, const TartanFillParams& p, double r)
        : outline(o),
          params(p),
          rotation(r),
          prepared(geos::PreparedGeometry::borrowing(o)),
          boundary(o.boundary()),
          prepared_boundary(geos::PreparedGeometry::borrowing(boundary)),
          outline_distance(boundary),
          nearby(o) {
        collect_coords(o, coords);
    }

    // The exact distance decides unless it lies so near `distance` that the engine's own rounding
    // could tip the comparison.
    bool near_boundary(Point p, double distance) const {
        // Most points lie far inside: no edge's box comes near them.
        if (nearby.clear_of_rings(p, distance + 1e-6)) return false;
        const double exact = outline_distance.distance(std::span<const Point>(&p, 1), nearest_hint);
        if (exact < distance - kUnsureDistance) return true;
        if (exact > distance + kUnsureDistance) return false;
        return prepared_boundary.distance_within(Geometry::point(p), distance);
    }

    enum class Cut { Inside, Outside, Pieces, Unknown };

    // Whether a point lies inside the outline, remembered for the next question: consecutive
    // segments and lines share their ends, and a stretch that meets no ring leaves its end on
    // the side its start lies on, so the engine is asked once per run of such stretches.
    struct KnownSide {
        std::optional<Point> point;
        bool inside = false;
        void set(Point p, bool in) {
            point = p;
            inside = in;
        }
    };

    bool contains(Point p, const KnownSide& known) const {
        if (known.point && *known.point == p) return known.inside;
        return prepared.contains(p);
    }

    // The lines cut to the outline and merged. Each line is cut on its own, so that only the
    // few that cross the outline cost more than one test; merging afterwards joins the pieces
    // as merging first and cutting the whole would.
    Lines clip_to_outline(const Lines& lines) const {
        Lines inside;
        inside.reserve(lines.size());
        KnownSide known;
        std::vector<Point> crossed;
        for (const Line& line : lines) {
            if (line.size() < 2) continue;
            std::size_t clear = 0;
            const Cut where = whole_line(line, known, clear, crossed);
            if (where == Cut::Inside) {
                inside.push_back(line);
                continue;
            }
            if (where == Cut::Outside) continue;
            // A segment that certainly crosses a ring leaves the outline and meets it: the
            // engine could only say so again.
            if (where == Cut::Pieces) {
                clip_segments(line, inside, known, clear, &crossed);
                continue;
            }
            const Geometry g = Geometry::line_string(line);
            if (prepared.contains(g))
                inside.push_back(line);
            else if (prepared.intersects(g))
                clip_segments(line, inside, known);
        }
        return merge_lines(inside);
    }

    // Where p0-p1 lies, from its crossings with the outline alone: inside or outside when it
    // meets no ring, else pieces in order, the segment being inside and outside by turns
    // between the crossings, starting as p0 lies. Unknown where the engine must decide.
    Cut cut_without_overlay(Point p0, Point p1, const std::optional<std::vector<Point>>& crossings,
                            std::vector<std::pair<double, Line>>& pieces, KnownSide& known) const {
        if (!crossings) return Cut::Unknown;
        bool inside = contains(p0, known);
        if (crossings->empty()) {
            known.set(p1, inside);
            return inside ? Cut::Inside : Cut::Outside;
        }
        const bool end_inside = prepared.contains(p1);
        known.set(p1, end_inside);
        if (inside == ((crossings->size() % 2 == 0) != end_inside)) return Cut::Unknown;
        const Point d = p1 - p0;
        const double span = d * d;
        Point from = p0;
        for (std::size_t i = 0; i <= crossings->size(); ++i) {
            const Point to = i < crossings->size() ? (*crossings)[i] : p1;
            if (inside) pieces.emplace_back((from - p0) * d / span, Line{from, to});
            inside = !inside;
            from = to;
        }
        return Cut::Pieces;
    }

    // Where a line lies when none of its segments meets the outline: wholly inside or outside,
    // as its start. Pieces when a segment certainly crosses a ring: `clear` is that segment and
    // `crossed` its crossings, the segments before it meeting none. Unknown when a segment
    // might meet it.
    Cut whole_line(const Line& line, KnownSide& known, std::size_t& clear, std::vector<Point>& crossed) const {
        // Most lines lie where no outline edge comes near.
        if (!nearby.clear_of_rings(line_bounds(line)))
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                std::optional<std::vector<Point>> crossings = nearby.crossings(line[i], line[i + 1]);
                if (!crossings) return Cut::Unknown;
                if (!crossings->empty()) {
                    clear = i;
                    crossed = std::move(*crossings);
                    return Cut::Pieces;
                }
            }
        const bool inside = contains(line.front(), known);
        known.set(line.back(), inside);
        return inside ? Cut::Inside : Cut::Outside;
    }

    // The parts of a line inside the outline, cut segment by segment. An overlay of the whole
    // line would also cut it wherever it touches or crosses itself (joined weft pieces run
    // back along their band's edges), leaving loose ends all over the shape. The segments
    // before `clear` are known to meet no ring, and segment `clear` to cross them at `crossed`
    // when that is given.
    void clip_segments(const Line& line, Lines& out, KnownSide& known, std::size_t clear = 0,
                       std::vector<Point>* crossed = nullptr) const {
        Line current;
        auto flush = [&] {
            if (current.size() >= 2) out.push_back(std::move(current));
            current.clear();
        };
        std::vector<std::pair<double, Line>> pieces;
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const Point p0 = line[i], p1 = line[i + 1];
            if (p0 == p1) continue;
            pieces.clear();
            std::optional<std::vector<Point>> crossings;
            if (i < clear)
                crossings.emplace();
            else if (i == clear && crossed)
                crossings = std::move(*crossed);
            else
                crossings = nearby.crossings(p0, p1);
            Cut cut = cut_without_overlay(p0, p1, crossings, pieces, known);
            if (cut == Cut::Unknown) {
                pieces.clear();
                const Geometry segment = Geometry::line_string({p0, p1});
                if (prepared.contains(segment)) {
                    cut = Cut::Inside;
                } else if (!prepared.intersects(segment)) {
                    cut = Cut::Outside;
                } else {
                    const Point d = p1 - p0;
                    const double span = d * d;
                    for (Line& piece : from_geometry(segment.intersection(nearby.near_line({p0, p1}, 1)))) {
                        if ((piece.back() - piece.front()) * d < 0) std::reverse(piece.begin(), piece.end());
                        pieces.emplace_back((piece.front() - p0) * d / span, std::move(piece));
                    }
                    std::sort(pieces.begin(), pieces.end(),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
                }
            }
            if (cut == Cut::Inside) {
                if (current.empty()) current.push_back(p0);
                push_distinct(current, p1);
                continue;
            }
            if (cut == Cut::Outside) {
                flush();
                continue;
            }
            for (auto& [at, piece] : pieces) {
                if (!(piece.front() == p0) || current.empty()) {
                    flush();
                    current.push_back(piece.front());
                }
                for (std::size_t k = 1; k < piece.size(); ++k) push_distinct(current, piece[k]);
                if (!(piece.back() == p1)) flush();
            }
            if (pieces.empty()) flush();
        }
        flush();
    }
};

// The connector between the end of one row piece and the start of the next; none when they
// meet, or when either lies on the outline (the routing joins those along the outline).
void _get_connector(const Context& ctx, Point from, Point to, Lines& out) {
    if (from == to) return;
    if (ctx.near_boundary(from, 0.005) || ctx.near_boundary(to, 0.005)) return;
    out.push_back(divide(from, to, ctx.params.running_stitch_length));
}

// Rows with their bounds, which every band tests before it clips them.
struct Rows {
    const Lines& lines;
    std::vector<Box> bounds;
    std::vector<Heading> headings;

    explicit Rows(const Lines& l) : lines(l) {
        bounds.reserve(l.size());
        headings.reserve(l.size());
        for (const Line& line : l) {
            bounds.push_back(line_bounds(line));
            headings.push_back(heading_of(line));
        }
    }
};

// Steps shared by the plain and herringbone pieces: the rows' parts inside the band in row
// order (only those longer than 0.5 px) and the connectors between consecutive parts. Given
// `keep`, parts and connectors that lie wholly outside it are left out.
Lines band_parts_with_connectors(const Context& ctx, const Rows& rows, const Band& band, const Box* keep = nullptr) {
    Lines parts;
    for (std::size_t r = 0; r < rows.lines.size(); ++r) {
        const std::size_t added = parts.size();
        clip_to_band(rows.lines[r], rows.bounds[r], rows.headings[r], band, parts);
        parts.erase(std::remove_if(parts.begin() + static_cast<std::ptrdiff_t>(added), parts.end(),
                                   [](const Line& part) { return !(polyline_length(part) > 0.5); }),
                    parts.end());
    }
    if (parts.empty()) return parts;
    Lines lines;
    lines.reserve(parts.size() * 2);
    Point previous;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Point start = parts[i].front();
        if (i > 0 && (!keep || boxes_meet(Box(previous.x, previous.y, start.x, start.y), *keep)))
            _get_connector(ctx, previous, start, lines);
        previous = parts[i].back();
        if (!keep || boxes_meet(line_bounds(parts[i]), *keep)) lines.push_back(std::move(parts[i]));
    }
    return lines;
}

// The fill lines of one band: parts and connectors merged, clipped to the outline.
Lines _get_segment_lines(const Context& ctx, const Rows& rows, const Band& band) {
    // The bands reach far past the outline, and so do many of their pieces: those could only be
    // cut away. The margin keeps the points of a divided connector, which may stray from its
    // ends' box by a rounding, clear of the outline too.
    Box keep = ctx.outline.bounds();
    keep = Box(keep.left - 1, keep.top - 1, keep.right + 1, keep.bottom + 1);
    Lines lines = band_parts_with_connectors(ctx, rows, band, &keep);
    if (lines.empty()) return lines;
    return ctx.clip_to_outline(lines);
}

// Loose ends inside the outline are carried along the stripe (`direction` degrees) to the
// outline, so that the routing can reach them.
Lines _connect_lines_to_outline(const Context& ctx, Lines lines, double direction) {
    const double r = direction * std::numbers::pi / 180.0;
    const Point d(std::cos(r), std::sin(r));
    Lines connectors;
    auto connect = [&](Point p) {
        if (!ctx.prepared.contains(p) || ctx.near_boundary(p, 0.05)) return;
        double reach = 0;
        for (const Point& c : ctx.coords) reach = std::max(reach, p.distance(c));
        const Point mid = p + d * 0.5;
        const Geometry search = Geometry::line_string({mid - d * reach, mid + d * reach});
        std::vector<Point> hits;
        collect_coords(search.intersection(ctx.boundary), hits);
        if (hits.empty()) return;
        Point nearest = hits.front();
        for (const Point& h : hits)
            if (h.distance(p) < nearest.distance(p)) nearest = h;
        connectors.push_back(divide(p, nearest, ctx.params.running_stitch_length));
    };
    for (const Line& line : lines) {
        if (line.size() < 2) continue;
        connect(line.front());
        connect(line.back());
    }
    if (connectors.empty()) return lines;
    for (Line& c : connectors) lines.push_back(std::move(c));
    return merge_lines(lines);
}

std::vector<Band> bands_of(const StripeShapes& shapes) {
    std::vector<Band> bands;
    bands.reserve(shapes.polygons.size());
    for (const Geometry& polygon : shapes.polygons)
        if (!polygon.is_empty()) bands.push_back(make_band(polygon));
    return bands;
}

void append(ColorMap<Lines>& map, const std::string& color, Lines lines) {
    if (lines.empty()) return;
    Lines& target = map[color];
    for (Line& line : lines) target.push_back(std::move(line));
}

// Plain rows: the pieces of warp rows in warp bands and weft rows in weft bands.
ColorMap<Lines> _get_tartan_color_segments(const Context& ctx, const ColorMap<StripeShapes>& shapes, const Lines& rows,
                                           double direction) {
    ColorMap<Lines> out;
    const Rows bounded(rows);
    for (const auto& [color, value] : shapes) {
        check_stop_flag();
        for (const Band& band : bands_of(value)) {
            Lines lines = _get_segment_lines(ctx, bounded, band);
            if (lines.empty()) continue;
            append(out, color, _connect_lines_to_outline(ctx, std::move(lines), direction));
        }
    }
    return out;
}

// Herringbone warp: every column's warp rows cut by the warp bands and clipped.
ColorMap<Lines> _get_herringbone_color_segments(const Context& ctx, const ColorMap<StripeShapes>& shapes,
                                                const std::vector<Lines>& row_sets) {
    std::vector<std::vector<Band>> bands;
    for (const auto& [color, value] : shapes) bands.push_back(bands_of(value));
    std::vector<Lines> by_color(bands.size());
    for (const Lines& rows : row_sets) {
        check_stop_flag();
        const Rows bounded(rows);
        for (std::size_t c = 0; c < bands.size(); ++c)
            for (const Band& band : bands[c])
                for (Line& line : _get_segment_lines(ctx, bounded, band)) by_color[c].push_back(std::move(line));
    }
    ColorMap<Lines> out;
    std::size_t c = 0;
    for (const auto& [color, value] : shapes) append(out, color, std::move(by_color[c++]));
    return out;
}

double clamped_projection(Point p, Point a, Point b) {
    const double length = a.distance(b);
    if (length == 0) return 0;
    return std::clamp(dot(p - a, b - a) / length, 0.0, length);
}

double segment_distance(Point p, Point a, Point b) {
    const double length = a.distance(b);
    if (length == 0) return p.distance(a);
    return p.distance(a + (b - a) * (clamped_projection(p, a, b) / length));
}

// Joins the weft pieces of one band across the columns: each piece is turned to start at the
// edge where the previous one ended, and a connector just beside the straight way (so that it
// never lies on another line) leads to it.
Lines _get_weft_herringbone_connectors(const Context& ctx, std::vector<Line*>& pieces, std::pair<Point, Point> top,
                                       std::pair<Point, Point> bottom) {
    Lines connectors;
    if (pieces.empty()) return connectors;
    std::reverse(pieces.begin(), pieces.end());
    const Line& first = *pieces.front();
    if (clamped_projection(first.front(), top.first, top.second) > top.first.distance(top.second) / 2) {
        std::swap(top.first, top.second);
        std::swap(bottom.first, bottom.second);
    }
    Point previous = clamped_projection(first.front(), top.first, top.second) >
                             clamped_projection(first.back(), top.first, top.second)
                         ? first.front()
                         : first.back();
    auto nearest_top = [&](Point p) {
        return segment_distance(p, top.first, top.second) <= segment_distance(p, bottom.first, bottom.second);
    };
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        Line& piece = *pieces[i];
        const bool previous_top = nearest_top(previous);
        if (previous_top != nearest_top(piece.front())) std::reverse(piece.begin(), piece.end());
        const Point start = piece.front();
        if (!(previous == start)) {
            const Point way = start - previous;
            const double length = previous.distance(start);
            const Point unit = way * (1.0 / length);
            const Point right(unit.y, -unit.x);
            const Point offset = (previous_top ? right : right * -1.0) * 0.0001;
            const Point a = previous + offset, b = start + offset;
            connectors.push_back({previous, a});
            connectors.push_back(divide(a, b, ctx.params.running_stitch_length));
            connectors.push_back({b, start});
        }
        previous = piece.back();
    }
    return connectors;
}

Point centroid_of(const Lines& lines) {
    double total = 0, x = 0, y = 0;
    for (const Line& line : lines)
        for (std::size_t i = 1; i < line.size(); ++i) {
            const double w = line[i - 1].distance(line[i]);
            const Point m = (line[i - 1] + line[i]) * 0.5;
            x += m.x * w;
            y += m.y * w;
            total += w;
        }
    if (total == 0) return lines.empty() || lines.front().empty() ? Point() : lines.front().front();
    return {x / total, y / total};
}

// Herringbone weft: the pieces of every column in the weft bands, joined across the columns
// band by band.
ColorMap<Lines> _get_weft_herringbone_color_segments(const Context& ctx, const ColorMap<StripeShapes>& shapes,
                                                     const std::vector<Lines>& columns) {
    ColorMap<Lines> out;
    for (const auto& [color, value] : shapes) {
        check_stop_flag();
        const std::vector<Band> bands = bands_of(value);
        // Per column: its pieces, each with the band it lies in.
        struct ColumnSet {
            Lines pieces;
            std::vector<std::size_t> band;
        };
        std::vector<ColumnSet> sets;
        for (const Lines& column : columns) {
            ColumnSet set;
            const Rows bounded(column);
            for (std::size_t b = 0; b < bands.size(); ++b) {
                Lines lines = band_parts_with_connectors(ctx, bounded, bands[b]);
                if (lines.empty()) continue;
                for (Line& piece : merge_lines(lines)) {
                    set.pieces.push_back(std::move(piece));
                    set.band.push_back(b);
                }
            }
            if (!set.pieces.empty()) sets.push_back(std::move(set));
        }
        if (sets.empty()) continue;
        std::vector<Point> centroids;
        for (const ColumnSet& set : sets) centroids.push_back(centroid_of(set.pieces));

        Lines joined;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            check_stop_flag();
            const Geometry normalized = bands[b].polygon.normalize();
            if (normalized.type() != geos::GeomType::Polygon) continue;
            const std::vector<Point> ring = normalized.exterior_ring().coords();
            if (ring.size() < 5) continue;
            auto meets = [&](Point a, Point c) { return ctx.prepared.intersects(Geometry::line_string({a, c})); };
            std::pair<Point, Point> top{ring[0], ring[1]}, bottom{ring[3], ring[2]};
            bool edge_meets = meets(top.first, top.second) || meets(bottom.first, bottom.second);
            if (!edge_meets) {
                top = {ring[1], ring[2]};
                bottom = {ring[4], ring[3]};
                edge_meets = meets(top.first, top.second) || meets(bottom.first, bottom.second);
            }
            std::vector<std::pair<double, std::size_t>> order;
            for (std::size_t s = 0; s < sets.size(); ++s)
                order.emplace_back(clamped_projection(centroids[s], bottom.first, bottom.second), s);
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
            std::vector<Line*> pieces;
            for (const auto& [at, s] : order)
                for (std::size_t i = 0; i < sets[s].pieces.size(); ++i)
                    if (sets[s].band[i] == b) pieces.push_back(&sets[s].pieces[i]);
            Lines connectors;
            if (edge_meets) connectors = _get_weft_herringbone_connectors(ctx, pieces, top, bottom);
            for (Line* piece : pieces) joined.push_back(*piece);
            for (Line& c : connectors) joined.push_back(std::move(c));
        }
        Lines merged = merge_lines(joined);
        // A small shift keeps the lines off the outline's own corners and edges before clipping.
        for (Line& line : merged)
            for (Point& p : line) p = p + Point(0.00123, 0.00123);
        append(out, color, ctx.clip_to_outline(merged));
    }
    return out;
}

// Running-stitch lines: warp lines at the running stitch length, weft lines at the maximum
// stitch length.
ColorMap<Lines> _get_color_runs(const ColorMap<StripeShapes>& warp, const ColorMap<StripeShapes>& weft,
                                const TartanFillParams& params) {
    ColorMap<Lines> out;
    auto add = [&](const ColorMap<StripeShapes>& shapes, double length) {
        for (const auto& [color, value] : shapes) {
            Lines lines;
            for (const Geometry& g : value.lines)
                for (const Line& line : from_geometry(g)) lines.push_back(divide_line(line, length));
            append(out, color, std::move(lines));
        }
    };
    add(warp, params.running_stitch_length);
    add(weft, params.max_stitch_length);
    return out;
}

void combine(ColorMap<Lines>& into, ColorMap<Lines> more) {
    for (auto& [color, lines] : more) append(into, color, std::move(lines));
}

std::optional<StitchGroup> _segments_to_stitch_group(const Context& ctx, const TravelClamp& clamp, const Lines& lines,
                                                     const std::string& color, Point start, Point end,
                                                     std::size_t counter, std::size_t num_colors, const TagSet& tags) {
    const TartanFillParams& p = ctx.params;
    FillGraph fill_graph = build_fill_stitch_graph(ctx.outline, lines, start, end);
    if (fill_graph.number_of_edges() == 0) return std::nullopt;
    graph_make_valid(fill_graph);
    FillGraph travel_graph = build_travel_graph(fill_graph, ctx.outline, p.angle, false);
    const StitchPath path = find_stitch_path(fill_graph, travel_graph, start, end, false);
    std::vector<Stitch> stitches = path_to_stitches(clamp, path, travel_graph, fill_graph, p.running_stitch_length,
                                                    p.running_stitch_tolerance, p.skip_last, false);
    if (counter > 0)
        stitches =
            remove_start_end_travel(std::move(stitches), num_colors, counter, p.fill_underlay, p.stop_at_ending_point);
    if (stitches.empty()) return std::nullopt;
    return StitchGroup(ThreadColor(color), std::move(stitches), std::nullopt, p.trim_after, false, p.lock_stitches,
                       p.force_lock_stitches, tags);
}

Point last_point(const StitchGroup& group) { return {group.stitches.back().x, group.stitches.back().y}; }

std::vector<StitchGroup> _get_fill_stitch_groups(const Context& ctx, const TravelClamp& clamp,
                                                 const ColorMap<Lines>& fills, std::optional<Point> start,
                                                 Point fallback, std::optional<Point> end) {
    const bool chain = !ctx.params.stop_at_ending_point;
    std::vector<StitchGroup> groups;
    std::size_t counter = 0;
    for (const auto& [color, lines] : fills) {
        check_stop_flag();
        if (chain) {
            ++counter;
            if (!groups.empty()) start = last_point(groups.back());
        }
        const bool usable = std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.size() >= 2; });
        if (!usable) continue;
        auto group =
            _segments_to_stitch_group(ctx, clamp, lines, color, start.value_or(fallback), end.value_or(fallback),
                                      counter, fills.size(), TagSet{"tartan_fill", "fill_top"});
        if (group) groups.push_back(std::move(*group));
    }
    return groups;
}

std::vector<StitchGroup> _get_run_stitch_groups(const Context& ctx, const TravelClamp& clamp,
                                                const ColorMap<Lines>& runs, std::optional<Point> start, Point fallback,
                                                std::optional<Point> end) {
    const bool chain = !ctx.params.stop_at_ending_point;
    std::vector<StitchGroup> groups;
    for (const auto& [color, lines] : runs) {
        check_stop_flag();
        if (chain && !groups.empty()) start = last_point(groups.back());
        Lines usable;
        for (const Line& line : lines)
            if (line.size() >= 2 && polyline_length(line) > 0.5 * PIXELS_PER_MM) usable.push_back(line);
        if (usable.empty()) continue;
        auto group =
            _segments_to_stitch_group(ctx, clamp, usable, color, start.value_or(fallback), end.value_or(fallback), 0,
                                      runs.size(), TagSet{"tartan_fill", "fill_top"});
        if (!group) continue;
        group->stitches = bean_stitch(group->stitches, ctx.params.bean_stitch_repeats, {"travel"});
        group->add_tag("tartan_run");
        groups.push_back(std::move(*group));
    }
    return groups;
}

[[noreturn]] void too_large(std::string_view message) { throw TartanFillTooLarge(_(message)); }

}  // namespace

std::vector<StitchGroup> tartan_fill(const geos::GeometryView& outline, const TartanFillParams& params,
                                     std::optional<Point> starting_point, std::optional<Point> ending_point) {
    if (outline.is_null() || outline.is_empty()) return {};
    const tartan::Settings& settings = params.settings;
    const auto stripes = tartan::get_tartan_stripes(settings);
    if (stripes[0].empty() && stripes[1].empty()) return {};
    const double rotation = tartan::setting_number(settings, "rotate");
    const double offset_x = tartan::setting_number(settings, "offset_x");
    const double offset_y = tartan::setting_number(settings, "offset_y");
    const bool symmetry = tartan::setting_bool(settings, "symmetry");
    const double scale = tartan::setting_number(settings, "scale");
    const double min_stripe_width = tartan::setting_number(settings, "min_stripe_width");
    const double warp_width = tartan::get_palette_width(settings, 0);
    const double weft_width = tartan::get_palette_width(settings, 1);
    if (!(params.row_spacing > 0) || !(params.max_stitch_length > 0) || !std::isfinite(rotation)) return {};

    const Point center = _get_rotation_center(outline);
    const Box box = _get_dimensions(outline, center, warp_width, weft_width, params.row_spacing, params.rows_per_thread,
                                    offset_x, offset_y);
    if (!std::isfinite(box.left) || !std::isfinite(box.top) || !std::isfinite(box.right) || !std::isfinite(box.bottom))
        too_large(N_("The tartan offsets of this fill are too large. Please make them smaller."));

    // Every row costs its stitch points; refuse before laying millions of them.
    const double herringbone = params.herringbone_width;
    const double height = box.height() + std::max(herringbone, 0.0);
    const double rows = (herringbone > 0 ? height : std::hypot(box.width(), box.height())) / params.row_spacing + 1;
    if (herringbone > 0) {
        const double columns = std::ceil(box.width() / (herringbone + 0.005));
        if (columns > static_cast<double>(MAX_HERRINGBONE_COLUMNS))
            too_large(
                N_("The herringbone width of this tartan fill is too small for the size of the shape. "
                   "Please make the herringbone width larger."));
        const double row_length = herringbone * std::numbers::sqrt2;
        if (columns * rows > static_cast<double>(MAX_ROWS) ||
            columns * rows * (row_length / params.max_stitch_length + 2) > MAX_ROW_POINTS)
            too_large(
                N_("This tartan fill would need too many rows of stitches. Please make the row spacing or the "
                   "maximum stitch length larger, or the tartan offsets smaller."));
    } else {
        const double row_length = std::hypot(box.width(), box.height());
        if (rows > static_cast<double>(MAX_ROWS) || rows * (row_length / params.max_stitch_length + 2) > MAX_ROW_POINTS)
            too_large(
                N_("This tartan fill would need too many rows of stitches. Please make the row spacing or the "
                   "maximum stitch length larger, or the tartan offsets smaller."));
    }

    const auto warp = tartan::stripes_to_shapes(stripes[0], box, outline, rotation, center, symmetry, scale,
                                                min_stripe_width, false, false);
    const auto weft = tartan::stripes_to_shapes(stripes[1], box, outline, rotation, center, symmetry, scale,
                                                min_stripe_width, true, false);

    const Context ctx(outline, params, rotation);
    ColorMap<Lines> fills, weft_fills;
    bool rows_generated = false;
    if (herringbone > 0) {
        const auto columns = _generate_herringbone_lines(box, center, rotation, herringbone, params.row_spacing,
                                                         params.max_stitch_length, params.stagger_cycles());
        rows_generated = !columns.empty();
        const HerringboneSplit split =
            _split_herringbone_warp_weft(columns, params.rows_per_thread, params.running_stitch_length);
        fills = _get_herringbone_color_segments(ctx, warp, split.warp);
        weft_fills = _get_weft_herringbone_color_segments(ctx, weft, split.weft);
    } else {
        Lines all = plain_rows(box, center, rotation + params.tartan_angle, params.row_spacing,
                               params.max_stitch_length, params.stagger_cycles());
        rows_generated = !all.empty();
        auto [warp_rows, weft_rows] = _split_warp_weft(std::move(all), params.rows_per_thread);
        _sort_lines(warp_rows);
        _sort_lines(weft_rows);
        fills = _get_tartan_color_segments(ctx, warp, warp_rows, rotation + 90);
        weft_fills = _get_tartan_color_segments(ctx, weft, weft_rows, rotation);
    }
    if (!rows_generated) return {};
    combine(fills, std::move(weft_fills));
    ColorMap<Lines> runs = _get_color_runs(warp, weft, params);
    tartan::sort_fills_and_strokes(fills, runs);

    // Without a start or an end the routing begins and ends at a fixed point of the outline.
    const Geometry main_polygon = ensure_polygon(outline);
    const std::vector<Point> ring = main_polygon.type() == geos::GeomType::Polygon && !main_polygon.is_empty()
                                        ? main_polygon.exterior_ring().coords()
                                        : std::vector<Point>{};
    const Point fallback = ring.size() > 1 ? ring[1] : ring.empty() ? center : ring.front();
    const TravelClamp clamp(outline);
    std::vector<StitchGroup> groups =
        _get_fill_stitch_groups(ctx, clamp, fills, starting_point, fallback, ending_point);
    std::optional<Point> run_start = starting_point;
    if (!groups.empty() && !params.stop_at_ending_point) run_start = last_point(groups.back());
    for (auto& g : _get_run_stitch_groups(ctx, clamp, runs, run_start, fallback, ending_point))
        groups.push_back(std::move(g));
    return groups;
}

}  // namespace korvanell
