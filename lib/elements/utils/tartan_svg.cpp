/*
 * Draws a tartan into the document as ordinary path nodes and can take the drawing out again. For
 * each polygon of the outline's fill shape, the stripes of both directions are computed per
 * colour, ordered by the fill stitch routing, written as nodes and joined by travel lines along
 * the outer ring. The nodes enter the group as soon as they are made, and the group is put into
 * its final order only once both directions are done. Until then the routed entry and exit of a
 * band are held in its korvanell:start and korvanell:end attributes. The path ids and the exact
 * style texts matter beyond looks, since they decide what a later drawing or an undo deletes.
 */
#include "lib/elements/utils/tartan_svg.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <utility>

#include "host/errors.h"
#include "host/path.h"
#include "host/style.h"
#include "lib/elements/fill_stitch.h"
#include "lib/exceptions.h"
#include "lib/stitches/auto_fill.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"

namespace korvanell::tartan {

namespace {

// Paths the drawing writes get ids with this prefix, so that drawing again replaces them and
// nothing else.
constexpr std::string_view PATH_ID_PREFIX = "tartan_path";
// Routing lines this short are left out, as the fill routing would sew them as nothing.
constexpr double MIN_ROUTED_LENGTH = 5;
// Band pieces smaller than this (px²) are left out.
constexpr double MIN_BAND_AREA = 0.01;

// An absent id counts as no match. Searching backwards from position 0 can only match at the very
// start, so the rest of the text is not scanned.
bool starts_with(const std::optional<std::string>& text, std::string_view prefix) {
    return text && text->rfind(prefix, 0) == 0;
}

// read_point takes this form apart again by dropping the first and last character and splitting at
// the comma, so the two must change together.
std::string point_text(Point p) { return "(" + toolkit::shortest_text(p.x) + ", " + toolkit::shortest_text(p.y) + ")"; }

// Drops only an exact repeat of the point just before; a line that comes back to an earlier point
// later on keeps it.
void push_distinct(std::vector<Point>& line, Point p) {
    if (line.empty() || !(line.back() == p)) line.push_back(p);
}

// A ring's points with their distances along it.
struct Ring {
    // Closed by the constructor: the first point stands again at the end, unless there are no
    // points at all.
    std::vector<Point> points;
    // at[i] is the distance from points[0] to points[i] along the ring. A square with sides of 10
    // gives 0, 10, 20, 30, 40. Without points it still holds the single 0.
    std::vector<double> at;

