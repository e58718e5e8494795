// The texts of the stroke's validation messages. They are translation keys: a change of a
// single character needs the same change in every catalogue.

#include "lib/elements/stroke.h"
#include "lib/i18n.h"

namespace korvanell {

// Each text is looked up again on every call and not kept in a static, so it follows the catalogue
// in use at that moment.
std::string StrokeMethodNotAvailableError::kind_name() { return _("Stroke method not available"); }
std::string StrokeMethodNotAvailableError::kind_description() {
    // The two literals join into one key, including the space at the break: rewrapping them is
    // harmless only while the joined text stays the same.
    return _(
        "This stroke method is not available in this version of Korvanell. The object is left out of the "
        "embroidery.");
}
std::vector<std::string> StrokeMethodNotAvailableError::kind_steps_to_solve() {
    return {_("* Choose another stroke method for this object in Extensions > Korvanell > Params")};
}

std::string TooNarrowSatinWarning::kind_name() { return _("Too narrow satin"); }
std::string TooNarrowSatinWarning::kind_description() {
    return _("This element renders as running stitch while it has a satin column parameter.");
}
std::vector<std::string> TooNarrowSatinWarning::kind_steps_to_solve() {
    // Two keys, hence two entries in the list: the starred one is the step to take, the other
    // explains when a stroke counts as a satin.
    return {_("* Increase stroke width."),
            _("Whether or not a stroke can be rendered as a satin, depends on the stroke width and the preference "
              "value for the minimum satin stroke width. The stroke width has to be wider than the preference "
              "setting, otherwise this element will be treated as a running stitch. To not produce hard stitches, "
              "it is recommended to only use satins wider than 1mm.")};
}

std::string StrokeMultipleGuideLineWarning::kind_name() { return _("Multiple Guide Lines"); }
std::string StrokeMultipleGuideLineWarning::kind_description() {
    // "First" is not plain document order: as stroke.h describes get_guide_line, a satin guide
    // goes before a stroke guide.
    return _("This object has multiple guide lines, but only the first one will be used.");
}
std::vector<std::string> StrokeMultipleGuideLineWarning::kind_steps_to_solve() {
    return {_("* Remove all guide lines, except for one.")};
}

}  // namespace korvanell
