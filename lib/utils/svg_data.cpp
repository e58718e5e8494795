/*
 * Checks the handle before reading the attribute; both fallbacks give the same default colour.
 */
#include "lib/utils/svg_data.h"

namespace korvanell {

std::string get_pagecolor(const host::Node& namedview, std::string_view default_color) {
    if (!namedview) return std::string(default_color);
    return namedview.get("pagecolor", default_color);
}

}  // namespace korvanell
