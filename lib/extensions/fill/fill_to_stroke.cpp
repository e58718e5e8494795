/*
 * Turns each selected fill into strokes along its middle and lets selected strokes cut the fills
 * first. A run sorts the selection into fills and cut lines, then takes the fills one at a time:
 * split, resample the outline, keep the inner Voronoi edges, join forked ends, prune short
 * branches, simplify, write paths. The geometry steps are static and pass lines by value, while
 * the run itself shares the threshold in px, the cut line nodes with their owner indices, and the
 * list of fills that stayed. That list must be complete before cut lines are deleted, because it
 * decides which of them survive.
 */
#include "lib/extensions/fill/fill_to_stroke.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "host/path.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/stitches/running_stitch.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

using PointKey = std::pair<double, double>;
// Gives points an ordering so that they can be map keys. Matching is exact, without tolerance, so
// two lines count as meeting only when they carry the very same coordinates there.
PointKey key(Point p) { return {p.x, p.y}; }

// Continuous lines of the geometry's line work, in the engine's order.
std::vector<Geometry> merged_lines(std::vector<Geometry> lines) {
    // Line merging joins lines where exactly two ends meet and stops at points where three or more
    // do, so every fork remains a place where separate lines end. The code below relies on that to
    // find branches.
    if (lines.empty()) return {};
    const Geometry merged = Geometry::multi_line_string(std::move(lines)).line_merge();
    std::vector<Geometry> out;
    collect_lines(merged, out);
    return out;
}

// Building a multi line string takes over the geometries handed to it, so callers that still need
// their lines pass copies.
std::vector<Geometry> clones(const std::vector<Geometry>& lines) {
    std::vector<Geometry> out;
    out.reserve(lines.size());
    for (const Geometry& line : lines) out.push_back(line.clone());
    return out;
}

// A fill paint that is not a plain colour, such as a gradient, has no single colour to give the
// stroke; the raw style text is used then, with black when the style names no fill.
std::string fill_color_text(const FillStitch& fill) {
    if (const auto paint = fill.fill_color(); paint && paint->is_color()) return paint->color->to_string();
    return fill.get_style("fill", "black");
}

// Writes one M command and then an L for each further point. A closed line is closed by its
// repeated last point, not by a Z command.
std::string line_path_data(const GeometryView& line) {
    host::Path path;
    bool first = true;
    for (const Point& p : line.coords()) {
        path.append(host::PathCommand(first ? 'M' : 'L', {p.x, p.y}));
        first = false;
    }
    return path.to_string();
}

}  // namespace

FillToStroke::FillToStroke() {
    // Entered in mm, while the skeleton methods work in px; effect() converts it once into
    // threshold_.
    arg_parser.add_option("threshold_mm", host::OptionType::Float, 10.0,
                          {.label = "Dead end threshold (mm)",
                           .description =
                               "Dead ends shorter than this are pruned, and forked ends up to this length are joined",
                           .min = 0,
                           .max = 100,
                           .precision = 2});
    arg_parser.add_option("keep_original", host::OptionType::Bool, false,
                          {.label = "Keep original", .description = "Keep the fills and the cut lines"});
    arg_parser.add_option("line_width_mm", host::OptionType::Float, 1.0,
                          {.label = "Line width (mm)", .min = 0, .max = 100, .precision = 2});
    arg_parser.add_option("close_gaps", host::OptionType::Bool, false,
                          {.label = "Close gaps",
                           .description =
                               "Extend the centre lines that end at a cut line onto the neighbouring centre line"});
    arg_parser.add_option("options", host::OptionType::String, std::string());
    arg_parser.add_option("info", host::OptionType::String, std::string());
}

