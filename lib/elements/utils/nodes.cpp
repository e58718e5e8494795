/*
 * Supplies make_clone to the functions of node_elements, or null when a clone is to be read as a
 * plain shape.
 */
#include "lib/elements/utils/nodes.h"

#include "lib/elements/clone.h"

namespace korvanell {

std::vector<ElementPtr> node_to_elements(const host::Node& node, bool clone_to_element) {
    return node_to_elements(node, clone_to_element ? nullptr : &make_clone);
}

std::vector<ElementPtr> nodes_to_elements(const std::vector<host::Node>& nodes) {
    return nodes_to_elements(nodes, &make_clone);
}

}  // namespace korvanell
