/*
 * Reads the parameters of the first selected shape once and writes them to each of the others,
 * after clearing what those had.
 */
#include "lib/extensions/edit/duplicate_params.h"

#include "lib/extensions/utils/korvanell_attributes.h"
#include "lib/extensions/utils/shape_selection.h"
#include "lib/i18n.h"

namespace korvanell {

void DuplicateParams::effect() {
    const std::vector<host::Node> shapes = selected_shape_elements(*document);
    if (shapes.size() < 2) {
        host::errormsg(
            _("This function copies Korvanell parameters from the first selected element to the rest of the "
              "selection. Please select at least two elements."));
        return;
    }
    const auto params = get_korvanell_attributes(shapes.front());
    for (std::size_t i = 1; i < shapes.size(); ++i) {
        host::Node node = shapes[i];
        // Clearing comes first, as setting alone would leave behind any parameter that the first
        // shape does not have.
        for (const auto& [name, value] : get_korvanell_attributes(node)) node.remove_attribute(name);
        for (const auto& [name, value] : params) node.set(name, value);
    }
}

}  // namespace korvanell
