#include "lib/extensions/inspect/display_stacking_order.h"

#include <string>
#include <string_view>

#include "lib/commands.h"
#include "lib/elements/element.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

constexpr std::string_view LAYER_ID = "__korvanell_stacking_order__";

}  // namespace

DisplayStackingOrder::DisplayStackingOrder() {
    arg_parser.add_option("font_size", host::OptionType::Int, 4LL, {.label = "Font size", .min = 1, .max = 100});
    arg_parser.add_alias('s', "font_size");
    // The tab of the command's dialog; it changes nothing.
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

void DisplayStackingOrder::effect() {
    if (host::Node old = document->get_element_by_id(LAYER_ID)) old.remove();
    host::Node layer = document->create_element(SVG_GROUP_TAG);
    svg().append(layer);
    layer.set_id(LAYER_ID);
    layer.set_label(_("Stacking Order"));
    layer.set("inkscape:groupmode", "layer");

    const std::string style = "text-anchor: middle;text-align: center;dominant-baseline: middle;font-size: " +
                              std::to_string(options.get_int("font_size"));
    // The numbers are placed in document coordinates, under a layer that the viewBox scales.
    const std::string transform = get_correction_transform(layer, true);
    std::size_t number = 0;
    // Nodes are numbered, not elements: a shape with a fill and a stroke gets one number.
    for (const host::Node& node : get_nodes()) {
        const Point first = EmbroideryElement(node).first_path_point();
        host::Node text = document->create_element(SVG_TEXT_TAG);
        layer.append(text);
        text.set("x", toolkit::shortest_text(first.x));
        text.set("y", toolkit::shortest_text(first.y));
        if (!transform.empty()) text.set("transform", transform);
        text.set("style", style);
        host::Node span = document->create_element(SVG_TSPAN_TAG);
        text.append(span);
        span.set_text(std::to_string(++number));
    }
    add_layer_commands(layer, {"ignore_layer"});
    if (number == 0) layer.remove();
}

}  // namespace korvanell