void FillToStroke::effect() {
    const std::string no_fill = _("Please select one or more fill objects to render the centerline.");
    if (document->selection().empty() || !get_elements()) {
        host::errormsg(no_fill);
        return;
    }
    // These pointers refer to objects owned by `elements`, so that list must stay as it is until
    // the last fill has been converted.
    std::vector<const FillStitch*> fills;
    std::vector<Geometry> cut_lines;
    for (const auto& element : elements) {
        if (element->name() == FillStitch::NAME) {
            fills.push_back(static_cast<const FillStitch*>(element.get()));
        } else if (element->name() == Stroke::NAME) {
            const auto& stroke = static_cast<const Stroke&>(*element);
            collect_lines(stroke.as_multi_line_string(), cut_lines);
            // The new slots get the index that this stroke's node is about to take, so the resize
            // has to come before the push_back. With a first stroke of two lines and a second of
            // one, the owners become 0, 0, 1.
            cut_line_owner_.resize(cut_lines.size(), cut_line_nodes_.size());
            cut_line_nodes_.push_back(stroke.node);
        }
    }
    if (fills.empty()) {
        host::errormsg(no_fill);
        return;
    }
    threshold_ = options.get_float("threshold_mm") * PIXELS_PER_MM;
    // A fill that gives no centre line does not hold back the others: each one converts on
    // its own, and those that stay are named together at the end.
    for (const FillStitch* fill : fills) _convert_to_centerline(*fill, cut_lines);
    // Runs after all conversions, since only then is it known which fills stayed and still need
    // the lines that cut them.
    if (!options.get_bool("keep_original")) _remove_cutlines(cut_lines);
    if (const std::string message = kept_fills_message(); !message.empty()) host::errormsg(message);
}

// False has two causes: a node without a parent, which is passed over without a message, and a
// fill without centre lines, which is recorded in kept_fills_. In both cases the document is left
// as it was.
bool FillToStroke::_convert_to_centerline(const FillStitch& fill, const std::vector<Geometry>& cut_lines) {
    host::Node node = fill.node;
    host::Node parent = node.parent();
    if (!parent) return false;
    const bool keep_original = options.get_bool("keep_original");

    // The uncut shape is held beside the cut one because a fill that stays is later tested against
    // the cut lines with its whole area.
    const Geometry original = fill.shape();
    const Geometry shape = _apply_cut_lines(original, cut_lines);
    std::vector<Geometry> lines = _get_lines(shape, threshold_);
    if (lines.empty()) {
        const std::string id = node.id().value_or("");
        const std::optional<std::string> label = node.label();
        // Without pruning there would be lines: the threshold took them all.
        const bool pruned = threshold_ > 0 && !_get_lines(shape, 0).empty();
        kept_fills_.push_back({label && !label->empty() ? *label + " (" + id + ")" : id, pruned, original.clone()});
        return false;
    }
    // Has to wait until pruning is done: the ends are moved onto other centre lines, and those
    // must be the ones that will be written.
    if (options.get_bool("close_gaps")) _close_gaps(lines, cut_lines);

    host::Node group = document->create_element("svg:g");
    group.set_label(node.label().value_or(node.id().value_or("")) + " " + _("center line"));
    group.set_id(uniqueId("centerline_group_"));
    // The group goes in behind the fill, so the index of the fill read further down is not shifted
    // by it.
    node.add_next(group);

    // A single line needs no group. The empty node handed on instead tells _insert_elements to put
    // the path straight into the parent.
    if (lines.size() <= 1) {
        group.remove();
        group = host::Node();
    }
    // Read before the fill is removed, as a detached node no longer has a place among its
    // siblings.
    const std::size_t fill_index = node.index();
    // The lines stand where the fill stood: what undoes its parents is read while it still has them.
    const std::string correction = get_correction_transform(node);
    if (!keep_original) node.remove();
    _insert_elements(lines, fill, group, parent, fill_index, !keep_original, correction);
    return true;
}

