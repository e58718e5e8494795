/*
 * Answers for an SVG text as an element with nothing to sew: an empty shape, a placeholder colour,
 * and one warning at the centre of its bounding box that names the lettering tool as a way out.
 */
#include "lib/elements/text.h"

#include "lib/elements/empty_d_object.h"
#include "lib/elements/image.h"
#include "lib/i18n.h"

namespace korvanell {

std::string TextTypeWarning::kind_name() { return _("Text"); }
std::string TextTypeWarning::kind_description() { return _("Korvanell cannot work with objects like text."); }
std::vector<std::string> TextTypeWarning::kind_steps_to_solve() {
    return {_("* Text: Create your own letters or try the lettering tool:"), _("- Extensions > Korvanell > Lettering")};
}

std::optional<std::string> TextObject::element_name() const { return _("Text"); }

Point TextObject::pointer() const { return bounding_box_center(node); }

// An empty collection and not a null geometry, so callers can still ask it for its type.
Geometry TextObject::shape() const { return Geometry::empty(geos::GeomType::GeometryCollection); }

std::optional<ElementPaint> TextObject::color() const { return placeholder_color(); }

std::vector<ValidationMessagePtr> TextObject::validation_warnings() const {
    return {std::make_shared<TextTypeWarning>(pointer())};
}

}  // namespace korvanell
