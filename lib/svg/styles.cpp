/*
 * Translates a stroke's line join properties into offset arguments through the lookup it is given,
 * so it does not depend on where styles come from.
 */
#include "lib/svg/styles.h"

#include <cmath>

#include "toolkit/parse.h"

namespace korvanell {

JoinStyleArgs get_join_style_args(const std::function<std::optional<std::string>(std::string_view)>& get_style) {
    JoinStyleArgs args;
    std::optional<std::string> join = get_style("stroke-linejoin");
    // Treated as not set, so the defaults stay: a mitre join with no limit of its own, hence 5.0,
    // where an explicit "miter" without a limit gets 4.0.
    if (join == "none") join.reset();
    if (join == "miter") {
        args.join_style = geos::JoinStyle::Mitre;
        args.mitre_limit = 4.0;
        // An unreadable limit is treated like a missing one rather than failing the stroke.
        if (std::optional<std::string> limit = get_style("stroke-miterlimit"))
            if (std::optional<double> v = toolkit::parse_number(*limit, {.blanks = true})) args.mitre_limit = *v;
    } else if (join == "bevel") {
        args.join_style = geos::JoinStyle::Bevel;
    } else if (join == "round") {
        args.join_style = geos::JoinStyle::Round;
    }
    return args;
}

}  // namespace korvanell
