/*
 * Collects text depth first, in document order, from a text element and its tspan children.
 */
#include "host/text.h"

#include "toolkit/text.h"

namespace host {

namespace {

void append_content(const Node& node, std::string& out) {
    out += node.text();
    for (const Node& child : node.children()) {
        append_content(child, out);
        // The tail is added by the caller's loop, so a nested tspan's following text is kept,
        // while that of a direct tspan child is left out.
        out += child.tail();
    }
}

}  // namespace

std::string get_text(const Node& text, std::string_view separator) {
    std::string out;
    bool first = true;
    const auto add = [&](const std::string& part) {
        if (!first) out += separator;
        out += part;
        first = false;
    };
    if (const std::string own = text.text(); !toolkit::trim(own).empty()) add(own);
    for (const Node& child : text.children()) {
        if (!child.has_tag("svg:tspan")) continue;
        std::string line;
        append_content(child, line);
        add(line);
    }
    return out;
}

}  // namespace host
