#pragma once

// The typed selection of the tools that work on the objects' parameters: the selected
// objects and everything inside them, in selection order, kept when they are drawable
// objects (shapes, groups and layers, clones, texts, images).

#include <vector>

#include "host/document.h"

namespace korvanell {

// A drawable object of the SVG namespace: a shape, a group or layer, a `use`, a text, an image
// or a link. Definitions, metadata and the named view are not.
bool is_shape_element(const host::Node& node);

// The selected objects, each followed by its descendants, each once, drawable objects only.
std::vector<host::Node> selected_shape_elements(const host::Document& document);

// Every drawable object of the document, in document order.
std::vector<host::Node> document_shape_elements(const host::Document& document);

}  // namespace korvanell