    explicit Ring(std::vector<Point> pts) : points(std::move(pts)) {
        if (!points.empty() && !(points.front() == points.back())) points.push_back(points.front());
        at.push_back(0);
        for (std::size_t i = 1; i < points.size(); ++i) at.push_back(at.back() + points[i - 1].distance(points[i]));
    }
    double length() const { return at.empty() ? 0 : at.back(); }
    // Finds the last vertex at or before d and goes on from it along its edge. On a square with
    // sides of 10, d = 25 picks the vertex at 20 and returns the middle of the third side. A
    // distance at or past the full length gives the closing point.
    Point point_at(double d) const {
        if (points.empty()) return {};
        const auto it = std::upper_bound(at.begin(), at.end(), d);
        const std::size_t i = it == at.begin() ? 0 : static_cast<std::size_t>(it - at.begin()) - 1;
        if (i + 1 >= points.size()) return points.back();
        const double span = at[i + 1] - at[i];
        return span > 0 ? points[i] + (points[i + 1] - points[i]) * ((d - at[i]) / span) : points[i];
    }
    // The distance along the ring of the ring point nearest to p. Among equally near edges the
    // first wins, so a point on the seam comes out as 0 and not as the full length. A ring without
    // edges gives 0.
    double project(Point p) const {
        double best = std::numeric_limits<double>::infinity(), where = 0;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const Point a = points[i], d = points[i + 1] - a;
            const double span = d * d;
            // The clamp keeps the foot of the perpendicular on the edge itself, and an edge of no
            // length, from a repeated point, stands for its first end instead of dividing by zero.
            const double t = span > 0 ? std::clamp((p - a) * d / span, 0.0, 1.0) : 0.0;
            const double dist = p.distance(a + d * t);
            if (dist < best) {
                best = dist;
                where = at[i] + t * (at[i + 1] - at[i]);
            }
        }
        return where;
    }
    // The part between two distances, from the first to the second, without passing the
    // ring's seam.
    std::vector<Point> between(double from, double to) const {
        // Both ends come from point_at and the vertices are compared strictly, so a vertex lying
        // on an end is not added twice. With from above to the vertices are walked backwards: on a
        // square with sides of 10, from 25 to 5 gives the places 25, 20, 10, 5.
        std::vector<Point> out;
        push_distinct(out, point_at(from));
        if (from <= to) {
            for (std::size_t i = 0; i < points.size(); ++i)
                if (at[i] > from && at[i] < to) push_distinct(out, points[i]);
        } else {
            for (std::size_t i = points.size(); i-- > 0;)
                if (at[i] < from && at[i] > to) push_distinct(out, points[i]);
        }
        push_distinct(out, point_at(to));
        return out;
    }
    // The other way round from `from` to `to`, across the seam.
    std::vector<Point> around(double from, double to) const {
        // Goes to the seam and then on from its other side. On a ring 40 long, from 5 to 35 runs 5
        // to 0 and then 40 to 35, which is 10 long where the direct way is 30. Distances 0 and
        // length() are the same place, so push_distinct keeps the seam point once.
        std::vector<Point> out = from <= to ? between(from, 0) : between(from, length());
        for (const Point& p : from <= to ? between(length(), to) : between(0, to)) push_distinct(out, p);
        return out;
    }
};

// Decides which children of a tartan group are deleted, so anything it does not recognise is kept
// as the user's own. The style texts it compares must match those written by _shapes_to_elements
// and travel_path.
bool is_generated_path(const host::Node& child) {
    if (!child.has_tag("svg:path")) return false;
    if (starts_with(child.id(), PATH_ID_PREFIX)) return true;
    // Drawings made before the paths carried their own ids are known by their style.
    const std::string style = child.get("style", "");
    // The length test has to come before the comparison, because size() - 18 would wrap around for
    // a shorter style. 18 is the length of the ending compared here, as 20 is for the stroke
    // ending below.
    const bool fill = style.rfind("fill:", 0) == 0 && style.size() > 18 &&
                      style.compare(style.size() - 18, 18, ";fill-opacity:0.6;") == 0;
    const bool stroke = style.rfind("fill:none;stroke:", 0) == 0 && style.size() > 20 &&
                        style.compare(style.size() - 20, 20, ";stroke-opacity:0.6;") == 0;
    return fill || stroke;
}

// Writes the exterior and each hole as a subpath of its own in one text. The repeated last point
// of a ring is dropped because 'Z' already draws the closing edge.
std::string closed_rings_path(const GeometryView& polygon) {
    host::Path path;
    auto ring = [&](const GeometryView& r) {
        std::vector<Point> pts = r.coords();
        if (pts.size() >= 2 && pts.front() == pts.back()) pts.pop_back();
        if (pts.empty()) return;
        path.append(host::PathCommand('M', {pts[0].x, pts[0].y}));
        for (std::size_t i = 1; i < pts.size(); ++i) path.append(host::PathCommand('L', {pts[i].x, pts[i].y}));
        path.append(host::PathCommand('Z', {}));
    };
    ring(polygon.exterior_ring());
    for (const GeometryView& hole : polygon.interior_rings()) ring(hole);
    return path.to_string();
}

// Leaves the path open. A single point would give a lone 'M', so callers pass two points or more.
std::string line_path(const std::vector<Point>& line) {
    host::Path path;
    for (std::size_t i = 0; i < line.size(); ++i)
        path.append(host::PathCommand(i == 0 ? 'M' : 'L', {line[i].x, line[i].y}));
    return path.to_string();
}

std::string bool_text(bool value) { return value ? "True" : "False"; }

std::string stripes_text(const StripeList& stripes) {
    std::string out = "[";
    for (std::size_t i = 0; i < stripes.size(); ++i) {
        if (i > 0) out += ", ";
        out += "(" + std::to_string(stripes[i].render) + ", '" + stripes[i].color + "', " +
               toolkit::shortest_text(stripes[i].width) + ")";
    }
    return out + "]";
}

}  // namespace

