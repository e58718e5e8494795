/*
 * Supplies the name, description and remedy reported for a satin column that cannot be sewn, each
 * looked up in the catalogue when asked for.
 */
#include "lib/elements/unavailable.h"

#include "lib/i18n.h"

namespace korvanell {

std::string SatinColumnNotAvailableError::kind_name() { return _("Satin column not available"); }
std::string SatinColumnNotAvailableError::kind_description() {
    return _("Satin columns are not available in this version of Korvanell. The object is left out of the "
             "embroidery.");
}
std::vector<std::string> SatinColumnNotAvailableError::kind_steps_to_solve() {
    // The quoted option has to match its label in the parameter dialog, or users cannot find it.
    return {_("* To sew it as running stitch, switch on \"Running stitch along paths\" in Extensions > Korvanell > "
              "Params")};
}

}  // namespace korvanell
