#pragma once

// From an SVG document to the ordered list of embroidery elements a command stitches:
// the walk picks the nodes that can become elements (selection, hidden and ignored
// objects, ignored layers, parts that are never drawn), and classification turns each
// node into no element, a placeholder, or its stitching elements.

#include <optional>
#include <vector>

#include "host/document.h"
#include "lib/elements/element.h"

namespace korvanell {

// The nodes below (and including) `root` that can become elements, in document order.
// With a non-empty selection only selected nodes and everything inside selected groups
// count. `troubleshoot` also returns images, texts and marked shapes.
std::vector<host::Node> iterate_nodes(const host::Node& root,
                                      const std::optional<std::vector<host::Node>>& selection = std::nullopt,
                                      bool troubleshoot = false);

// The elements of one node. `clone_to_element` reads a clone as the shape it is rather
// than as a clone (used for a clone's own copy).
std::vector<ElementPtr> node_to_elements(const host::Node& node, bool clone_to_element = false);

// node_to_elements of each node in turn, joined in order.
std::vector<ElementPtr> nodes_to_elements(const std::vector<host::Node>& nodes);

}  // namespace korvanell
