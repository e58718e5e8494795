/*
 * Reads the guides of the root's first named view and adds horizontal ones, with both functions
 * flipping y between the stored count up from the page's bottom and a count down from its top, so
 * they must change together.
 */
#include "lib/svg/guides.h"

#include "lib/svg/tags.h"
#include "lib/utils/string.h"
#include "toolkit/number_text.h"

namespace korvanell {

std::vector<InkscapeGuide> get_guides(const host::Node& root) {
    std::vector<InkscapeGuide> guides;
    host::Document& document = root.document();
    host::Node namedview;
    for (host::Node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.has_tag(SODIPODI_NAMEDVIEW)) {
            namedview = child;
            break;
        }
    }
    if (!namedview) return guides;
    for (host::Node node = namedview.first_child(); node; node = node.next_sibling()) {
        if (!node.has_tag(SODIPODI_GUIDE)) continue;
        std::vector<double> position = string_to_floats(node.get("position", ""));
        std::vector<double> orientation = string_to_floats(node.get("orientation", ""));
        if (position.size() < 2 || orientation.size() < 2) continue;
        // Guides count y up from the page's bottom edge, in the document's unit.
        double y = document.page_height() - position[1];
        // A document unit without a px factor counts as 1. With a page height of 100, a stored y
        // of 30 and a factor of 2, y is 70 and the position 140; x is not scaled.
        std::optional<double> unit = host::unit_in_px(document.document_unit());
        InkscapeGuide guide;
        guide.node = node;
        guide.svg = root;
        guide.label = node.get(INKSCAPE_LABEL, "");
        guide.position = Point(position[0], y * unit.value_or(1.0));
        // The stored orientation is the guide's normal, so swapping its two numbers gives the
        // line's direction with y counted down: "0,1" becomes (1, 0), a horizontal line.
        guide.direction = Point(orientation[1], orientation[0]);
        guides.push_back(std::move(guide));
    }
    return guides;
}

host::Node add_horizontal_guide(host::Document& document, double y, std::string_view label) {
    host::Node guide = document.namedview().add_child(SODIPODI_GUIDE);
    // Stored y up from the page's bottom edge, as get_guides reads it.
    guide.set("position", "0," + toolkit::shortest_text(document.page_height() - y));
    guide.set("orientation", "0,1");
    guide.set(INKSCAPE_LABEL, label);
    guide.set("id", document.generate_unique_id("guide"));
    return guide;
}

}  // namespace korvanell
