/*
 * Answers for a shape that is not sewn: its geometry is an empty collection, its paint a
 * placeholder, and its one warning, worded by the kind functions, explains how to turn it back
 * into a normal element.
 */
#include "lib/elements/marker.h"

#include "lib/elements/empty_d_object.h"
#include "lib/i18n.h"

namespace korvanell {

std::string MarkerWarning::kind_name() { return _("Marker Element"); }
std::string MarkerWarning::kind_description() {
    return _(
        "This element will not be embroidered. It will be applied to objects in the same group. Objects in "
        "sub-groups will be ignored.");
}
std::vector<std::string> MarkerWarning::kind_steps_to_solve() {
    return {_("Turn back to normal embroidery element mode, remove the marker:"),
            _("* Open the Fill and Stroke panel (Objects > Fill and Stroke)"), _("* Go to the Stroke style tab"),
            _("* Under \"Markers\" choose the first (empty) option in the first dropdown list.")};
}

Geometry MarkerObject::shape() const { return Geometry::empty(geos::GeomType::GeometryCollection); }

std::optional<ElementPaint> MarkerObject::color() const { return placeholder_color(); }

std::vector<ValidationMessagePtr> MarkerObject::validation_warnings() const {
    // Placed at the path's first point, since the empty shape offers no position of its own.
    return {std::make_shared<MarkerWarning>(first_path_point())};
}

}  // namespace korvanell
