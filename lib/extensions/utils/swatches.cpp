/*
 * Resolves a parameter name, checks it, then swaps each object for a grid of shifted copies. Size
 * and starting value are taken afresh per object, while `anchor` follows the copy made last so
 * that the next one can be linked behind it. The attribute name is built once and shared by all
 * copies.
 */
#include "lib/extensions/utils/swatches.h"

#include <libxml/tree.h>

#include <algorithm>

#include "host/shapes.h"
#include "host/transform.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

constexpr std::string_view KORVANELL_PREFIX = "korvanell:";

bool is_embroiderable(const host::Node& node) {
    return std::ranges::any_of(EMBROIDERABLE_TAGS, [&](std::string_view tag) { return node.has_tag(tag); });
}

}  // namespace

std::string swatch_parameter(std::string_view text, const std::vector<ParamOption>& choices) {
    // A choice that has the right name but no id is passed over, and the search goes on.
    for (const ParamOption& choice : choices) {
        if (choice.name && *choice.name == text && choice.id) return *choice.id;
    }
    if (text.starts_with(KORVANELL_PREFIX)) text.remove_prefix(KORVANELL_PREFIX.size());
    return std::string(text);
}

void generate_swatches(const std::vector<host::Node>& selection, const SwatchSettings& settings,
                       const std::vector<ParamOption>& choices) {
    const std::string param = swatch_parameter(settings.param, choices);
    // Checked before the first copy, so that a bad name leaves the document as it was.
    if (param.empty() || xmlValidateNCName(reinterpret_cast<const xmlChar*>(param.c_str()), 0) != 0) {
        throw KorvanellException(_("Test swatches: the parameter name is not valid: ") + "\"" + param + "\"");
    }
    const std::string attribute = std::string(KORVANELL_PREFIX) + param;

    for (host::Node object : selection) {
        const toolkit::Box box = host::bounding_box(object);
        const double width = box.width(), height = box.height();
        double value = settings.start_value;
        host::Node anchor = object;
        for (int row = 0; row < settings.rows; ++row) {
            for (int column = 0; column < settings.columns; ++column) {
                // The first copy stays where duplicate() puts it; later ones are moved behind the
                // anchor.
                host::Node copy = object.duplicate();
                // Each copy after the previous one, so the grid keeps its order in the tree.
                if (anchor != object) anchor.add_next(copy);
                anchor = copy;
                // With width 10 and spacing 2, column 2 moves by 2 * 10 + 2 * 2 = 24.
                const host::Transform shift = host::Transform::translate(column * width + column * settings.spacing,
                                                                         row * height + row * settings.spacing);
                const host::Transform own = host::parse_transform(copy.get("transform", ""));
                // The object's own transform applies first and the shift after it, so a rotated or
                // scaled object still moves by whole grid steps.
                const std::string transform = host::transform_text(shift * own);
                if (transform.empty()) {
                    copy.remove_attribute("transform");
                } else {
                    copy.set("transform", transform);
                }
                const std::string text = toolkit::shortest_text(value);
                if (copy.has_tag(SVG_GROUP_TAG)) {
                    for (host::Node node : copy.descendants()) {
                        if (is_embroiderable(node)) node.set(attribute, text);
                    }
                } else {
                    copy.set(attribute, text);
                }
                // Start 1 and step 0.5 in 2 rows of 3 give 1, 1.5, 2 and then 2.5, 3, 3.5.
                value += settings.step;
            }
        }
        // The original goes last because every copy is duplicated from it.
        object.remove();
    }
}

}  // namespace korvanell
