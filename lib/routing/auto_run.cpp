/*
 * Cuts strokes into segments, finds a walk over them and replaces the strokes with the paths of
 * that walk. autorun() drives it: the segments keep a pointer to their stroke,
 * build_autorun_graph() turns their coordinates into nodes and edges, find_path() gives the walk,
 * label_passes() tells top passes from underpaths, and path_to_elements() gathers consecutive
 * steps into new nodes. The stroke pointer travels from segment to edge to new path, so the
 * strokes must outlive the run. New paths are placed first, then get their trims, and the strokes
 * are removed last.
 */
#include "lib/routing/auto_run.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "host/path.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/commands_placement.h"
#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"
#include "lib/utils/string.h"

namespace korvanell {

namespace {

// Lines farther apart than this are neither cut nor compared further.
constexpr double kNearLines = 50.0;
// Pieces of a line this short or shorter are no segment.
constexpr double kShortestSegment = 0.1;

using geos::GeomType;

void add_coords(const GeometryView& g, std::vector<Point>& out) {
    const std::vector<Point> coords = g.coords();
    out.insert(out.end(), coords.begin(), coords.end());
}

// The top path's repeats: an odd number, so that the path still ends where the route
// goes on. A value that is no whole number, or below 1, counts as 1.
long long odd_repeats(const Stroke& stroke) {
    // An even count is lowered, not raised: 4 becomes 3 and 2 becomes 1. The check for values
    // below 1 comes first, so 0 is already 1 when the parity is tested.
    long long repeats = stroke.get_int_param("repeats", 1).value_or(1);
    if (repeats < 1) repeats = 1;
    if (repeats % 2 == 0) --repeats;
    return repeats;
}

}  // namespace

// An empty list gives an empty string, and a single point gives a lone move without a line.
std::string polyline_data(const std::vector<Point>& points) {
    std::string d;
    for (std::size_t i = 0; i < points.size(); ++i) {
        d += i == 0 ? "M " : " L ";
        host::append_path_number(d, points[i].x);
        d += ',';
        host::append_path_number(d, points[i].y);
    }
    return d;
}

double autorun_trim_length() { return 0.75 * PIXELS_PER_MM; }

// ---------------------------------------------------------------- splitting

LineSegments::LineSegments(const std::vector<const Stroke*>& strokes) {
    // The order is fixed: cut points are stored on the collected lines, and cut_lines() reads both
    // to fill the public segments.
    collect_lines(strokes);
    find_cut_points();
    cut_lines();
}

void LineSegments::collect_lines(const std::vector<const Stroke*>& strokes) {
    for (const Stroke* stroke : strokes) {
        const Geometry& lines = stroke->as_multi_line_string();
        if (lines.is_null() || lines.is_empty()) continue;
        for (const GeometryView& part : lines.parts()) {
            check_stop_flag();
            if (part.is_simple()) {
                // The part is a view into the stroke's geometry, so a clone is kept that the line
                // owns itself.
                lines_.push_back({part.clone(), stroke, {}});
                continue;
            }
            // Noding the line with itself splits it at its crossings.
            const Geometry pieces = ensure_multi_line_string(part.unary_union());
            for (const GeometryView& piece : pieces.parts()) lines_.push_back({piece.clone(), stroke, {}});
        }
    }
}

void LineSegments::find_cut_points() {
    if (lines_.size() < 2) return;
    std::vector<Geometry> geometries;
    geometries.reserve(lines_.size());
    // The tree is built on copies in the same order as lines_, so an index it returns is valid for
    // both lists.
    for (const Line& l : lines_) geometries.push_back(l.line.clone());
    // Only lines whose boxes come within reach can be near: the tree finds them without
    // comparing every pair.
    const geos::STRtree tree(geometries);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Box reach = geometries[i].bounds();
        reach =
            Box(reach.left - kNearLines, reach.top - kNearLines, reach.right + kNearLines, reach.bottom + kNearLines);
        for (std::size_t j : tree.query(reach)) {
            // The query also returns the line itself and meets a pair from both sides; keeping j
            // above i handles a pair once, and the cut points are then written to both lines.
            if (j <= i) continue;
            check_stop_flag();
            const GeometryView a = geometries[i], b = geometries[j];
            const double d = a.distance(b);
            // The boxes can be within reach while the lines are not, so the real distance is
            // measured again here.
            if (d > kNearLines) continue;
            // Lines that touch have distance 0 and get their cut points from the intersection
            // below. Lines apart get the nearest point on their own side, so a later jump between
            // them can start and end at a node.
            if (d != 0) {
                const auto [pa, pb] = a.nearest_points(b);
                lines_[i].cut_points.push_back(pa);
                lines_[j].cut_points.push_back(pb);
            }
            const Geometry crossing = a.intersection(b);
            if (crossing.is_empty()) continue;
            std::vector<Point> points;
            switch (crossing.type()) {
                case GeomType::Point:
                // An overlap comes back as a line, and its coordinates become cut points, which
                // separates the shared stretch from the rest on both lines.
                case GeomType::LineString: add_coords(crossing, points); break;
                case GeomType::MultiPoint:
                    for (const GeometryView& p : crossing.parts()) add_coords(p, points);
                    break;
                default: break;
            }
            for (const Point& p : points) {
                lines_[i].cut_points.push_back(p);
                lines_[j].cut_points.push_back(p);
            }
        }
    }
}

