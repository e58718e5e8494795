/*
 * Turns line-like elements into satin columns one subpath at a time. The effect picks the elements
 * that qualify, has each subpath converted into two rails and a set of rungs, filters the rungs,
 * and writes both into a single new path that takes the original's place in its parent. Position,
 * transform, style and subpaths are read from the original before it is removed. An element from
 * which no subpath converts stays in the document, and the user gets a message only when nothing
 * at all was converted.
 */
#include "lib/extensions/satin/stroke_to_satin.h"

#include "host/style.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/elements/utils/stroke_to_satin.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/styles.h"
#include "toolkit/number_text.h"

namespace korvanell {

// Points after the first need no command letter, because SVG reads further pairs after "M" as
// line-to. With a space as separator, (0.5, 1.5) and (2.5, 3.5) give "M0.5,1.5 2.5,3.5 ", trailing
// separator included.
std::string point_list_path_text(const std::vector<toolkit::Point>& points, std::string_view separator) {
    std::string d = "M";
    for (const toolkit::Point& p : points) {
        toolkit::append_shortest_text(d, p.x);
        d += ',';
        toolkit::append_shortest_text(d, p.y);
        d += separator;
    }
    return d;
}

StrokeToSatin::StrokeToSatin() { arg_parser.add_option("notebook", host::OptionType::String, std::string()); }

StrokeToSatin::PointLists StrokeToSatin::filtered_rungs(const PointLists& rails, const PointLists& rungs) {
    return SatinColumn::_get_filtered_rungs(rails, rungs);
}

host::Node StrokeToSatin::satin_to_svg_node(const PointLists& rails, const PointLists& rungs) {
    std::string d;
    // Rails go first and rungs after them, each as a subpath of its own.
    for (const PointLists* lists : {&rails, &rungs}) {
        for (const auto& points : *lists) {
            d += point_list_path_text(points, " ");
            d += ' ';
        }
    }
    host::Node path = document->create_element("svg:path");
    path.set("d", d);
    path.set("korvanell:satin_column", "True");
    return path;
}

std::optional<std::string> StrokeToSatin::_get_target_path_label(const EmbroideryElement& element, std::size_t index,
                                                                 bool multiple) {
    std::optional<std::string> label = element.node.label();
    if (!label) return std::nullopt;
    if (!multiple) return label;
    // Index 1 of a node labelled "Leaf" gives "Leaf (2)".
    return *label + " (" + std::to_string(index + 1) + ")";
}

std::string StrokeToSatin::path_style(const EmbroideryElement& element) {
    return "stroke:" + element.get_style("stroke", "#000000") + ";stroke-width:1px;fill:none";
}

void StrokeToSatin::effect() {
    if (!get_elements()) return;
    if (document->selection().empty()) {
        host::errormsg(_("Please select at least one line to convert to a satin column."));
        return;
    }

    bool any_converted = false;
    for (const auto& element : elements) {
        const bool stroke = element->name() == Stroke::NAME;
        // A satin column with a single subpath has no second rail, so it is treated like a plain
        // line.
        const bool one_line_satin = element->name() == SatinColumn::NAME && element->paths().size() == 1;
        if (!stroke && !one_line_satin) continue;

        host::Node node = element->node;
        host::Node parent = node.parent();
        if (!parent) continue;
        // Taken before anything is inserted; the original is later removed through its node, not
        // by this index, so the insertions in between do no harm.
        const std::size_t index = node.index();
        const std::string correction = get_correction_transform(node);
        const JoinStyleArgs join_args = get_join_style_args(*element);
        const std::string style = path_style(*element);
        // A working copy, since choosing a new first node below changes the points.
        PointLists paths = element->paths();
        // A closed line starts its satin where the band is clean: no crossing, no sharp corner.
        if (element->is_closed_path()) set_first_node(paths, element->stroke_width());

        bool converted = false;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::optional<StrokeSatin> satin = convert_path_to_satin(paths[i], element->stroke_width(), join_args);
            if (!satin) continue;
            PointLists rails{satin->rails[0], satin->rails[1]};
            PointLists rungs;
            rungs.reserve(satin->rungs.size());
            for (const auto& rung : satin->rungs) rungs.push_back({rung[0], rung[1]});
            host::Node path = satin_to_svg_node(rails, filtered_rungs(rails, rungs));
            path.set_id(uniqueId("path"));
            if (!correction.empty()) path.set("transform", correction);
            path.set("style", style);
            // The number follows the subpath's place in the source: if only the first and third of
            // three convert, they are numbered 1 and 3.
            if (auto label = _get_target_path_label(*element, i, paths.size() > 1)) path.set_label(*label);
            parent.insert(index, path);
            converted = true;
        }
        // The original goes only after at least one satin has been inserted.
        if (converted) {
            node.remove();
            any_converted = true;
        }
    }
    if (!any_converted) host::errormsg(_("Only simple lines may be converted to satin columns."));
}

}  // namespace korvanell
