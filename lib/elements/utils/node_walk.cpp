/*
 * Walks an SVG tree and gathers the nodes that can be stitched, leaving out ignored, hidden and
 * undrawn branches. Building a Walk scans the document for ignore commands; run then descends from
 * the chosen root, asking enter whether to open a branch and leave whether to record a node once
 * its descendants are done. Being selected is handed down from parent to child on the way. The
 * small link helpers tell clones from command symbols and are used by the walk as well as by
 * callers.
 */
#include "lib/elements/utils/node_walk.h"

#include <string>
#include <unordered_set>

#include "host/errors.h"
#include "host/style.h"
#include "lib/commands.h"
#include "lib/elements/utils/marker_shapes.h"
#include "lib/svg/tags.h"
#include "lib/utils/string.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

std::optional<std::string> link_of(const host::Node& node) {
    // The namespaced link wins; the plain href of SVG 2 is read only when the other is absent.
    if (auto link = node.get(XLINK_HREF)) return link;
    return node.get("href");
}

bool true_parameter(const host::Node& node, std::string_view name) {
    return is_true_text(toolkit::trim(node.get(KORVANELL_ATTRIBS.at(name), "")));
}

class Walk {
public:
    Walk(const host::Node& root, const std::optional<std::vector<host::Node>>& selection, bool troubleshoot)
        : troubleshoot_(troubleshoot) {
        // No selection and an empty one both leave the set empty, which enter takes as everything
        // being selected.
        if (selection) selection_.insert(selection->begin(), selection->end());
        // The targets of "ignore_object" commands and the elements holding an "ignore_layer"
        // command somewhere below them, found once for the whole document so that the walk
        // stays linear in the number of nodes however deeply layers nest.
        std::vector<host::Node> layer_ignores;
        // The scan starts at the document root, not at the walk's root, since a command may lie
        // outside the part being walked.
        root.root().walk([&](host::Node n) {
            if (is_command(n)) {
                // A command that cannot be parsed ignores nothing and must not end the scan.
                try {
                    Command command(n);
                    if (command.command == "ignore_object") ignored_.insert(command.target);
                } catch (const CommandParseError&) {
                } catch (const host::ValueError&) {}
            }
            if (n.has_tag(SVG_USE_TAG) && std::string_view(n.get(XLINK_HREF, "")).starts_with(COMMAND_HREF_PREFIX)) {
                try {
                    if (StandaloneCommand(n).command == "ignore_layer") layer_ignores.push_back(n);
                } catch (const CommandParseError&) {}
            }
            return true;
        });
        for (const host::Node& use : layer_ignores) {
            // The climb stops at the first ancestor already recorded, because an earlier climb
            // went on from there to the root. Two commands in one layer therefore climb its
            // ancestors once.
            for (host::Node up = use.parent(); up && holds_layer_ignore_.insert(up).second; up = up.parent()) {}
        }
    }

    // Document order, with an element taken after its descendants. The walk keeps its own
    // stack of open elements rather than recursing, so nesting depth is bounded by memory,
    // not by the call stack.
    void run(const host::Node& top) {
        struct Open {
            host::Node node;
            bool selected;
            host::Node next_child;
        };
        std::vector<Open> open;
        if (auto selected = enter(top, false)) open.push_back({top, *selected, top.first_child()});
        while (!open.empty()) {
            Open& current = open.back();
            if (const host::Node child = current.next_child) {
                // The position is saved before the push below, which may reallocate the stack and
                // leave the reference to the current entry dangling.
                current.next_child = child.next_sibling();
                const bool parent_selected = current.selected;
                if (auto selected = enter(child, parent_selected))
                    open.push_back({child, *selected, child.first_child()});
                continue;
            }
            // Must come before the pop, as the node handed over lives in the stack entry.
            leave(current.node, current.selected);
            open.pop_back();
        }
    }

    std::vector<host::Node> nodes;

private:
    // Whether the walk goes into `node`, and then whether it counts as selected.
    std::optional<bool> enter(const host::Node& node, bool selected) const {
        // An empty result closes the whole branch, so descendants of an ignored node are not
        // looked at either.
        if (ignored_.count(node) || true_parameter(node, "ignore_object")) return std::nullopt;
        const bool group = node.has_tag(SVG_GROUP_TAG);
        // The set also holds plain groups and the root above a command; the layer test keeps those
        // open.
        if (group && node.is_layer() && holds_layer_ignore_.count(node)) return std::nullopt;
        // A hidden group is closed here with all it holds, so its children need no look at their
        // ancestors' display.
        if ((group || is_stitchable_shape(node)) && host::specified_style(node).get("display") == "none")
            return std::nullopt;
        if (node.has_tag(SVG_DEFS_TAG) || node.has_tag(SVG_MASK_TAG) || node.has_tag(SVG_CLIPPATH_TAG))
            return std::nullopt;
        if (is_command(node) || node.has(CONNECTOR_TYPE)) return std::nullopt;
        // An unselected node gives false rather than an empty result, because a selected one may
        // lie deeper.
        return selected || selection_.empty() || selection_.count(node) > 0;
    }

    void leave(const host::Node& node, bool selected) {
        if (!selected || node.has_tag(SVG_GROUP_TAG)) return;
        // A marked shape is kept out of the stitched nodes and can only come back through the
        // troubleshoot branch.
        const bool marked = has_marker(node);
        if ((is_stitchable_shape(node) || is_clone(node)) && !marked) {
            nodes.push_back(node);
        } else if (troubleshoot_ && (node.has_tag(SVG_IMAGE_TAG) || node.has_tag(SVG_TEXT_TAG) || marked)) {
            nodes.push_back(node);
        }
    }

    bool troubleshoot_;
    std::unordered_set<host::Node> selection_;
    std::unordered_set<host::Node> ignored_;
    std::unordered_set<host::Node> holds_layer_ignore_;
};

}  // namespace

bool is_stitchable_shape(const host::Node& node) { return tag_in(node.tag(), EMBROIDERABLE_TAGS); }

host::Node linked_node(const host::Node& use) {
    const auto link = link_of(use);
    // Only links within the document count: "#rect7" looks up "rect7", while a lone "#" or a link
    // to another file gives the null node.
    if (!link || link->size() < 2 || (*link)[0] != '#') return {};
    return use.document().get_element_by_id(std::string_view(*link).substr(1));
}

bool is_clone(const host::Node& node) {
    if (!node.has_tag(SVG_USE_TAG)) return false;
    if (!linked_node(node)) return false;
    return !is_command_symbol(node);
}

std::vector<host::Node> iterate_nodes(const host::Node& root, const std::optional<std::vector<host::Node>>& selection,
                                      bool troubleshoot) {
    Walk walk(root, selection, troubleshoot);
    walk.run(root);
    // A member is not moved out by a plain return, so the move spares a copy of the list.
    return std::move(walk.nodes);
}

}  // namespace korvanell
