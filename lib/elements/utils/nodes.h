#pragma once

// The elements a command stitches, clones included (lib/elements/utils/node_elements, with the
// clone element of lib/elements/clone).

#include <vector>

#include "host/document.h"
#include "lib/elements/element.h"
#include "lib/elements/utils/node_elements.h"

namespace korvanell {

// The elements of one node. `clone_to_element` reads a clone as the shape it is rather
// than as a clone.
std::vector<ElementPtr> node_to_elements(const host::Node& node, bool clone_to_element = false);

// node_to_elements of each node in turn, joined in order.
std::vector<ElementPtr> nodes_to_elements(const std::vector<host::Node>& nodes);

}  // namespace korvanell
