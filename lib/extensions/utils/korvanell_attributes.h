#pragma once

// The embroidery parameters a node carries: its attributes of the korvanell namespace.

#include <string>
#include <utility>
#include <vector>

#include "host/document.h"

namespace korvanell {

// (qualified name, text) of every korvanell attribute of the node, in the node's own
// attribute order, so that copying them onto another node keeps their order.
std::vector<std::pair<std::string, std::string>> get_korvanell_attributes(const host::Node& node);

}  // namespace korvanell