// Sorts the names into two lists by cause and makes at most one sentence from each, joined by a
// line break. Singular and plural are whole separate texts, so that each can be translated as a
// sentence.
std::string FillToStroke::kept_fills_message() const {
    std::string pruned_names, shapeless_names;
    std::size_t pruned_count = 0, shapeless_count = 0;
    for (const KeptFill& kept : kept_fills_) {
        std::string& names = kept.pruned ? pruned_names : shapeless_names;
        if (!names.empty()) names += ", ";
        names += kept.name;
        ++(kept.pruned ? pruned_count : shapeless_count);
    }
    std::vector<std::string> sentences;
    if (pruned_count > 0) {
        std::string text =
            pruned_count == 1
                ? _("%(name)s: the dead end threshold of %(threshold)s mm is longer than every centre line of the "
                    "shape, so the fill stays as it is; please choose a smaller threshold.")
                : _("%(name)s: the dead end threshold of %(threshold)s mm is longer than every centre line of these "
                    "shapes, so these fills stay as they are; please choose a smaller threshold.");
        // The threshold is filled in before the names, so a label that happens to contain the
        // threshold placeholder is shown unchanged. The number is the option in mm, as the user
        // typed it, not the px value.
        text = toolkit::replace_all(text, "%(threshold)s", host::bound_text(options.get_float("threshold_mm")));
        sentences.push_back(toolkit::replace_all(text, "%(name)s", pruned_names));
    }
    if (shapeless_count > 0) {
        const std::string text =
            shapeless_count == 1
                ? _("%(name)s: no centre line can be found in the shape, so the fill stays as it is.")
                : _("%(name)s: no centre line can be found in these shapes, so these fills stay as they are.");
        sentences.push_back(toolkit::replace_all(text, "%(name)s", shapeless_names));
    }
    std::string message;
    for (const std::string& sentence : sentences) message += (message.empty() ? "" : "\n") + sentence;
    return message;
}

// The pieces left by one cut are the input of the next, so cuts add up: a bar crossed by two
// separate lines goes from one polygon to two and then to three. With no cut lines the polygons
// pass through unchanged.
Geometry FillToStroke::_apply_cut_lines(const GeometryView& shape, const std::vector<Geometry>& cut_lines) {
    std::vector<Geometry> polygons;
    append_polygons(shape, polygons);
    for (const Geometry& cut_line : cut_lines) {
        std::vector<Geometry> pieces;
        for (const Geometry& polygon : polygons) {
            try {
                append_polygons(geos::split(polygon, cut_line), pieces);
            } catch (const geos::GeosError&) {
                // A cut the engine cannot make leaves the piece whole.
                pieces.push_back(polygon.clone());
            }
        }
        polygons = std::move(pieces);
    }
    return Geometry::multi_polygon(std::move(polygons));
}

std::vector<Geometry> FillToStroke::_get_lines(const GeometryView& multipolygon, double threshold) {
    std::vector<Geometry> lines;
    for (const GeometryView polygon : multipolygon.parts()) {
        // Slivers below half a square px, such as cuts close to an edge can leave, are skipped
        // before the costly Voronoi step.
        if (polygon.type() != geos::GeomType::Polygon || polygon.area() < 0.5) continue;
        for (Geometry& line : _get_centerline(polygon, threshold)) lines.push_back(std::move(line));
    }
    return lines;
}

// The Voronoi diagram is built from outline vertices, so a long straight side with just two of
// them would give a poor middle line. Evenly spaced points on both sides make the edges between
// them run along the middle. A hole with fewer than three resampled points is left out, and the
// skeleton then runs as if the shape were solid there.
std::optional<Geometry> FillToStroke::_get_high_res_polygon(const GeometryView& polygon) {
    const auto resample = [](const GeometryView& ring) { return even_running_stitch(ring.coords(), {1.0}, 0.1); };
    std::vector<Point> shell = resample(polygon.exterior_ring());
    if (shell.size() < 3) return std::nullopt;
    std::vector<std::vector<Point>> holes;
    for (const GeometryView hole : polygon.interior_rings()) {
        std::vector<Point> points = resample(hole);
        if (points.size() >= 3) holes.push_back(std::move(points));
    }
    try {
        return Geometry::polygon(shell, holes);
    } catch (const geos::GeosError&) {
        return std::nullopt;  // too few distinct points for a ring
    }
}

