/*
 * Turns an element into child indices by climbing to the root, and back by descending from there;
 * the root itself is the empty path.
 */
#include "host/index_path.h"

namespace host {

std::vector<size_t> index_path(Node node) {
    std::vector<size_t> path;
    for (; node.parent(); node = node.parent()) path.push_back(node.index());
    // The climb gathered the indices deepest first.
    return {path.rbegin(), path.rend()};
}

Node node_at_index_path(const Document& document, const std::vector<size_t>& path) {
    Node node = document.root();
    for (size_t index : path) {
        const std::vector<Node> children = node.children();
        if (index >= children.size()) return {};
        node = children[index];
    }
    return node;
}

}  // namespace host
