/*
 * Supplies what the program needs to know about a raster image that it will not sew: a clipped
 * outline, a centre point and one warning placed at that centre. Outline and centre both start
 * from the rectangle given by x, y, width and height, which image_corners reads in the node's own
 * coordinates; the callers then apply the transforms. bounding_box_center also takes other kinds
 * of node, measures those through the host, and falls back to the node's x and y.
 */
#include "lib/elements/image.h"

#include <algorithm>
#include <stdexcept>

#include "host/errors.h"
#include "host/shapes.h"
#include "lib/elements/empty_d_object.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "toolkit/box.h"

namespace korvanell {

std::string ImageTypeWarning::kind_name() { return _("Image"); }
std::string ImageTypeWarning::kind_description() { return _("Korvanell can't work with objects like images."); }
std::vector<std::string> ImageTypeWarning::kind_steps_to_solve() {
    return {_("* Redraw the image with the pen (P) or bezier (B) tool"),
            _("* Alternatively convert your image into a path: Path > Trace Bitmap... (Shift+Alt+B) (further steps "
              "might be required)"),
            _("* To convert the image for cross stitching, use Extensions > Korvanell > Tools: Fill > Cross Stitch "
              "Assistant")};
}

namespace {

// An image draws its rectangle; the host's paths know nothing of raster content.
std::vector<Point> image_corners(const host::Node& node) {
    const double x = host::length_attribute(node, "x");
    const double y = host::length_attribute(node, "y");
    const double w = host::length_attribute(node, "width");
    const double h = host::length_attribute(node, "height");
    // The negated test turns away NaN as well as zero and negative sizes. Callers take the empty
    // list to mean that there is no rectangle.
    if (!(w > 0 && h > 0)) return {};
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

}  // namespace

Point bounding_box_center(const host::Node& node) {
    const host::Node parent = node.parent();
    if (!parent) throw std::logic_error("the centre of an object needs its parent");
    const host::Transform to_document = get_node_transform(parent);
    std::vector<Point> corners = node.has_tag("svg:image") ? image_corners(node) : std::vector<Point>{};
    if (corners.empty()) {
        toolkit::Box box;
        try {
            box = host::bounding_box(node, to_document);
        } catch (const host::ValueError&) {
            // Clones of clones that multiply beyond what can be measured: the anchor stands in,
            // and stitching the clone says what is wrong.
        }
        // The measured box is used as it is; the transform below is applied only to points read
        // from attributes.
        if (!box.empty()) return {box.center().x, box.center().y};
        // Without drawn geometry (text the host cannot measure) the anchor point stands in.
        corners.push_back({host::length_attribute(node, "x"), host::length_attribute(node, "y")});
    }
    // The node's own transform acts first and the parent's second. The box is built from the moved
    // corners: a 10 by 10 square turned by 45 degrees gives a box about 14.1 wide around the same
    // centre.
    const host::Transform t = to_document * node.transform();
    toolkit::Box box;
    for (const Point& corner : corners) box.add(t.apply(corner));
    return {box.center().x, box.center().y};
}

Geometry ImageObject::original_shape() const {
    std::vector<Geometry> polygons;
    std::vector<std::vector<Point>> outlines;
    {
        std::vector<Point> ring;
        for (const Point& c : image_corners(node)) {
            const Point p = get_node_transform(node).apply(c);
            ring.push_back({p.x, p.y});
        }
        if (!ring.empty()) outlines.push_back(ring);
    }
    for (const auto& points : outlines) {
        if (points.size() < 3) continue;
        std::vector<Point> ring = points;
        // A polygon ring has to end on its first point, so the four corners become five points.
        if (!(ring.front().x == ring.back().x && ring.front().y == ring.back().y)) ring.push_back(ring.front());
        if (ring.size() < 4) continue;
        polygons.push_back(Geometry::polygon(ring));
    }
    if (polygons.empty()) return Geometry::empty(geos::GeomType::Polygon);
    std::stable_sort(polygons.begin(), polygons.end(),
                     [](const Geometry& a, const Geometry& b) { return a.area() > b.area(); });
    if (polygons.size() == 1) return std::move(polygons.front());
    std::vector<std::vector<Point>> holes;
    for (std::size_t i = 1; i < polygons.size(); ++i)
        holes.push_back(line_string_to_point_list(polygons[i].exterior_ring()));
    return Geometry::polygon(line_string_to_point_list(polygons.front().exterior_ring()), holes);
}

Geometry ImageObject::shape() const {
    Geometry area = original_shape();
    if (const auto& clip = clip_shape()) {
        try {
            Geometry repaired_area, repaired_clip;  // only made for invalid ones
            if (!area.is_valid()) repaired_area = area.make_valid();
            if (!clip->is_valid()) repaired_clip = clip->make_valid();
            const GeometryView outline = repaired_area ? GeometryView(repaired_area) : GeometryView(area);
            const GeometryView cut = repaired_clip ? GeometryView(repaired_clip) : GeometryView(*clip);
            // The intersection is computed in full before area is replaced, which matters because
            // outline may be a view of area itself.
            area = cut.intersection(outline);
        } catch (const std::exception&) {
            // When clipping fails, the whole rectangle is offered rather than no outline.
            area = original_shape();
        }
    }
    if (!area.is_valid()) area = area.make_valid();
    const Geometry polygons = ensure_multi_polygon(area);
    std::vector<Geometry> kept;
    // The parts are views into polygons, which ends with this function, so the kept ones are
    // cloned. The limit is strict: a piece of 2 by 1.5 px has area 3 and is dropped.
    for (const GeometryView& polygon : polygons.parts())
        if (polygon.area() > 3) kept.push_back(polygon.clone());
    return Geometry::multi_polygon(std::move(kept));
}

Point ImageObject::center() const { return bounding_box_center(node); }

std::optional<ElementPaint> ImageObject::color() const { return placeholder_color(); }

std::vector<ValidationMessagePtr> ImageObject::validation_warnings() const {
    // center() throws for a node without a parent, so the node must have one here too.
    return {std::make_shared<ImageTypeWarning>(center())};
}

}  // namespace korvanell
