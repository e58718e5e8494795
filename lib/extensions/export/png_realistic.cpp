/*
 * Draws the stitch plan into the document as realistic shapes and has write_png_output export that
 * one layer at the chosen dpi. The drawing comes first, because the export saves the document and
 * names the layer by its id.
 */
#include "lib/extensions/export/png_realistic.h"

#include "lib/extensions/export/export_plan.h"
#include "lib/extensions/export/png_simple.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/utils/system_exit.h"

namespace korvanell {

PngRealistic::PngRealistic() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("dpi", host::OptionType::Int, 300LL, dpi_option_gui("Resolution (dpi)"));
}

void PngRealistic::effect() {
    const std::optional<StitchPlan> plan = export_stitch_plan(*this);
    if (!plan) return;
    const host::Node layer = render_stitch_plan(svg(), *plan, true, {}, false);
    write_png_output(*document, layer, options.get_int("dpi"));
    throw SystemExit(0);
}

}  // namespace korvanell
