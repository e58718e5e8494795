/*
 * Lays the text of a lettering group along a path, both taken from the selection. The command
 * first sorts the selection into one group and one path. It then either reports that one of them
 * is lacking or hands both to TextAlongPath together with the two option values.
 */
#include "lib/extensions/lettering/lettering_along_path.h"

#include <string>

#include "host/extension.h"
#include "lib/i18n.h"
#include "lib/lettering/lettering_settings.h"
#include "lib/lettering/text_along_path.h"
#include "lib/svg/tags.h"

namespace korvanell {

namespace {

// Starts at the parent, since the caller has tested the node itself, and returns the nearest group
// above it, or a null node once the root is passed.
host::Node enclosing_lettering_group(const host::Node& node) {
    for (host::Node a = node.parent(); a; a = a.parent()) {
        if (is_lettering_group(a)) return a;
    }
    return {};
}

}  // namespace

LetteringAndPath find_lettering_and_path(const std::vector<host::Node>& selection) {
    LetteringAndPath found;
    for (const host::Node& node : selection) {
        host::Node group = is_lettering_group(node) ? node : enclosing_lettering_group(node);
        // A node in a lettering group is never taken for the path, even when a group has been
        // found already. Selecting path A, a glyph in group G and path B in this order gives G and
        // A.
        if (group) {
            if (!found.lettering_group) found.lettering_group = group;
        } else if (!found.path && tag_in(node.tag(), EMBROIDERABLE_TAGS)) {
            found.path = node;
        }
    }
    return found;
}

host::OptionGui text_position_gui() {
    return {.label = "Text position",
            .choices = {{"left", "Left"}, {"center", "Center"}, {"right", "Right"}, {"stretch", "Stretch"}}};
}

host::OptionGui vertical_alignment_gui() {
    // Any value but the two named ones stands the text on the path; "left" is the one the
    // command has always taken for that.
    return {.label = "Vertical alignment",
            .choices = {{"left", "Text above the path"},
                        {"baseline", "Baseline on the path"},
                        {"bottom", "Text below the path"}}};
}

LetteringAlongPath::LetteringAlongPath() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("text-position", host::OptionType::String, std::string("left"), text_position_gui());
    arg_parser.add_alias('p', "text-position");
    arg_parser.add_option("vertical-alignment", host::OptionType::String, std::string("left"),
                          vertical_alignment_gui());
    arg_parser.add_alias('v', "vertical-alignment");
}

void LetteringAlongPath::effect() {
    const LetteringAndPath chosen = find_lettering_and_path(document->selection());
    if (!chosen.lettering_group || !chosen.path) {
        host::errormsg(_("Please select one path and one Korvanell lettering group."));
        return;
    }
    // The constructor does the whole work; the object itself is not needed afterwards.
    TextAlongPath(svg(), chosen.lettering_group, chosen.path, options.get_str("text-position"),
                  options.get_str("vertical-alignment"));
}

}  // namespace korvanell