std::vector<Geometry> FillToStroke::_get_voronoi_centerline(const GeometryView& polygon) {
    const Geometry edges = polygon.voronoi_edges();
    // The prepared form borrows the polygon, which must outlive it, and makes the many cover tests
    // below cheaper. Edges between neighbouring outline points cross the outline and fail the
    // test; those along the middle pass.
    const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(polygon);
    std::vector<Geometry> inside;
    for (const GeometryView edge : edges.parts())
        if (prepared.covers(edge)) inside.push_back(edge.clone());
    return merged_lines(std::move(inside));
}

// In a Y of three lines the fork counts 3 and each tip 1, so all three lines are dead ends. A lone
// open line is one as well, which is how a threshold can take the whole skeleton of a small shape.
std::vector<std::size_t> FillToStroke::_get_dead_end_lines(const std::vector<Geometry>& lines) {
    // How many line ends lie at each point; a closed line counts its one point once.
    std::map<PointKey, std::size_t> ends;
    std::vector<std::pair<Point, Point>> end_points;
    end_points.reserve(lines.size());
    for (const Geometry& line : lines) {
        const Point start = line.first_coord(), end = line.last_coord();
        end_points.emplace_back(start, end);
        ++ends[key(start)];
        if (end != start) ++ends[key(end)];
    }
    std::vector<std::size_t> dead_ends;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [start, end] = end_points[i];
        // A closed line has no free end, although its one point may have a count of 1, so it must
        // be skipped before the counts are looked at.
        if (start == end) continue;
        if (ends[key(start)] == 1 || ends[key(end)] == 1) dead_ends.push_back(i);
    }
    return dead_ends;
}

std::optional<Geometry> FillToStroke::_join_end(const geos::PreparedGeometry& polygon, Point a, Point b, Point shared) {
    if (a == b) return std::nullopt;
    // If the straight way between the tips leaves the polygon, the branches run into separate arms
    // of the shape, not into two corners of one end, and both are kept.
    if (!polygon.covers(Geometry::line_string({a, b}))) return std::nullopt;
    // For tips (0,0) and (4,0) forking from (2,3), the new line runs from (2,0) to (2,3). When the
    // midpoint falls on the fork itself the line would have no length, so nothing is joined.
    const Point middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
    if (middle == shared) return std::nullopt;
    return Geometry::line_string({middle, shared});
}

// A blunt end makes the skeleton fork towards its two corners. Joining the fork must come before
// pruning, which would otherwise drop both branches and end the centre line at the fork, short of
// the shape's end. The new line is then merged with the trunk, as just two ends are left at the
// fork.
std::vector<Geometry> FillToStroke::_repair_splitted_ends(const GeometryView& polygon, std::vector<Geometry> lines,
                                                          double threshold) {
    std::vector<std::size_t> short_ends;
    for (std::size_t i : _get_dead_end_lines(lines))
        if (lines[i].length() <= threshold) short_ends.push_back(i);

    // Position (in short_ends) of every short dead end through each of its vertices, so that
    // the partners of a dead end are looked up, not searched for among all the others.
    std::map<PointKey, std::vector<std::size_t>> through;
    std::vector<std::vector<Point>> coords(short_ends.size());
    for (std::size_t pos = 0; pos < short_ends.size(); ++pos) {
        coords[pos] = lines[short_ends[pos]].coords();
        for (const Point& p : coords[pos]) {
            auto& list = through[key(p)];
            // Positions are added in rising order, so comparing with the last entry is enough to
            // keep a line that visits a vertex twice from being listed twice.
            if (list.empty() || list.back() != pos) list.push_back(pos);
        }
    }

    const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(polygon);
    std::vector<bool> removed(short_ends.size(), false);
    std::vector<Geometry> added;
    for (std::size_t pa = 0; pa < short_ends.size(); ++pa) {
        if (removed[pa]) continue;
        const Point a_start = coords[pa].front(), a_end = coords[pa].back();
        std::vector<std::size_t> partners;
        for (const Point& p : {a_start, a_end}) {
            auto it = through.find(key(p));
            if (it == through.end()) continue;
            for (std::size_t pb : it->second)
                if (pb > pa) partners.push_back(pb);
        }
        // A partner that touches both ends of this branch was found twice. Sorting also fixes the
        // order in which partners are tried: lowest position first.
        std::sort(partners.begin(), partners.end());
        partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
        for (std::size_t pb : partners) {
            if (removed[pb]) continue;
            const auto is_vertex_of_b = [&](Point p) {
                const auto it = through.find(key(p));
                return it != through.end() && std::find(it->second.begin(), it->second.end(), pb) != it->second.end();
            };
            std::vector<Point> shared;
            if (is_vertex_of_b(a_start)) shared.push_back(a_start);
            if (is_vertex_of_b(a_end)) shared.push_back(a_end);
            if (shared.empty()) continue;
            const auto is_shared = [&](Point p) { return std::find(shared.begin(), shared.end(), p) != shared.end(); };
            // The tip of each branch is the end away from the shared point; the line between the
            // two tips is what gets tested and halved.
            const Point a = is_shared(a_start) ? a_end : a_start;
            const Point b = is_shared(coords[pb].front()) ? coords[pb].back() : coords[pb].front();
            std::optional<Geometry> joined = _join_end(prepared, a, b, shared.front());
            if (!joined) continue;
            added.push_back(std::move(*joined));
            // Each branch is joined at most once. Of three short branches 0, 1 and 2 at one point,
            // where 0 joins 1, branch 2 finds no partner left and goes on to the pruning step as
            // it is.
            removed[pa] = removed[pb] = true;
            break;
        }
    }

    // Lines are dropped only after the pairing is finished, because short_ends holds indices into
    // `lines` that moving or erasing would spoil.
    std::vector<bool> drop(lines.size(), false);
    for (std::size_t pos = 0; pos < short_ends.size(); ++pos)
        if (removed[pos]) drop[short_ends[pos]] = true;
    std::vector<Geometry> kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!drop[i]) kept.push_back(std::move(lines[i]));
    for (Geometry& line : added) kept.push_back(std::move(line));
    return merged_lines(std::move(kept));
}