void LineSegments::cut_lines() {
    for (Line& l : lines_) {
        // Starting with 0 and the full length means a line without cut points comes out whole.
        // Sorting and removing equal distances lets neighbours in the list be taken as the ends of
        // a piece: length 10 with a cut at 4 gives 0 to 4 and 4 to 10.
        std::vector<double> distances{0.0, l.line.length()};
        for (const Point& p : l.cut_points) distances.push_back(l.line.project(p));
        std::sort(distances.begin(), distances.end());
        distances.erase(std::unique(distances.begin(), distances.end()), distances.end());
        for (std::size_t k = 1; k < distances.size(); ++k) {
            if (distances[k] - distances[k - 1] <= kShortestSegment) continue;
            Geometry piece = l.line.substring(distances[k - 1], distances[k]);
            if (piece.type() != GeomType::LineString || piece.num_coordinates() < 2) continue;
            segments.push_back({std::move(piece), l.element});
        }
    }
}

// ---------------------------------------------------------------- graph and walk

RoutingGraph build_autorun_graph(const std::vector<LineSegments::Segment>& segments, bool preserve_order) {
    // Nodes are keyed by route_node() of the coordinates, so segments that meet at the same key
    // are connected without further work. The edge keeps the stroke, which is how
    // path_to_elements() later tells sewing from jumping.
    RoutingGraph graph = make_routing_graph(preserve_order);
    for (const auto& segment : segments) {
        const std::vector<Point> coords = segment.line.coords();
        for (std::size_t k = 1; k < coords.size(); ++k) {
            check_stop_flag();
            const RouteNode a = route_node(coords[k - 1]), b = route_node(coords[k]);
            add_route_node(graph, a, coords[k - 1]);
            add_route_node(graph, b, coords[k]);
            RouteEdgeData data;
            data.element = segment.element;
            graph.add_edge(a, b, data);
            if (preserve_order) graph.add_edge(b, a, data);
        }
    }
    return graph;
}

// The pair is ordered by min and max, so both directions count as the same edge. For the walk A-B,
// B-C, C-B, B-D the backward pass labels B-D and C-B top, B-C underpath and A-B top.
std::vector<LabeledStep> label_passes(const std::vector<RouteStep>& walk) {
    std::vector<LabeledStep> out(walk.size());
    std::set<std::pair<RouteNode, RouteNode>> seen;
    for (std::size_t k = walk.size(); k-- > 0;) {
        const auto& [from, to] = walk[k];
        const bool first_seen = seen.emplace(std::min(from, to), std::max(from, to)).second;
        out[k] = {from, to, first_seen ? AUTORUN_TOP : AUTORUN_UNDERPATH};
    }
    return out;
}

host::Node create_element(host::Document& document, const std::vector<Point>& points, std::size_t position,
                          std::string_view label, const Stroke& stroke, host::Node parent) {
    const bool top = label == AUTORUN_TOP;
    host::Node path = document.create_element(SVG_PATH_TAG);
    // The position counts from 0 in the id text and from 1 in the visible label, so the first top
    // path has "autorun_0_" in its id text and 1 in its label.
    path.set_id(generate_unique_id(document, std::string(label) + "_" + std::to_string(position) + "_"));
    path.set(INKSCAPE_LABEL, numbered(top ? _("AutoRun %d") : _("AutoRun Underpath %d"), position + 1));
    path.set("d", polyline_data(points));
    path.set("korvanell:path_type", top ? "autorun-top" : "autorun-underpath");

    host::Style style(stroke.node.get("style", ""));
    style.set("fill", "none");
    style.set("stroke-dasharray", top ? "none" : "3 0.5");
    path.set("style", style.to_string());

    if (top) {
        // The source's own parameters win, its path type included.
        for (const auto& [name, value] : stroke.node.attributes())
            if (name.starts_with("korvanell:")) path.set(name, value);
        // Set after the copy loop, so the odd count replaces the value just copied from the
        // source.
        path.set("korvanell:repeats", std::to_string(odd_repeats(stroke)));
    } else {
        // An underpath takes over just the parameters that shape its running stitches. Others,
        // such as repeats, stay off, so the hidden pass is not sewn as often as the top one.
        for (std::string_view name : {"running_stitch_length_mm", "running_stitch_tolerance_mm"})
            if (auto value = stroke.get_param(name)) path.set("korvanell:" + std::string(name), *value);
        if (stroke.get_param("stroke_method") == "manual_stitch") path.set("korvanell:stroke_method", "manual_stitch");
    }

    // The points are in document coordinates; the path is written in its parent's.
    if (parent) {
        const std::string correction = get_correction_transform(parent, true);
        if (!correction.empty()) {
            // The correction is set as a transform and then applied to the path data. An empty
            // correction means the coordinates already fit the parent.
            path.set("transform", correction);
            host::apply_transform_to_path(path);
        }
    }
    return path;
}

