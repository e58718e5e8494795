/*
 * Picks out the nodes whose local name is in a fixed list of SVG tags, for callers that want
 * either the selection or the whole document. Both collectors walk nodes handed over by the host
 * and put each through is_shape_element(), so a tag added there reaches both results. Neither
 * sorts or removes repeats; order comes from the walk.
 */
#include "lib/extensions/utils/shape_selection.h"

#include <array>
#include <string_view>

#include "host/namespaces.h"

namespace korvanell {

bool is_shape_element(const host::Node& node) {
    static constexpr std::array<std::string_view, 17> tags = {"g",      "path",         "rect",     "circle", "ellipse",
                                                              "line",   "polyline",     "polygon",  "use",    "text",
                                                              "tspan",  "textPath",     "flowRoot", "image",  "a",
                                                              "switch", "foreignObject"};
    // A `path` of another namespace shares just the local name.
    if (node.namespace_uri() != host::SVG_NS_URI) return false;
    const std::string local = node.local_name();
    for (std::string_view tag : tags)
        if (local == tag) return true;
    return false;
}

std::vector<host::Node> selected_shape_elements(const host::Document& document) {
    std::vector<host::Node> out;
    for (const host::Node& node : document.selection_with_descendants())
        if (is_shape_element(node)) out.push_back(node);
    return out;
}

std::vector<host::Node> document_shape_elements(const host::Document& document) {
    std::vector<host::Node> out;
    for (const host::Node& node : document.root().descendants())
        if (is_shape_element(node)) out.push_back(node);
    return out;
}

}  // namespace korvanell
