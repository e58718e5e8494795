#pragma once

// Small document services shared by several commands.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/document.h"

namespace korvanell {

// Puts the node's children in the reverse order.
void reverse_children(host::Node node);

// The root element of the node's document.
host::Node get_document(const host::Node& node);

// A new id that begins with `prefix` and that no element of the document and no entry
// of `blocklist` has.
std::string generate_unique_id(host::Document& document, std::string_view prefix = "path",
                               const std::unordered_set<std::string>* blocklist = nullptr);
std::string generate_unique_id(const host::Node& node, std::string_view prefix = "path",
                               const std::unordered_set<std::string>* blocklist = nullptr);

// The elements of the node's whole document that the XPath query selects, in document
// order; the prefixes svg, inkscape, sodipodi, xlink and korvanell are known. Queries are
// fixed texts: ids and other document text are compared in code, never pasted into one.
std::vector<host::Node> find_elements(const host::Node& node, std::string_view xpath);

// A new element of the same kind with the same attributes (its id included) and no
// children, not placed anywhere. Placed where its id is taken, it gets an id of its own.
host::Node copy_no_children(const host::Node& element);

// Turns a `use` element upright in place: it keeps its place and size, and its composed
// transform loses rotation and skew. Its x and y move into the transform.
void point_upwards(host::Node use);

// Deletes the empty groups inside each selected group (deepest and last first), then
// the selected group itself when that left it empty.
void delete_empty_groups(const std::vector<host::Node>& selection);

}  // namespace korvanell
