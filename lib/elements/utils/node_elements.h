#pragma once

// From an SVG document to the ordered list of embroidery elements a command stitches:
// the walk picks the nodes that can become elements (selection, hidden and ignored
// objects, ignored layers, parts that are never drawn), and classification turns each
// node into no element, a placeholder, or its stitching elements.
//
// A clone is stitched through the elements of its copy, which come from here, so this module
// cannot build the clone element itself: callers hand down how a clone becomes one
// (lib/elements/utils/nodes does for every command).

#include <optional>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/elements/element.h"

namespace korvanell {

// The element a `use` links to; null when its link names no element of the document.
host::Node linked_node(const host::Node& use);
// A `use` whose link names an element of the document and that is no command symbol.
bool is_clone(const host::Node& node);

// The nodes below (and including) `root` that can become elements, in document order.
// With a non-empty selection only selected nodes and everything inside selected groups
// count. `troubleshoot` also returns images, texts and marked shapes.
std::vector<host::Node> iterate_nodes(const host::Node& root,
                                      const std::optional<std::vector<host::Node>>& selection = std::nullopt,
                                      bool troubleshoot = false);

// How a clone becomes its element.
using CloneElement = ElementPtr (*)(const host::Node& clone);

// The elements of one node, a clone's made by `make_clone`; without it a clone is read as the
// shape it is.
std::vector<ElementPtr> node_to_elements(const host::Node& node, CloneElement make_clone);

// node_to_elements of each node in turn, joined in order.
std::vector<ElementPtr> nodes_to_elements(const std::vector<host::Node>& nodes, CloneElement make_clone);

}  // namespace korvanell
