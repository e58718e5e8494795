/*
 * Maps nodes into document coordinates by multiplying the transforms above them, and turns line
 * geometries into path data. get_node_transform carries the first half: the correction text, the
 * px conversion and apply_transforms all build on it. In the second half a geometry becomes point
 * lists, then a cubic superpath, then path text; a null geometry travels as nullopt until the last
 * step replaces it with an empty path.
 */
#include "lib/svg/path.h"

#include <cmath>

#include "lib/svg/tags.h"
#include "lib/svg/units.h"

namespace korvanell {

namespace {

Point to_vector(const Point& p) { return {p.x, p.y}; }

bool is_group_or_link(const host::Node& node) { return node.has_tag(SVG_GROUP_TAG) || node.has_tag(SVG_LINK_TAG); }

}  // namespace

// Each ancestor is multiplied on the left, so the innermost transform acts on a point first. In a
// group moved by 10 inside a group scaled by 2, x = 1 becomes 11 and then 22.
host::Transform compose_parent_transforms(const host::Node& node, const host::Transform& transform) {
    host::Transform result = node.transform() * transform;
    for (host::Node parent = node.parent(); parent && is_group_or_link(parent); parent = parent.parent())
        result = parent.transform() * result;
    return result;
}

host::Transform get_node_transform(const host::Node& node) {
    host::Transform transform;
    if (node.parent()) transform = compose_parent_transforms(node, transform);
    // An element outside the document tree (an edited copy whose points were written in
    // document coordinates) is its own root: the document's viewBox is not applied to it.
    if (node.root() != node.document().root()) return transform;
    return get_viewbox_transform(node.document().root()) * transform;
}

std::string get_correction_transform(const host::Node& node, bool child) {
    host::Transform transform;
    // With `child` the node's own transform has to be undone too, since the new element sits
    // inside it. Without a parent the identity is left to invert.
    if (child) {
        transform = get_node_transform(node);
    } else if (host::Node parent = node.parent()) {
        transform = get_node_transform(parent);
    }
    return host::transform_text(host::inverse(transform));
}

// Subtracting the image of the origin removes the translation, which does not affect lengths. A
// scale of 2 in x and 4 in y gives 3.
double transform_scale(const host::Transform& transform) {
    const Point o = transform.apply({0, 0});
    const Point x = transform.apply({1, 0}) - o;
    const Point y = transform.apply({0, 1}) - o;
    return (std::hypot(x.x, x.y) + std::hypot(y.x, y.y)) / 2;
}

double px_to_user_units(const host::Node& parent, double px) {
    const double scale = transform_scale(get_node_transform(parent));
    // A transform that collapses everything to a point has scale 0; the length is then returned as
    // it is instead of being divided by zero. At scale 2, 3 px become 1.5 units.
    return scale > 0 ? px / scale : px;
}

host::Path apply_transforms(const host::Path& path, const host::Node& node) {
    return path.transform(get_node_transform(node));
}

host::CubicSuperPath apply_transforms(const host::CubicSuperPath& path, const host::Node& node) {
    return path.transform(get_node_transform(node));
}

std::optional<std::vector<std::vector<Point>>> line_strings_to_coordinate_lists(const Geometry& lines) {
    if (lines.is_null()) return std::nullopt;
    std::vector<std::vector<Point>> out;
    for (const GeometryView& line : lines.parts()) out.push_back(line.coords());
    return out;
}

std::vector<std::vector<Point>> line_strings_to_coordinate_lists(std::span<const Geometry> lines) {
    std::vector<std::vector<Point>> out;
    out.reserve(lines.size());
    for (const Geometry& line : lines) out.push_back(line.coords());
    return out;
}

host::CubicSuperPath point_lists_to_csp(const std::vector<std::vector<Point>>& point_lists) {
    host::CubicSuperPath csp;
    csp.reserve(point_lists.size());
    for (const auto& points : point_lists) {
        host::CspSubpath subpath;
        subpath.reserve(points.size());
        for (const Point& p : points) {
            Point v = to_vector(p);
            // Both handles lie on the point itself, which makes the cubic segments between points
            // straight.
            subpath.push_back({v, v, v});
        }
        csp.push_back(std::move(subpath));
    }
    return csp;
}

std::optional<host::CubicSuperPath> line_strings_to_csp(const Geometry& lines) {
    auto lists = line_strings_to_coordinate_lists(lines);
    if (!lists) return std::nullopt;
    return point_lists_to_csp(*lists);
}

host::CubicSuperPath line_strings_to_csp(std::span<const Geometry> lines) {
    return point_lists_to_csp(line_strings_to_coordinate_lists(lines));
}

namespace {

host::Node new_path(host::Document& document, const host::CubicSuperPath& csp) {
    host::Node path = document.create_element(SVG_PATH_TAG);
    path.set("d", csp.to_path().to_string());
    return path;
}

}  // namespace

host::Node line_strings_to_path(host::Document& document, const Geometry& lines) {
    return new_path(document, line_strings_to_csp(lines).value_or(host::CubicSuperPath{}));
}

host::Node line_strings_to_path(host::Document& document, std::span<const Geometry> lines) {
    return new_path(document, line_strings_to_csp(lines));
}

std::string polygon_to_path(const Geometry& polygon) {
    // The boundary of a polygon without holes is a single line string, so it is wrapped to be
    // walked like the several rings of a polygon with holes.
    Geometry rings = ensure_multi_line_string(polygon.boundary());
    auto lists = line_strings_to_coordinate_lists(rings);
    return point_lists_to_csp(lists.value_or(std::vector<std::vector<Point>>{})).to_path().to_string();
}

}  // namespace korvanell