// Dead ends are determined once, for the lines as they come in: a line that becomes a dead end
// through this pruning is not examined again. Merging afterwards joins the two lines left at a
// former fork into one.
std::vector<Geometry> FillToStroke::_filter_short_dead_ends(std::vector<Geometry> lines, double threshold) {
    std::vector<bool> drop(lines.size(), false);
    for (std::size_t i : _get_dead_end_lines(lines))
        if (lines[i].length() < threshold) drop[i] = true;
    std::vector<Geometry> kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!drop[i]) kept.push_back(std::move(lines[i]));
    return merged_lines(std::move(kept));
}

std::vector<Geometry> FillToStroke::_get_centerline(const GeometryView& polygon, double threshold) {
    try {
        const std::optional<Geometry> dense = _get_high_res_polygon(polygon);
        if (!dense) return {};
        std::vector<Geometry> lines = _get_voronoi_centerline(*dense);
        if (lines.empty()) return {};
        // Both this step and the Voronoi step use the resampled polygon, so the cover tests are
        // made against the same outline that produced the edges.
        lines = _repair_splitted_ends(*dense, std::move(lines), threshold);
        lines = _filter_short_dead_ends(std::move(lines), threshold);
        if (lines.empty()) return {};
        // Steps of about 1 px leave far more vertices than the line needs. Simplifying comes last
        // because the steps before it match line ends by exact coordinates.
        const Geometry simple = Geometry::multi_line_string(std::move(lines)).simplify(0.1, true);
        std::vector<Geometry> out;
        collect_lines(simple, out);
        return out;
    } catch (const geos::GeosError&) {
        // An outline the engine cannot take apart gives no centre line.
        return {};
    }
}

Point FillToStroke::_extend_line(Point p1, Point p2, double distance) {
    const double dx = p1.x - p2.x, dy = p1.y - p2.y;
    const double length = std::hypot(dx, dy);
    // Equal points give no direction and would divide by zero. Otherwise p1 (10,0), p2 (7,0) and
    // distance 5 give (15,0).
    if (length == 0) return p1;
    return {p1.x + dx / length * distance, p1.y + dy / length * distance};
}