// The palette has to be read from its code before symmetry and the stripes are taken from it.
// Offsets arrive in millimetres and are kept in pixels, the unit of the pattern box.
TartanSvgGroup::TartanSvgGroup(const Settings& settings) {
    rotate = setting_number(settings, "rotate");
    scale = setting_number(settings, "scale");
    min_stripe_width = setting_number(settings, "min_stripe_width");
    stitch_type = setting_text(settings, "stitch_type");
    row_spacing = setting_number(settings, "row_spacing");
    angle_warp = setting_number(settings, "angle_warp");
    angle_weft = setting_number(settings, "angle_weft");
    const double repeats = setting_number(settings, "bean_stitch_repeats");
    // A hand-edited count far beyond any design is kept within what the stroke reads.
    bean_stitch_repeats = std::isfinite(repeats) ? static_cast<long long>(std::clamp(repeats, -1e6, 1e6)) : 0;
    offset_x = setting_number(settings, "offset_x") * PIXELS_PER_MM;
    offset_y = setting_number(settings, "offset_y") * PIXELS_PER_MM;
    // An infinite or NaN rotation would compare unequal to 0 and carry on into the geometry and
    // the fill angles.
    if (!std::isfinite(rotate)) rotate = 0;
    palette.update_from_code(setting_text(settings, "palette"));
    symmetry = palette.symmetry;
    warp = palette.palette_stripes(0);
    weft = palette.palette_stripes(1);
    // A direction whose stripes have no width at this scale and minimum width is emptied and so
    // adds nothing to the drawing.
    if (palette.get_palette_width(scale, min_stripe_width, 0) == 0) warp.clear();
    if (palette.get_palette_width(scale, min_stripe_width, 1) == 0) weft.clear();
    // Comes after the width checks, so a warp emptied there empties the weft as well, whatever the
    // weft's own check found.
    if (palette.equal_warp_weft) weft = warp;
}

std::string TartanSvgGroup::to_string() const {
    return "TartanPattern(" + toolkit::shortest_text(rotate) + ", " + toolkit::shortest_text(scale) + ", (" +
           toolkit::shortest_text(offset_x) + ", " + toolkit::shortest_text(offset_y) + "), " + bool_text(symmetry) +
           ", " + stripes_text(warp) + ", " + stripes_text(weft) + ")";
}

// Turned, the box is a square as wide as the shape's bounding circle: a 30 by 40 rectangle has a
// circle of diameter 50 and gets a 50 by 50 box around its centre.
std::pair<Box, Point> TartanSvgGroup::_get_dimensions(const GeometryView& polygon) const {
    const Box bounds = polygon.bounds();
    const Point center = bounds.center();
    if (rotate != 0) {
        // Turned, the pattern must cover the shape whichever way it lies; offsets do not apply.
        const Geometry circle = polygon.minimum_bounding_circle();
        const double r = circle.is_empty() ? 0.0 : circle.bounds().width() / 2;
        return {Box(center.x - r, center.y - r, center.x + r, center.y + r), center};
    }
    // An offset moves only the left and top edges, where a positive one starts the pattern earlier
    // while the right and bottom still end with the shape. Bounds from 0 to 100 with an offset of
    // 10 give a box from -10 to 100.
    return {Box(bounds.left - offset_x, bounds.top - offset_y, bounds.right, bounds.bottom), center};
}

