/*
 * Reads opacity and display from the cascaded style but writes only to the node's own style, so a
 * value that comes from elsewhere in the cascade is left in place and overridden on the layer.
 */
#include "lib/extensions/inspect/layer_style.h"

#include "host/style.h"
#include "lib/svg/tags.h"
#include "toolkit/parse.h"

namespace korvanell {

double cascaded_opacity(const host::Node& node) {
    const std::optional<std::string> text = host::cascaded_style(node).get("opacity");
    if (!text) return 1;
    return toolkit::parse_number(*text, toolkit::kLenientSyntax).value_or(1);
}

std::string cascaded_display(const host::Node& node) { return host::cascaded_style(node).get("display", "inline"); }

void lower_layer_opacity(const host::Node& svg, const host::Node& keep) {
    // Only direct children of the root are visited; layers nested in other layers are not changed
    // themselves.
    for (host::Node child = svg.first_child(); child; child = child.next_sibling()) {
        if (child == keep || !child.has_tag(SVG_GROUP_TAG) || child.get(INKSCAPE_GROUPMODE) != "layer") continue;
        // A layer at exactly 0.4 or below keeps its value, so a second call changes nothing more.
        // The text written must stay equal to DIMMED_OPACITY.
        if (cascaded_opacity(child) > DIMMED_OPACITY && cascaded_display(child) != "none")
            set_style_property(child, "opacity", "0.4");
    }
}

void set_style_property(host::Node node, std::string_view name, std::string_view value) {
    host::Style style = host::node_style(node);
    style.set(name, value);
    host::set_node_style(node, style);
}

}  // namespace korvanell