void FillToStroke::_close_gaps(std::vector<Geometry>& lines, const std::vector<Geometry>& cut_lines) {
    // Without a second line there is nothing to extend onto, and without cuts no end qualifies.
    if (cut_lines.empty() || lines.size() < 2) return;
    const Geometry cuts = Geometry::multi_line_string(clones(cut_lines));
    // Lines are changed in place, so a later line is drawn to the already extended form of the
    // earlier ones.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<Point> points = lines[i].coords();
        if (points.size() < 2) continue;
        std::vector<Geometry> other_lines;
        for (std::size_t j = 0; j < lines.size(); ++j)
            if (j != i) other_lines.push_back(lines[j].clone());
        const Geometry others = Geometry::multi_line_string(std::move(other_lines));
        const auto move_end = [&](Point& end, Point inner) {
            const Geometry end_point = Geometry::point(end);
            if (!cuts.distance_within(end_point, 1)) return;
            // Looking for the nearest point from a spot further along the line's own direction,
            // not from its end, favours a meeting point ahead of the line over one to its side.
            // The first of the nearest points is the one on the other lines.
            const Point beyond = _extend_line(end, inner, end_point.distance(others));
            end = others.nearest_points(Geometry::point(beyond))[0];
        };
        move_end(points.front(), points[1]);
        // In a line of two points the inner point is the front one, which may just have moved; the
        // direction is then taken from its new place.
        move_end(points.back(), points[points.size() - 2]);
        lines[i] = Geometry::line_string(points);
    }
}

void FillToStroke::_insert_elements(const std::vector<Geometry>& lines, const FillStitch& fill, host::Node group,
                                    host::Node parent, std::size_t fill_index, bool fill_removed,
                                    const std::string& correction) {
    if (lines.empty()) return;
    const host::Node node = fill.node;
    std::string width;
    toolkit::append_shortest_text(width, options.get_float("line_width_mm") * PIXELS_PER_MM);
    const std::string style = "fill:none;stroke:" + fill_color_text(fill) + ";stroke-width:" + width;
    const std::optional<std::string> id = node.id();
    const std::optional<std::string> label = node.label();
    // A single path that stands in for the removed fill takes over its id and label, so references
    // by id still resolve. If the fill is still there, or there are several paths, the id has to
    // be a new one to stay unique.
    const bool replaces_fill = lines.size() == 1 && fill_removed;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        host::Node path = document->create_element("svg:path");
        path.set("d", line_path_data(lines[i]));
        path.set("style", style);
        // Holds for both places a path can go, since the group is a sibling of the fill and has
        // the same parents above it.
        if (!correction.empty()) path.set("transform", correction);
        if (replaces_fill) {
            if (id) path.set_id(*id);
            if (label) path.set_label(*label);
        } else {
            path.set_id(uniqueId(id.value_or("path") + "_"));
            if (label) path.set_label(*label + "_" + std::to_string(i));
        }
        if (group) {
            group.append(path);
        } else {
            // With the fill gone, its old index is the gap it left; with the fill kept, the path
            // goes right behind it. For a fill at index 3 that is 3 or 4.
            parent.insert(fill_removed ? fill_index : fill_index + 1, path);
        }
    }
}

void FillToStroke::_remove_cutlines(const std::vector<Geometry>& cut_lines) {
    // A fill that stays keeps the lines that cut it, so that a run with a smaller threshold
    // cuts it as this one would have.
    std::vector<bool> keep(cut_line_nodes_.size(), false);
    // One stroke can own several lines, and a single one that meets a kept fill is enough to keep
    // the whole node.
    for (std::size_t i = 0; i < cut_lines.size() && i < cut_line_owner_.size(); ++i)
        for (const KeptFill& kept : kept_fills_)
            if (!keep[cut_line_owner_[i]] && kept.shape.intersects(cut_lines[i])) keep[cut_line_owner_[i]] = true;
    // A node that is no longer part of a tree needs no removal and is skipped.
    for (std::size_t i = 0; i < cut_line_nodes_.size(); ++i)
        if (!keep[i] && cut_line_nodes_[i].is_attached()) cut_line_nodes_[i].remove();
}

}  // namespace korvanell
