#pragma once

// The guides of a document (the lettering reads glyph baselines from them).

#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

struct InkscapeGuide {
    host::Node node;  // the sodipodi:guide element
    host::Node svg;   // the document root
    std::string label;
    // x as stored; y measured from the page's bottom edge, in px.
    Point position;
    Point direction;
};

// The guide children of the root's named view, in document order (none without a named
// view). A guide whose position or orientation does not hold two numbers is left out.
std::vector<InkscapeGuide> get_guides(const host::Node& root);

// Adds a horizontal guide with that label to the named view (made when missing), `y` user
// units down from the top of the page.
host::Node add_horizontal_guide(host::Document& document, double y, std::string_view label);

}  // namespace korvanell