AutoRunPaths path_to_elements(host::Document& document, const RoutingGraph& graph, const std::vector<LabeledStep>& walk,
                              bool trim, host::Node group, bool preserve_order) {
    AutoRunPaths out;
    std::vector<Point> points;
    const Stroke* current = nullptr;
    std::string_view current_label = AUTORUN_TOP;
    bool trimmed = false;

    // Reads current_label and points as they stand, so it has to run before either changes for the
    // next path. Elements and parents grow together and share their index.
    auto finish = [&](const Stroke* stroke) {
        const host::Node source_parent = stroke->node.parent();
        const host::Node target = preserve_order || !group ? source_parent : group;
        out.elements.push_back(create_element(document, points, out.elements.size(), current_label, *stroke, target));
        out.parents.push_back(source_parent);
        points.clear();
    };
    // Jumps have no element.
    auto edge_element = [&](const RouteNode& a, const RouteNode& b) -> const Stroke* {
        const RouteEdgeData* data = find_route_edge(graph, a, b);
        return data ? dynamic_cast<const Stroke*>(data->element) : nullptr;
    };

    for (const LabeledStep& step : walk) {
        check_stop_flag();
        const Stroke* element = edge_element(step.from, step.to);
        const bool top = step.label == AUTORUN_TOP;
        // Top passes are split where the stroke changes, since a path carries the parameters of
        // one stroke. Underpaths may run on across strokes.
        if (element && element != current && current && !points.empty() && top) finish(current);

        if (element) {
            // Kept because current moves on before the label is compared: when a top pass on
            // stroke A is followed by an underpath on stroke B, the finished path must still take
            // A.
            const Stroke* previous = current ? current : element;
            current = element;
            if (trimmed) {
                // After a trim the thread starts afresh at the next top pass.
                if (!top) continue;
                trimmed = false;
            }
            if (step.label != current_label) {
                // A finished path takes the stroke of its own steps.
                if (!points.empty()) finish(previous);
                current_label = step.label;
            }
            // A new path begins at the step's start node; later steps add their end alone, because
            // the walk continues from there.
            if (points.empty()) points.push_back(graph.node_data(step.from).point);
            points.push_back(graph.node_data(step.to).point);
        } else if (!points.empty()) {
            // Taken before finish() appends, so it is the index of the path that ends at this
            // jump, which is the one that receives the trim. Jumps that follow while no points are
            // gathered do nothing.
            const std::size_t position = out.elements.size();
            finish(current);
            const Point a = graph.node_data(step.from).point, b = graph.node_data(step.to).point;
            if (trim && std::hypot(a.x - b.x, a.y - b.y) > autorun_trim_length()) {
                out.trims.push_back(position);
                trimmed = true;
            }
        }
    }
    // The last path has no following step to close it.
    if (!points.empty() && current) finish(current);
    return out;
}

bool autorun(const std::vector<const Stroke*>& elements, bool preserve_order, bool break_up,
             std::optional<Point> starting_point, std::optional<Point> ending_point, bool trim, host::Node group) {
    if (elements.empty()) return false;
    host::Document& document = elements.front()->node.document();

    std::vector<LineSegments::Segment> segments;
    if (break_up) {
        segments = std::move(LineSegments(elements).segments);
    } else {
        for (const Stroke* stroke : elements) {
            const Geometry& lines = stroke->as_multi_line_string();
            if (lines.is_null() || lines.is_empty()) continue;
            for (const GeometryView& part : lines.parts()) segments.push_back({part.clone(), stroke});
        }
    }

    RoutingGraph graph = build_autorun_graph(segments, preserve_order);
    if (graph.number_of_edges() == 0) return false;

    const std::vector<const EmbroideryElement*> routed(elements.begin(), elements.end());
    add_jumps(graph, routed, preserve_order);
    const auto ends = get_starting_and_ending_nodes(graph, routed, preserve_order, starting_point, ending_point);
    // Up to here the new paths do not exist yet, so a walk without usable ends returns before
    // strokes are replaced.
    if (!ends) return false;
    const std::vector<RouteStep> walk = find_path(graph, ends->first, ends->second);
    AutoRunPaths paths = path_to_elements(document, graph, label_passes(walk), trim, group, preserve_order);

    if (preserve_order || !group) {
        preserve_original_groups(paths.elements, paths.parents, false);
    } else {
        add_elements_to_group(paths.elements, group);
    }
    // The trim positions index paths.elements, which by now have been handed to their group or
    // parents. The source strokes go after this step.
    if (trim)
        for (std::size_t position : paths.trims) add_commands_to_stroke(paths.elements[position], {"trim"});
    remove_original_elements(routed);
    return true;
}

}  // namespace korvanell
