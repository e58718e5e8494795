#pragma once

// The element kinds whose parameters a node offers for editing, whatever its parameters say
// now: a wide or multi-path stroke offers both a satin column and a stroke, and the user
// picks between them. The parameter dialog builds its tabs from these.

#include <array>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/elements/element.h"

namespace korvanell {

// The kinds in the order they are offered for one node.
enum class ElementClass { clone, fill_stitch, satin_column, stroke };
inline constexpr std::array ALL_ELEMENT_CLASSES = {ElementClass::clone, ElementClass::fill_stitch,
                                                   ElementClass::satin_column, ElementClass::stroke};

// Nothing for commands and connectors and for shapes without path data; a clone only its
// clone kind; otherwise a fill when the fill is set and not drawn fully transparent, then a
// satin column when the stroke is at least as wide as the document's satin threshold or the
// path has several subpaths, and a stroke whenever there is a stroke.
std::vector<ElementClass> embroidery_classes(const host::Node& node);

// Whether any of the nodes offers a kind.
bool has_valid_objects(const std::vector<host::Node>& nodes);

// The kind's class name ("FillStitch"), its parameter records and an element of it.
std::string_view class_name(ElementClass kind);
std::vector<ParamDeclaration> class_params(ElementClass kind);
ElementPtr make_element(ElementClass kind, const host::Node& node);

}  // namespace korvanell