// Returns one entry per band in the same order, so that the caller can match line and band by
// index. The line is the diagonal of a rectangle around the band, cut to the part inside the band.
std::vector<std::optional<std::vector<Point>>> TartanSvgGroup::_get_routing_lines(
    const std::vector<Geometry>& bands, const GeometryView& /*polygon*/) const {
    std::vector<std::optional<std::vector<Point>>> out;
    auto through = [](const GeometryView& band, const GeometryView& frame) -> std::optional<std::vector<Point>> {
        // The smallest rectangle around a flat band can come out as a line or a point, which has
        // no corners to draw a diagonal between.
        if (frame.is_empty() || frame.type() != geos::GeomType::Polygon) return std::nullopt;
        const std::vector<Point> corners = frame.exterior_ring().coords();
        if (corners.size() < 3 || corners[0] == corners[2]) return std::nullopt;
        std::vector<GeometryView> pieces;
        const Geometry cut = Geometry::line_string({corners[0], corners[2]}).intersection(band);
        collect_lines(cut, pieces);
        if (pieces.empty()) return std::nullopt;
        // A diagonal may leave a bent band and enter it again. Only the start of the first piece
        // and the end of the last are used, so the routing line runs straight across such gaps.
        const Point a = pieces.front().first_coord(), b = pieces.back().last_coord();
        if (a == b) return std::nullopt;
        return std::vector<Point>{a, b};
    };
    for (const Geometry& band : bands) {
        std::optional<std::vector<Point>> line = through(band, band.minimum_rotated_rectangle());
        // A piece that its rectangle's diagonal misses is routed along its box's diagonal.
        if (!line) line = through(band, band.envelope());
        out.push_back(std::move(line));
    }
    return out;
}

// Lets the fill stitch routing choose the order: the lines play the rows of a fill in the polygon,
// and the path found through them is turned back into shapes. Each line must hold at least one
// point, as the first and last give the start and end.
std::vector<TartanSvgGroup::Shape> TartanSvgGroup::_route_shapes(const GeometryView& polygon,
                                                                 const std::vector<Geometry>& bands,
                                                                 const std::vector<std::vector<Point>>& lines,
                                                                 bool weft, bool for_bands) const {
    std::vector<Shape> out;
    if (lines.empty()) return out;
    // The two directions run opposite ways: the warp from the start of the first line to the end
    // of the last, the weft from the end of the last line to the start of the first. Lines too
    // short to be routed still count here.
    const Point start = weft ? lines.back().back() : lines.front().front();
    const Point end = weft ? lines.front().front() : lines.back().back();
    std::vector<std::vector<Point>> segments;
    for (const auto& line : lines)
        if (line.size() >= 2 && polyline_length(line) > MIN_ROUTED_LENGTH) segments.push_back(line);
    FillGraph graph = build_fill_stitch_graph(polygon, segments, start, end);
    if (graph.number_of_edges() == 0) return out;
    graph_make_valid(graph);
    FillGraph travel_graph = build_travel_graph(graph, polygon, 0, false);
    const StitchPath path = find_stitch_path(graph, travel_graph, start, end, false);

    // _path_to_shapes: the segments in path order, with the travel along the outline between
    // them taken the shorter way round.
    const ShapeOutlines outlines(polygon);
    std::vector<Ring> rings;
    for (std::size_t i = 0; i < outlines.size(); ++i) rings.emplace_back(outlines.ring(i));
    struct Travel {
        std::size_t ring;
        double from, to;
    };
    // The travel since the last shape, not yet written. It is turned into a shape only when
    // another segment follows, so travel after the last segment is left out.
    std::optional<Travel> pending;
    // Outline steps before the first segment are ignored, so the result does not begin with a
    // travel line.
    bool started = false;
    for (const PathEdge& step : path) {
        check_stop_flag();
        const Point a = to_point(step[0]), b = to_point(step[1]);
        if (step.key.kind == EdgeKind::Segment) {
            // Segment edges that the routing added to make its path possible are not stripes.
            // Skipping them leaves a pending travel open, and later outline steps extend it.
            if (!step.is_original_segment()) continue;
            if (pending) {
                const Ring& ring = rings[pending->ring];
                // Half the ring decides the way round. On a ring 100 long, from 10 to 80 is 70
                // directly, more than 50, so the 30 across the seam is taken.
                std::vector<Point> way = std::abs(pending->to - pending->from) > ring.length() / 2
                                             ? ring.around(pending->from, pending->to)
                                             : ring.between(pending->from, pending->to);
                if (way.size() >= 2) {
                    Shape travel;
                    travel.is_travel = true;
                    travel.line = std::move(way);
                    out.push_back(std::move(travel));
                }
                pending.reset();
            }
            Shape shape;
            if (for_bands) {
                // The path knows only the ends of the routing lines, so the band is found again as
                // the first one within 0.01 of the entry point. The tolerance absorbs rounding
                // from cutting the diagonal at the band's edge.
                const Geometry at = Geometry::point(a);
                auto band =
                    std::find_if(bands.begin(), bands.end(), [&](const Geometry& g) { return g.distance(at) <= 0.01; });
                if (band == bands.end()) continue;
                shape.is_band = true;
                shape.polygon = band->clone();
                // Entry and exit follow the direction in which the path crosses the band, which
                // may be the reverse of its routing line.
                shape.start = a;
                shape.end = b;
            } else {
                // The edge holds the stripe line with all its points, while the step knows only
                // the two ends. A straight line between those serves when the edge has no usable
                // geometry.
                std::size_t e = graph.find_edge(step[0], step[1], EdgeKey(EdgeKind::Segment));
                std::vector<Point> line;
                if (e != graph::npos) line = graph.edge_at(e).data.geometry;
                if (line.size() < 2) line = {a, b};
                // The stored line may run against the path. This is a copy, so turning it round
                // leaves the graph as it was.
                if (!(line.front() == a) && line.back() == a) std::reverse(line.begin(), line.end());
                shape.line = std::move(line);
            }
            out.push_back(std::move(shape));
            started = true;
        } else if (step.is_outline() && started) {
            if (!pending) {
                const int ring = outlines.which_outline(a);
                // A point on none of the outlines has no distance along a ring, so the step cannot
                // open a travel.
                if (ring < 0) continue;
                const auto r = static_cast<std::size_t>(ring);
                pending = Travel{r, rings[r].project(a), rings[r].project(b)};
            } else {
                // Consecutive outline steps become one travel by moving only its end. The end is
                // measured on the ring where the travel began, because between and around work
                // along a single ring.
                pending->to = rings[pending->ring].project(b);
            }
            // Coming back to the starting place means there is nothing to travel, and the next
            // outline step opens a new one.
            if (pending->from == pending->to) pending.reset();
        }
    }
    return out;
}

