/*
 * Answers for an object whose path holds no geometry: an empty collection as shape, a fixed black
 * paint and one warning at the origin that carries advice on cleaning up.
 */
#include "lib/elements/empty_d_object.h"

#include "lib/i18n.h"

namespace korvanell {

std::string EmptyD::kind_name() { return _("EmptyD"); }
std::string EmptyD::kind_description() {
    return _("There is an invalid object in the document without geometry information.");
}
std::vector<std::string> EmptyD::kind_steps_to_solve() {
    return {_("* Run Extensions > Korvanell > Troubleshoot > Cleanup Document...")};
}

ElementPaint placeholder_color() { return ElementPaint{host::Color(0, 0, 0), {}}; }

std::optional<std::string> EmptyDObject::element_name() const { return _("Empty Path"); }

Geometry EmptyDObject::shape() const { return Geometry::empty(geos::GeomType::GeometryCollection); }

std::optional<ElementPaint> EmptyDObject::color() const { return placeholder_color(); }

std::vector<ValidationMessagePtr> EmptyDObject::validation_warnings() const {
    // The object's label is preferred, then its id; with neither, the warning carries an empty
    // string.
    const std::string label = node.label().value_or(node.id().value_or(""));
    return {std::make_shared<EmptyD>(Point{0, 0}, label)};
}

}  // namespace korvanell
