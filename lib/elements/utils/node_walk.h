#pragma once

// The walk from an SVG document to the nodes a command stitches: selection, hidden and ignored
// objects, ignored layers, parts that are never drawn. Classification (lib/classification/nodes)
// then turns each node into its elements; a clone walks the copy it stitches here too, and so
// this module stays below the kinds and knows none of them.

#include <optional>
#include <vector>

#include "host/document.h"

namespace korvanell {

// A shape of a tag that can be stitched (EMBROIDERABLE_TAGS).
bool is_stitchable_shape(const host::Node& node);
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

}  // namespace korvanell
