#include "lib/extensions/lettering/lettering_set_color_sort_index.h"

#include <string>

#include "lib/svg/tags.h"

namespace korvanell {

LetteringSetColorSortIndex::LetteringSetColorSortIndex() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    // A negative index is an author's way to sort before the others.
    arg_parser.add_option("color-sort-index", host::OptionType::Int, 0LL,
                          {.label = "Color sort index", .min = -1000, .max = 1000});
    arg_parser.add_alias('i', "color-sort-index");
}

void LetteringSetColorSortIndex::set_index(host::Node node, const std::string& index) {
    if (node.has_tag(SVG_PATH_TAG)) {
        node.set("korvanell:color_sort_index", index);
    } else if (node.has_tag(SVG_GROUP_TAG)) {
        // A command group moves with its element as a whole.
        if (node.get("id", "").starts_with("command_group")) {
            node.set("korvanell:color_sort_index", index);
            return;
        }
        for (host::Node child = node.first_child(); child; child = child.next_sibling()) set_index(child, index);
    }
}

void LetteringSetColorSortIndex::effect() {
    const std::string index = std::to_string(options.get_int("color-sort-index"));
    for (const host::Node& node : document->selection()) set_index(node, index);
}

}  // namespace korvanell
