#pragma once

// SVG shapes as path data, and the boxes of shapes and groups.
//
// Each shape gives the path that SVG defines as its equivalent, in its own coordinates (the
// element's `transform` is not applied):
//   rect      clockwise from (x + rx, y); rounded corners are quarter arcs; rx and ry follow
//             each other when only one is given and are capped at half the width and height
//   circle    four quarter arcs clockwise from (cx + r, cy), closed
//   ellipse   the same with rx and ry (one given as "auto" or missing follows the other)
//   line      from (x1, y1) to (x2, y2)
//   polyline  through its points; polygon the same, closed
//   path      its `d`
// A rect, circle or ellipse without positive size draws nothing (an empty path); a list of
// points with an odd count drops its last number. Lengths may carry an absolute unit (px,
// mm, cm, in, pt, pc); a percentage or unreadable value throws ValueError.

#include <string_view>

#include "host/document.h"
#include "host/path.h"
#include "host/transform.h"
#include "toolkit/box.h"

namespace host {

using toolkit::Box;

// path, rect, circle, ellipse, line, polyline or polygon of the SVG namespace.
bool is_shape(const Node& node);

// The shape's path in its own coordinates. Throws ValueError for an element that is no shape.
Path shape_path(const Node& node);

// The paths of every shape inside `container` (a group, layer or clip path), in document
// order, each mapped by the transforms of the elements between it and `container` (its own
// included, the container's not), joined into one path. `use` elements inside count with
// the geometry they show.
Path combined_path(const Node& container);

// What any element draws, in its own coordinates: a shape's path; for a `use`, the geometry
// of the element it links to, under that element's transform and moved by the use's x and y
// (a symbol's children for a symbol); for a group, the combined path of its content.
// Content of defs, clip paths, masks, symbols, patterns and markers is not drawn where it
// stands and is left out of groups; links that loop, or nest deeper than 32, end there, and
// more than 50 000 linked copies in one call throw ValueError (a crafted fan-out of copies of
// copies would otherwise multiply without end).
Path element_path(const Node& node);

// The exact box of what an element draws (see element_path), in its parent's coordinates
// (its own transform applied), then mapped by `t`. Elements without geometry give an empty box.
Box bounding_box(const Node& node, const Transform& t = Transform());

// Puts a path element in the shape's place: same attributes (id included) without the
// shape's geometry attributes, `d` = the shape's path. A path element is returned as it is.
Node convert_to_path(Node shape);

// Writes the path element's `transform` into its `d` and removes the attribute (geometry
// only: styles such as stroke-width stay as they are).
void apply_transform_to_path(Node path);

// A length attribute in px: missing gives `fallback`.
double length_attribute(const Node& node, std::string_view name, double fallback = 0);

}  // namespace host
