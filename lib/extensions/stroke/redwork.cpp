/*
 * Lays out the selected strokes as redwork and writes the result as new groups of paths. `effect`
 * collects the strokes, sorts them into colour groups, and takes each group through the same
 * chain: lines, graph, circuits, paths, document nodes. The place for the new groups is taken from
 * the selection, after a start command has been removed from it. The original strokes supply
 * geometry, style and position throughout, so they are deleted only at the very end.
 */
#include "lib/extensions/stroke/redwork.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/path.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/routing/auto_run.h"
#include "lib/routing/redwork.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// The strokes are borrowed from the extension's `elements`, so a group is valid only while that
// list is unchanged.
struct ColorGroup {
    std::string color;
    std::vector<const Stroke*> strokes;
};

// A plain colour is written out from its parsed value. Other paint, such as a gradient, is
// identified by its raw style text, which is empty when the style has no stroke.
std::string color_text(const Stroke& stroke) {
    if (const auto paint = stroke.stroke_color(); paint && paint->is_color()) return paint->color->to_string();
    return stroke.get_style("stroke", "");
}

// Groups come in the order in which their colour first appears. Strokes of red, blue, red give red
// with two strokes and blue with one when split; unsplit, they give one group of three that
// carries the first stroke's colour, red. No group is ever empty, which lets `effect` take the
// front stroke of each.
std::vector<ColorGroup> color_groups(const std::vector<const Stroke*>& strokes, bool split_colors) {
    std::vector<ColorGroup> out;
    for (const Stroke* stroke : strokes) {
        const std::string color = color_text(*stroke);
        if (!split_colors) {
            if (out.empty()) out.push_back({color, {}});
            out.front().strokes.push_back(stroke);
            continue;
        }
        auto it = std::find_if(out.begin(), out.end(), [&](const ColorGroup& g) { return g.color == color; });
        if (it == out.end()) {
            out.push_back({color, {}});
            // `push_back` may move the vector's storage, so the iterator is taken afresh.
            it = out.end() - 1;
        }
        it->strokes.push_back(stroke);
    }
    return out;
}

}  // namespace