// Tries the settings on the node itself by writing the attributes and stitching it, so the path
// must already have its shape, style and fill parameters. On a tie the earlier setting wins.
void TartanSvgGroup::_adapt_legacy_fill_params(host::Node path, Point start) const {
    // As generated, reversed, reversed and flipped, flipped: the one whose first stitch lies
    // nearest the routed entry wins.
    const struct {
        const char* reverse;
        const char* flip;
    } settings[] = {{nullptr, nullptr}, {"True", nullptr}, {"True", "True"}, {nullptr, "True"}};
    std::optional<std::size_t> best;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < std::size(settings); ++i) {
        path.remove_attribute("korvanell:reverse");
        path.remove_attribute("korvanell:flip");
        if (settings[i].reverse) path.set("korvanell:reverse", settings[i].reverse);
        if (settings[i].flip) path.set("korvanell:flip", settings[i].flip);
        FillStitch element(path);
        std::optional<Point> first;
        for (const StitchGroup& group : element.to_stitch_groups(nullptr, nullptr))
            if (!group.stitches.empty()) {
                first = Point(group.stitches.front().x, group.stitches.front().y);
                break;
            }
        // A setting that yields no stitches has no first stitch to measure and cannot win.
        if (!first) continue;
        const double distance = first->distance(start);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    path.remove_attribute("korvanell:reverse");
    path.remove_attribute("korvanell:flip");
    // When none of the settings gave a stitch, both attributes stay removed.
    if (!best) return;
    // The indices refer to the order of the settings table and must change with it: 1 and 2 are
    // reversed, 2 and 3 flipped. With 0 as the best, both are written as "False".
    path.set("korvanell:reverse", bool_text(*best == 1 || *best == 2));
    path.set("korvanell:flip", bool_text(*best == 2 || *best == 3));
}

