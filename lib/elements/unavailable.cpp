#include "lib/elements/unavailable.h"

#include "lib/elements/empty_d_object.h"
#include "lib/i18n.h"

namespace korvanell {

std::string SatinColumnNotAvailableError::kind_name() { return _("Satin column not available"); }
std::string SatinColumnNotAvailableError::kind_description() {
    return _("Satin columns are not available in this version of Korvanell. The object is left out of the "
             "embroidery.");
}
std::vector<std::string> SatinColumnNotAvailableError::kind_steps_to_solve() {
    return {_("* To sew it as running stitch, switch on \"Running stitch along paths\" in Extensions > Korvanell > "
              "Params")};
}

std::optional<std::string> UnavailableSatinColumn::element_name() const { return _("Satin Column"); }

Geometry UnavailableSatinColumn::shape() const { return Geometry::empty(geos::GeomType::GeometryCollection); }

std::optional<ElementPaint> UnavailableSatinColumn::color() const {
    if (auto paint = stroke_color()) return paint;
    return placeholder_color();
}

std::vector<ValidationErrorPtr> UnavailableSatinColumn::validation_errors() const {
    return {std::make_shared<SatinColumnNotAvailableError>(first_path_point())};
}

}  // namespace korvanell
