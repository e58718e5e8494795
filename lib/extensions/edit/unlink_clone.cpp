/*
 * Works in two passes over the selected elements. The first has each clone resolve itself into a
 * copy, unpacks the copy if it is a symbol, and notes the pair; the second removes the clones and
 * hands their ids to the copies. No selected clone is removed before all are resolved, because one
 * may show another.
 */
#include "lib/extensions/edit/unlink_clone.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lib/commands.h"
#include "lib/elements/clone.h"
#include "lib/i18n.h"

namespace korvanell {

namespace {

// A copied symbol becomes plain content: a new group in its place, or its children standing
// in its parent. Gives the node that now stands for the copy (null without the group).
host::Node unpack_symbol(host::Node symbol, bool add_group) {
    // The list is taken before any child moves, so the loops below don't depend on a tree that
    // changes under them.
    const std::vector<host::Node> children = symbol.children();
    if (add_group) {
        host::Node group = symbol.document().create_element("svg:g");
        // Only the style is carried over; the symbol's other attributes go with it.
        if (const auto style = symbol.get("style")) group.set("style", *style);
        symbol.add_previous(group);
        for (host::Node child : children) group.append(child);
        symbol.remove();
        return group;
    }
    // Inserting each child just before the symbol keeps their order.
    for (host::Node child : children) symbol.add_previous(child);
    symbol.remove();
    return {};
}

}  // namespace

UnlinkClone::UnlinkClone() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("add-group", host::OptionType::Bool, true,
                          {.label = "Group the content of symbols",
                           .description = "When a clone shows a symbol, put the symbol's content into a new group"});
    arg_parser.add_option("recursive", host::OptionType::Bool, true,
                          {.label = "Unlink clones inside clones",
                           .description = "Resolve clones inside the copied content too"});
    arg_parser.add_alias('g', "add-group");
    arg_parser.add_alias('r', "recursive");
}

void UnlinkClone::effect() {
    if (!get_elements()) return;
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more clones to unlink."));
        return;
    }
    const bool add_group = options.get_bool("add-group");
    const bool recursive = options.get_bool("recursive");

    std::vector<std::pair<host::Node, host::Node>> unlinked;  // (clone, copy or null)
    for (const auto& element : elements) {
        if (element->name() != Clone::NAME) continue;
        const host::Node clone_node = element->node;
        // A node can occur in the elements more than once; it must be copied only once.
        if (std::any_of(unlinked.begin(), unlinked.end(), [&](const auto& p) { return p.first == clone_node; }))
            continue;
        const auto& clone = static_cast<const Clone&>(*element);
        // A clone without a source is never noted, so it stays in the document.
        if (!clone.source()) continue;
        host::Node copy = clone.resolve_clone(recursive).front();
        if (copy.has_tag("svg:symbol")) copy = unpack_symbol(copy, add_group);
        unlinked.emplace_back(clone_node, copy);
    }

    for (auto& [clone_node, copy] : unlinked) {
        const auto id = clone_node.id();
        clone_node.remove();
        // Children unpacked without a group have no single node to take the id, but their clone is
        // still removed.
        if (!copy || !id) continue;
        // Connectors are matched by the copy's present id, so this comes before set_id. With copy
        // "path7" and clone "use3", the end holding "#path7" becomes "#use3", then the copy is
        // renamed "use3".
        for (const Command& command : find_commands(copy)) {
            host::Node connector = command.connector;
            const std::string own = "#" + copy.get("id", "");
            const char* end = connector.get("inkscape:connection-start") == own ? "inkscape:connection-start"
                                                                                : "inkscape:connection-end";
            connector.set(end, "#" + *id);
        }
        copy.set_id(*id);
    }
}

}  // namespace korvanell