// Appends a node to the group for each shape and returns the nodes in the same order. The caller
// needs that order to join the first and last of them to other pieces of the colour.
std::vector<host::Node> TartanSvgGroup::_shapes_to_elements(host::Node group, const std::vector<Shape>& shapes,
                                                            const std::string& color, bool weft,
                                                            const std::string& transform) {
    std::vector<host::Node> nodes;
    host::Document& document = group.document();
    for (const Shape& shape : shapes) {
        if (!shape.is_band && shape.line.size() < 2) continue;
        host::Node path = document.create_element("svg:path");
        // The id prefix is what lets is_generated_path recognise the node when the tartan is drawn
        // again or undone.
        path.ensure_id(PATH_ID_PREFIX);
        if (shape.is_band) {
            path.set("d", closed_rings_path(shape.polygon));
            path.set("style", "fill:" + color + ";fill-opacity:0.6;");
            if (!transform.empty()) path.set("transform", transform);
            // Any stitch type other than "tatami_fill" is written as a legacy fill.
            if (stitch_type == "tatami_fill") {
                path.set("korvanell:fill_method", "tatami_fill");
                path.set("korvanell:underpath", "False");
            } else {
                path.set("korvanell:fill_method", "legacy_fill");
            }
            path.set("korvanell:fill_underlay", "False");
            path.set("korvanell:row_spacing_mm", toolkit::shortest_text(row_spacing));
            // The shape has already been turned with the pattern, so the rotation is taken off the
            // stitch angle: a weft angle of 90 with a rotation of 30 is written as 60.
            path.set("korvanell:angle", toolkit::shortest_text((weft ? angle_weft : angle_warp) - rotate));
            // Helper values for polygon_elements, which reads them to place the joining travel and
            // removes them at the end.
            if (shape.start) path.set("korvanell:start", point_text(*shape.start));
            if (shape.end) path.set("korvanell:end", point_text(*shape.end));
        } else {
            path.set("d", line_path(shape.line));
            path.set("style", "fill:none;stroke:" + color + ";stroke-opacity:0.6;");
            if (!transform.empty()) path.set("transform", transform);
            // Travel lines do not get the repeats, and a count of 0 or less writes no attribute at
            // all.
            if (!shape.is_travel && bean_stitch_repeats > 0)
                path.set("korvanell:bean_stitch_repeats", std::to_string(bean_stitch_repeats));
        }
        group.append(path);
        // Has to follow the attributes set above, since the trial stitching reads the finished
        // node.
        if (shape.is_band && stitch_type == "legacy_fill" && shape.start) _adapt_legacy_fill_params(path, *shape.start);
        nodes.push_back(path);
    }
    return nodes;
}

namespace {

// Gives nothing for a missing attribute, a missing comma or a part that is not a number; callers
// then leave the joining travel out. The brackets are cut off without being checked.
std::optional<Point> read_point(const host::Node& node, std::string_view name) {
    auto text = node.get(name);
    if (!text || text->size() < 2) return std::nullopt;
    const std::string inner = text->substr(1, text->size() - 2);
    const auto comma = inner.find(',');
    if (comma == std::string::npos) return std::nullopt;
    auto x = toolkit::parse_number(inner.substr(0, comma));
    std::string rest = inner.substr(comma + 1);
    rest.erase(0, rest.find_first_not_of(' '));
    auto y = toolkit::parse_number(rest);
    if (!x || !y) return std::nullopt;
    return Point(*x, *y);
}

// A path text that cannot be parsed gives no points, which the caller treats as having nothing to
// join to.
std::vector<Point> path_points(const host::Node& node) {
    try {
        return host::Path(node.get("d", "")).end_points();
    } catch (const host::ValueError&) {
        return {};
    }
}

}  // namespace

