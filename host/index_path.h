#pragma once

// The position of an element as its element indices from the root down. The same element of a
// copy of the document (a preview's own, say) is found by following them; following gives a
// null node where the copy has no such element.

#include <cstddef>
#include <vector>

#include "host/document.h"

namespace host {

std::vector<size_t> index_path(Node node);
Node node_at_index_path(const Document& document, const std::vector<size_t>& path);

}  // namespace host