Redwork::Redwork() {
    arg_parser.add_option("combine", host::OptionType::Bool, false,
                          {.label = "Combine", .description = "Joins consecutive passes into longer paths."});
    arg_parser.add_option("merge_distance", host::OptionType::Float, 0.5,
                          {.label = "Merge distance (mm)",
                           .description = "Lines closer than this that do not touch get a connecting line.",
                           .min = 0,
                           .max = 100,
                           .precision = 2});
    arg_parser.add_option("minimum_path_length", host::OptionType::Float, 0.5,
                          {.label = "Minimum path length (mm)",
                           .description = "Lines shorter than this are left out.",
                           .min = 0,
                           .max = 100,
                           .precision = 2});
    arg_parser.add_option("redwork_running_stitch_length_mm", host::OptionType::Float, 2.5,
                          {.label = "Running stitch length (mm)", .min = 0.1, .max = 100, .precision = 2});
    arg_parser.add_option("redwork_bean_stitch_repeats", host::OptionType::String, std::string("0"),
                          {.label = "Bean stitch repeats",
                           .description = "Written on the top passes; several numbers separated by blanks make "
                                          "a pattern."});
    arg_parser.add_option("redwork_split_colors", host::OptionType::Bool, false,
                          {.label = "Split colors", .description = "One redwork group per stroke color."});
    arg_parser.add_option("keep_originals", host::OptionType::Bool, false,
                          {.label = "Keep originals", .description = "Leaves the selected strokes in the document."});
    // The tab of the command's dialog; it changes nothing.
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

void Redwork::effect() {
    const std::string select_strokes = _("Please select one or more strokes.");
    std::vector<host::Node> selection = document->selection();
    if (selection.empty()) {
        host::errormsg(select_strokes);
        return;
    }
    if (!get_elements()) {
        host::errormsg(select_strokes);
        return;
    }
    std::vector<const Stroke*> strokes;
    for (const auto& element : elements)
        if (const auto* stroke = dynamic_cast<const Stroke*>(element.get())) strokes.push_back(stroke);
    if (strokes.empty()) {
        host::errormsg(select_strokes);
        return;
    }

    const std::vector<ColorGroup> groups = color_groups(strokes, options.get_bool("redwork_split_colors"));
    const double merge_distance = options.get_float("merge_distance") * PIXELS_PER_MM;
    const double minimum_length = options.get_float("minimum_path_length") * PIXELS_PER_MM;
    const std::string stitch_length = toolkit::shortest_text(options.get_float("redwork_running_stitch_length_mm"));
    const std::string bean_repeats = options.get_str("redwork_bean_stitch_repeats");
    const bool combine = options.get_bool("combine");
    // The comparison is on the text, so only exactly "0" counts as no bean stitching; a pattern
    // such as "0 1" turns this off even when combining is on.
    const bool combine_all = combine && bean_repeats == "0";

    // The route begins at an auto-route command; its symbol has served and goes.
    std::optional<Point> starting_point;
    // All elements are searched for a start command before any is searched for an end command, so
    // a start wins wherever it sits. The search ends at the first hit, and just that one symbol is
    // removed.
    for (std::string_view name : {"autoroute_start", "autoroute_end"}) {
        for (const auto& element : elements) {
            const auto command = element->get_command(name);
            if (!command) continue;
            starting_point = command->target_point;
            host::Node group = command->connector.parent();
            // The symbol's group may itself be selected. It has to leave the selection before it
            // is removed, or it could be chosen below as `last`, whose parent and index place the
            // new groups.
            std::erase(selection, group);
            if (group) group.remove();
            break;
        }
        if (starting_point) break;
    }
    document->set_selection(selection);

    const std::vector<host::Node> ordered = document->selection_in_document_order();
    // When the command's group was the whole selection, nothing is left to order, and the last
    // stroke's node serves as the anchor instead.
    const host::Node last = ordered.empty() ? strokes.back()->node : ordered.back();
    host::Node parent = last.parent();
    const std::string transform = get_correction_transform(last, false);

    for (const ColorGroup& color : groups) {
        std::vector<Geometry> subpaths;
        for (const Stroke* stroke : color.strokes) {
            const Geometry& lines = stroke->as_multi_line_string();
            if (lines.is_null() || lines.is_empty()) continue;
            // The parts are views into the stroke's geometry; cloning gives the list geometries of
            // its own.
            for (const GeometryView& part : lines.parts()) subpaths.push_back(part.clone());
        }
        std::vector<Geometry> lines = redwork_lines(subpaths, merge_distance);
        // The start is moved before the graph is built, because graph and circuits are both
        // derived from these lines. The same point is used for every colour group.
        if (starting_point) move_redwork_start(lines, *starting_point);
        const RedworkGraph graph = build_redwork_graph(lines);

        host::Node redwork_group = document->create_element(SVG_GROUP_TAG);
        // `last` stays where it is, so each colour is inserted directly after it and pushes
        // earlier ones back: red then blue ends as `last`, blue, red in the document.
        parent.insert(last.index() + 1, redwork_group);
        redwork_group.set_label(_("Redwork Group - ") + color.color);

        const auto circuits = redwork_circuits(graph, lines);
        const RedworkPaths paths = redwork_paths(circuits, minimum_length, combine, combine_all);

        // The whole group takes its style and stroke width from its first stroke, even when
        // colours are not split and the others differ.
        const Stroke& first = *color.strokes.front();
        host::Style style = first.style();
        // The paths are written in the coordinates of the groups placed under `parent`.
        style.set("stroke-width", toolkit::shortest_text(px_to_user_units(parent, first.stroke_width())));
        style.remove("fill");

        // With a single circuit these handles stay unset and the paths go straight into the
        // redwork group; the choice of `target` below tests the same count and must stay in step
        // with this loop.
        std::vector<host::Node> circuit_groups(circuits.size());
        for (std::size_t c = 0; c < circuits.size() && circuits.size() > 1; ++c) {
            host::Node group = document->create_element(SVG_GROUP_TAG);
            redwork_group.insert(paths.circuit_numbers[c], group);
            group.set_label(_("Connected Group"));
            circuit_groups[c] = group;
        }

        for (const RedworkPath& p : paths.paths) {
            host::Node path = document->create_element(SVG_PATH_TAG);
            host::Node target = circuits.size() > 1 ? circuit_groups[p.circuit] : redwork_group;
            target.append(path);
            path.set_id(generate_unique_id(*document, p.top ? "redwork_" : "underpath_"));
            path.set_label((p.top ? _("Redwork") : _("Redwork Underpath")) + " " + std::to_string(p.number));
            host::Style own = style;
            // Dashes let the underpath be told apart from the solid top pass on screen.
            own.set("stroke-dasharray", p.top ? "none" : "2 1.1");
            path.set("style", own.to_string());
            path.set("korvanell:running_stitch_length_mm", stitch_length);
            path.set("korvanell:path_type", p.top ? "redwork-top" : "redwork-underpath");
            if (p.top) path.set("korvanell:bean_stitch_repeats", bean_repeats);
            path.set("d", polyline_data(p.points));
            // The correction is set as a transform and at once applied to the path data, so it
            // must follow the setting of `d`. An empty text means there is nothing to correct.
            if (!transform.empty()) {
                path.set("transform", transform);
                host::apply_transform_to_path(path);
            }
        }
    }

    // Removal waits until here because the loop above reads lines, styles and widths from these
    // strokes, and `last` may be one of their nodes. Groups emptied by it are then cleared from
    // the selection's side.
    if (!options.get_bool("keep_originals")) {
        for (const Stroke* stroke : strokes) {
            host::Node node = stroke->node;
            node.remove();
        }
        delete_empty_groups(selection);
    }
}

}  // namespace korvanell