// Handles the whole warp before the weft, while the colour lists run across both, so pieces of one
// colour from the two directions end up in one joined sequence.
void TartanSvgGroup::polygon_elements(host::Node group, const GeometryView& polygon, const std::string& transform) {
    const auto [box, center] = _get_dimensions(polygon);
    const ColorMap<StripeShapes> directions[2] = {stripes_to_shapes(warp, box, polygon, rotate, center, symmetry, scale,
                                                                    min_stripe_width, false, true),
                                                  stripes_to_shapes(weft, box, polygon, rotate, center, symmetry, scale,
                                                                    min_stripe_width, true, true)};
    const Ring first_ring(polygon.exterior_ring().coords());
    host::Document& document = group.document();
    auto travel_path = [&](Point from, Point to, const std::string& color) {
        // Follows the outer ring without crossing its seam, unlike the shorter way chosen in
        // _route_shapes. Two points that project to the same place give a single point, and a
        // straight line between them is drawn instead.
        std::vector<Point> way = first_ring.between(first_ring.project(from), first_ring.project(to));
        if (way.size() < 2) way = {from, to};
        host::Node path = document.create_element("svg:path");
        path.ensure_id(PATH_ID_PREFIX);
        path.set("d", line_path(way));
        path.set("style", "fill:none;stroke:" + color + ";stroke-opacity:0.6;");
        if (!transform.empty()) path.set("transform", transform);
        group.append(path);
        return path;
    };

    // The nodes here are the ones already in the group. The lists record the sewing order per
    // colour, and joining travel lines are stored among the fills or strokes they connect.
    ColorMap<std::vector<host::Node>> fills, strokes;
    for (int direction = 0; direction < 2; ++direction) {
        const bool is_weft = direction == 1;
        for (const auto& [color, shapes] : directions[direction]) {
            check_stop_flag();
            // Bands along their routing lines.
            // Where a stripe edge falls on the outline's edge, rounding leaves slivers of no
            // width that would become fill paths sewing nothing.
            std::vector<Geometry> pieces;
            for (const Geometry& band : shapes.polygons)
                if (band.area() >= MIN_BAND_AREA) pieces.push_back(band.clone());
            // bands and routing are filled together, so a band without a routing line is left out
            // of both and the entries still match by index.
            std::vector<Geometry> bands;
            std::vector<std::vector<Point>> routing;
            const auto lines = _get_routing_lines(pieces, polygon);
            for (std::size_t i = 0; i < pieces.size(); ++i)
                if (lines[i]) {
                    bands.push_back(std::move(pieces[i]));
                    routing.push_back(*lines[i]);
                }
            std::vector<std::vector<Point>> stripe_lines;
            for (const Geometry& g : shapes.lines)
                for (const GeometryView& part : g.parts()) {
                    std::vector<Point> coords = part.coords();
                    if (coords.size() >= 2) stripe_lines.push_back(std::move(coords));
                }
            const auto new_fills = _shapes_to_elements(group, _route_shapes(polygon, bands, routing, is_weft, true),
                                                       color, is_weft, transform);
            const auto new_strokes =
                _shapes_to_elements(group, _route_shapes(polygon, {}, stripe_lines, is_weft, false), color, is_weft,
                                    transform);

            if (!new_fills.empty()) {
                std::vector<host::Node>& list = fills[color];
                if (!list.empty()) {
                    // The travel runs from the exit of the colour's last fill to the entry of the
                    // first new one. It is added before the new fills so that it is sewn between
                    // them.
                    auto end = read_point(list.back(), "korvanell:end");
                    auto start = read_point(new_fills.front(), "korvanell:start");
                    if (end && start) list.push_back(travel_path(*end, *start, color));
                }
                list.insert(list.end(), new_fills.begin(), new_fills.end());
            }
            if (!new_strokes.empty()) {
                // Strokes continue from the colour's last stroke. The first strokes of a colour
                // start from the exit of its last fill, so fills of this direction must already be
                // in their list.
                std::vector<host::Node>& list = strokes[color];
                const std::vector<Point> first = path_points(new_strokes.front());
                std::optional<Point> from;
                if (!list.empty()) {
                    const std::vector<Point> last = path_points(list.back());
                    if (!last.empty()) from = last.back();
                } else if (const auto* colored = fills.find(color); colored && !colored->empty()) {
                    from = read_point(colored->back(), "korvanell:end");
                }
                if (from && !first.empty()) list.push_back(travel_path(*from, first.front(), color));
                list.insert(list.end(), new_strokes.begin(), new_strokes.end());
            }
        }
    }
    // Must come before the nodes are appended below, because their order in the group is the order
    // of sewing.
    sort_fills_and_strokes(fills, strokes);
    for (auto& [color, list] : fills)
        for (host::Node& path : list) {
            // By now the joins have been made and the helper points are no longer read.
            path.remove_attribute("korvanell:start");
            path.remove_attribute("korvanell:end");
            // The node has been in the group since it was made, so appending it again moves it to
            // the end. Doing so list by list puts fills before strokes.
            group.append(path);
        }
    for (auto& [color, list] : strokes)
        for (host::Node& path : list) group.append(path);
}

