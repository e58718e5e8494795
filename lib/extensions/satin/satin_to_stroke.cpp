/*
 * Writes the simplified centre line of each satin as a new path just before the satin's node, then
 * removes that node unless the option keeps it.
 */
#include "lib/extensions/satin/satin_to_stroke.h"

#include <algorithm>

#include "lib/elements/satin_column.h"
#include "lib/extensions/satin/stroke_to_satin.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"

namespace korvanell {

SatinToStroke::SatinToStroke() {
    arg_parser.add_option("keep_satin", host::OptionType::Bool, false, {.label = "Keep satin column"});
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

std::string SatinToStroke::path_style(const EmbroideryElement& element) {
    // The dashes mark a running stitch in the drawing.
    return "stroke:" + element.get_style("stroke", "#000000") + ";stroke-width:1px;stroke-dasharray:3, 1;fill:none";
}

void SatinToStroke::effect() {
    const auto is_satin = [](const auto& element) { return element->name() == SatinColumn::NAME; };
    // The order matters: get_elements() has to fill the list before none_of looks through it, and
    // an empty selection ends the command before either runs.
    if (document->selection().empty() || !get_elements() || std::none_of(elements.begin(), elements.end(), is_satin)) {
        host::errormsg(_("Please select at least one satin column to convert to a running stitch."));
        return;
    }
    const bool keep_satin = options.get_bool("keep_satin");
    for (const auto& element : elements) {
        if (!is_satin(element)) continue;
        const auto& satin = static_cast<const SatinColumn&>(*element);
        host::Node node = satin.node;
        // The new path is inserted as a sibling of the satin, which needs a parent.
        if (!node.parent()) continue;
        const Geometry& center_line = satin.center_line();
        if (center_line.is_empty()) continue;
        const Geometry simple = center_line.simplify(0.05, true);

        host::Node path = document->create_element("svg:path");
        path.set("d", point_list_path_text(simple.coords(), "  "));
        path.set("style", path_style(satin));
        path.set_id(uniqueId("path"));
        // The path goes under the satin's parent and inherits the transforms there, which the
        // correction accounts for; an empty one leaves the attribute out.
        const std::string correction = get_correction_transform(node);
        if (!correction.empty()) path.set("transform", correction);
        node.add_previous(path);
        // Removal comes last because the node is the anchor for the insertion.
        if (!keep_satin) node.remove();
    }
}

}  // namespace korvanell
