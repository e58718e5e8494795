/*
 * Stamps the chosen version into the document's metadata, then runs the document update over the
 * whole document or over the selection with its descendants.
 */
#include "lib/extensions/cleanup/update_svg.h"

#include "lib/update.h"

namespace korvanell {

UpdateSvg::UpdateSvg() {
    arg_parser.add_option("update-from", host::OptionType::Int, 0LL,
                          {.label = "Update from version",
                           .description = "The document version whose parameters are brought up to date",
                           .min = 0,
                           .max = KORVANELL_SVG_VERSION});
}

void UpdateSvg::effect() {
    // Has to come before the update, as neither call below is passed a starting version.
    get_korvanell_metadata().set("korvanell_svg_version", options.get_int("update_from"));
    if (document->selection().empty()) {
        update_korvanell_document(*document, std::nullopt, false);
    } else {
        update_korvanell_document(*document, document->selection_with_descendants(), false);
    }
}

}  // namespace korvanell