// Draws while the outline is still visible in its old place, and hides it and moves it to the end
// of the group only afterwards. An outline whose fill shape is empty still gets its group and is
// hidden.
host::Node TartanSvgGroup::generate(host::Node outline) {
    host::Node parent = outline.parent();
    if (!parent) throw KorvanellException("outline must have a parent");
    host::Document& document = outline.document();
    host::Node group;
    if (starts_with(parent.id(), TARTAN_GROUP_ID_PREFIX)) {
        group = parent;
        // Only the earlier drawing goes; whatever else the user put into the group stays.
        for (host::Node child : group.children())
            if (!(child == outline) && is_generated_path(child)) child.remove();
    } else {
        group = document.create_element("svg:g");
        // Seconds alone do not tell apart two outlines drawn in the same second, so a number is
        // added until the id is free: the base itself, then base-1, base-2 and so on.
        const std::string base = std::string(TARTAN_GROUP_ID_PREFIX) + "-" + std::to_string(std::time(nullptr));
        std::string id = base;
        for (int n = 1; document.get_element_by_id(id); ++n) id = base + "-" + std::to_string(n);
        group.set_id(id);
        // Inserted directly before the outline, which keeps the drawing at the outline's place in
        // the stacking order once the outline moves inside.
        outline.add_previous(group);
    }
    // Taken once for all polygons and written on each path, and read before the outline's style
    // and position are changed.
    const std::string transform = get_correction_transform(outline);
    const Geometry shape = FillStitch(outline).shape();
    if (!shape.is_empty())
        for (const GeometryView& polygon : shape.parts())
            if (polygon.type() == geos::GeomType::Polygon && !polygon.is_empty())
                polygon_elements(group, polygon, transform);
    host::Style style = host::node_style(outline);
    style.set("display", "none");
    host::set_node_style(outline, style);
    group.append(outline);
    return group;
}

// Outside a tartan group only the display changes. The same holds for a group without a parent, as
// there is nowhere to move its children.
void prepare_tartan_fill_element(host::Node node) {
    host::Node group = node.parent();
    if (group && starts_with(group.id(), TARTAN_GROUP_ID_PREFIX)) {
        host::Node above = group.parent();
        if (above) {
            // Leaving the group loses its transform, so it is multiplied in front of each kept
            // child's own.
            const host::Transform outer = group.transform();
            // The node, and anything the user added to the group, keep their place on the canvas.
            for (host::Node child : group.children()) {
                // The node is tested first because an outline may itself look like a generated
                // path. Children skipped here stay in the group and disappear with it.
                if (!(child == node) && is_generated_path(child)) continue;
                child.set_transform(outer * child.transform());
                // Inserting each child directly before the group keeps the children in their
                // former order.
                group.add_previous(child);
            }
            group.remove();
        }
    }
    host::Style style = host::node_style(node);
    style.set("display", "inline");
    host::set_node_style(node, style);
}

}  // namespace korvanell::tartan
