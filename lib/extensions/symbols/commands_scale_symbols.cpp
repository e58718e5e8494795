#include "lib/extensions/symbols/commands_scale_symbols.h"

#include "host/transform.h"
#include "lib/svg/svg.h"
#include "toolkit/number_text.h"

namespace korvanell {

CommandsScaleSymbols::CommandsScaleSymbols() {
    arg_parser.add_option("size", host::OptionType::Int, 100LL, {.label = "Size (%)", .min = 1, .max = 1000});
}

void CommandsScaleSymbols::effect() {
    // New symbols are made at a quarter of their drawn size; `size` is a percentage of that.
    const double factor = 0.25 * static_cast<double>(options.get_int("size")) / 100.0;
    const std::string transform = host::transform_text(host::Transform::scale(factor));
    for (host::Node symbol : find_elements(svg(), "//svg:symbol"))
        if (symbol.get("id", "").starts_with("korvanell_")) symbol.set("transform", transform);
    const std::string marker_width = toolkit::shortest_text(factor / 2);
    for (host::Node marker : find_elements(svg(), "//svg:marker"))
        if (marker.get("id", "").starts_with("korvanell")) marker.set("markerWidth", marker_width);
}

}  // namespace korvanell
