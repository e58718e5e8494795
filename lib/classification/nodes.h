#pragma once

// Classification: each node a command stitches (lib/elements/utils/node_walk picks them) turned
// into no element, a placeholder, or its stitching elements. It builds every kind, the clone
// and the stitch-layer element of lib/sew_stack included, and so sits above them all; a clone
// it makes is handed classification for the nodes of the copy it stitches.

#include <memory>
#include <vector>

#include "host/document.h"
#include "lib/elements/clone.h"
#include "lib/elements/element.h"
#include "lib/elements/utils/node_walk.h"

namespace korvanell {

// The elements of one node. `clone_to_element` reads a clone as the shape it is rather
// than as a clone.
std::vector<ElementPtr> node_to_elements(const host::Node& node, bool clone_to_element = false);

// node_to_elements of each node in turn, joined in order.
std::vector<ElementPtr> nodes_to_elements(const std::vector<host::Node>& nodes);

// The clone element of a `use` (is_clone tells which are), reading its copy's nodes as
// node_to_elements does.
std::shared_ptr<Clone> make_clone(const host::Node& node);

}  // namespace korvanell
