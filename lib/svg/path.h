#pragma once

// Transforms of nodes, and line geometries written as SVG paths.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/path.h"
#include "host/superpath.h"
#include "host/transform.h"
#include "lib/utils/geometry.h"

namespace korvanell {

// The node's own transform, then its parent's while the parent is a group or a link,
// and so on upward, all composed in front of `transform` (which applies first). The
// chain stops at the first ancestor that is neither; its transform is left out.
host::Transform compose_parent_transforms(const host::Node& node, const host::Transform& transform);

// From the node's own coordinates to document coordinates: compose_parent_transforms
// and then the viewBox mapping (only the mapping for a node without a parent).
host::Transform get_node_transform(const host::Node& node);

// Transform text that undoes everything above a new node: placed under the node's
// parent (or, with `child`, under the node itself) with this as its `transform`, the new
// node can carry document coordinates.
std::string get_correction_transform(const host::Node& node, bool child = false);

// How much the transform scales a length: the mean of the lengths it gives the two unit
// vectors (exact for a rotation with a uniform scale).
double transform_scale(const host::Transform& transform);

// A length in document px (a stroke width) as a length in the user units of a child of
// `parent` that has no transform of its own, so that it keeps its size on the page.
double px_to_user_units(const host::Node& parent, double px);

// The path mapped by the node transform of `node`.
host::Path apply_transforms(const host::Path& path, const host::Node& node);
host::CubicSuperPath apply_transforms(const host::CubicSuperPath& path, const host::Node& node);

// Line strings as lists of points: the parts of a multi-line geometry (a single line
// string counts as one part), or each line of a list. A null geometry gives nullopt.
std::optional<std::vector<std::vector<Point>>> line_strings_to_coordinate_lists(const Geometry& lines);
std::vector<std::vector<Point>> line_strings_to_coordinate_lists(std::span<const Geometry> lines);

// The same as a cubic superpath of straight segments: one subpath per line.
std::optional<host::CubicSuperPath> line_strings_to_csp(const Geometry& lines);
host::CubicSuperPath line_strings_to_csp(std::span<const Geometry> lines);
host::CubicSuperPath point_lists_to_csp(const std::vector<std::vector<Point>>& point_lists);

// A new path element of `document`, not placed in the tree, whose `d` is the lines.
host::Node line_strings_to_path(host::Document& document, const Geometry& lines);
host::Node line_strings_to_path(host::Document& document, std::span<const Geometry> lines);

// Path data of a polygon's rings (exterior first, then the holes), each an open subpath
// that ends on its first point; no close command.
std::string polygon_to_path(const Geometry& polygon);

}  // namespace korvanell
