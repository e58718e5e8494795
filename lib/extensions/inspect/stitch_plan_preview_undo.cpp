/*
 * Takes the preview out and brings back the layers it hid or dimmed, guided by two attributes on
 * the preview node: the visibility mode and the ids of layers hidden beforehand. The undo command
 * does just this, and the preview command calls the same function before it draws anew.
 */
#include "lib/extensions/inspect/stitch_plan_preview_undo.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/style.h"
#include "lib/extensions/inspect/layer_style.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/svg/tags.h"
#include "toolkit/text.h"

namespace korvanell {

void reset_stitch_plan(const host::Node& svg, bool delete_stitch_plan) {
    host::Node preview = svg.document().get_element_by_id(STITCH_PLAN_LAYER_ID);
    if (!preview) return;
    const std::string visibility = preview.get(KORVANELL_ATTRIBS.at("layer_visibility"), "unchanged");
    std::vector<std::string> invisible_layers;
    if (const auto list = preview.get(KORVANELL_ATTRIBS.at("invisible_layers")); list && !list->empty())
        for (const std::string_view id : toolkit::split(*list, ",")) invisible_layers.emplace_back(id);
    // Both attributes are read above, since they leave the document with the node.
    if (delete_stitch_plan) preview.remove();
    if (visibility == "unchanged") return;

    for (host::Node child = svg.first_child(); child; child = child.next_sibling()) {
        if (!child.has_tag(SVG_GROUP_TAG) || child.get(INKSCAPE_GROUPMODE) != "layer") continue;
        // A layer that is neither dimmed nor hidden keeps its style, including an opacity of its
        // own such as 0.7.
        if (!(cascaded_opacity(child) == DIMMED_OPACITY || cascaded_display(child) == "none")) continue;
        if (std::find(invisible_layers.begin(), invisible_layers.end(), child.get("id", "")) != invisible_layers.end())
            continue;
        host::Style style = host::node_style(child);
        style.set("opacity", "1");
        style.set("display", "inline");
        host::set_node_style(child, style);
    }
}

void StitchPlanPreviewUndo::effect() { reset_stitch_plan(svg()); }

}  // namespace korvanell
