/*
 * Exchanges two subpaths in a node's cubic path data, using the flattened paths only to translate
 * rail indices into subpath positions; when that translation fails, the node stays as it was.
 */
#include "lib/extensions/satin/flip.h"

#include <utility>

#include "host/superpath.h"
#include "lib/elements/satin_column.h"
#include "lib/i18n.h"

namespace korvanell {

Flip::Flip() { arg_parser.add_option("notebook", host::OptionType::String, std::string()); }

void Flip::flip(const SatinColumn& satin) {
    host::CubicSuperPath path = satin.path();
    if (path.size() <= 1) return;
    // The rail indices count the subpaths of two or more points; find those among all of
    // the node's own subpaths.
    const auto flattened = satin.paths();
    // A position in one list stands for the same subpath in the other only while both lists have
    // the same length.
    if (flattened.size() != path.size()) return;
    std::vector<std::size_t> own_index;
    // With subpaths of 1, 2, 2 and 2 points own_index becomes {1, 2, 3}, so rail indices 0 and 1
    // exchange subpaths 1 and 2.
    for (std::size_t i = 0; i < flattened.size(); ++i)
        if (flattened[i].size() >= 2) own_index.push_back(i);
    if (own_index.size() < 2) return;
    const auto& rails = satin.rail_indices();
    if (rails.size() != 2 || rails[0] >= own_index.size() || rails[1] >= own_index.size()) return;
    std::swap(path[own_index[rails[0]]], path[own_index[rails[1]]]);
    host::Node node = satin.node;
    node.set("d", path.to_path().to_string());
}

void Flip::effect() {
    if (!get_elements()) return;
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more satin columns to flip."));
        return;
    }
    for (const auto& element : elements) {
        if (element->name() != SatinColumn::NAME) continue;
        flip(static_cast<const SatinColumn&>(*element));
    }
}

}  // namespace korvanell
