/*
 * Reorders, rights and prunes nodes of a document in place, and passes id, query and copy requests
 * on to the host document.
 */
#include "lib/svg/svg.h"

#include <cmath>

#include "lib/svg/tags.h"
#include "lib/svg/units.h"

namespace korvanell {

void reverse_children(host::Node node) {
    // The list is taken first because appending moves a child to the end while the loop runs: from
    // a, b, c it appends c, b, a.
    const std::vector<host::Node> children = node.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) node.append(*it);
}

host::Node get_document(const host::Node& node) { return node.document().root(); }

std::string generate_unique_id(host::Document& document, std::string_view prefix,
                               const std::unordered_set<std::string>* blocklist) {
    return document.generate_unique_id(prefix, blocklist);
}

std::string generate_unique_id(const host::Node& node, std::string_view prefix,
                               const std::unordered_set<std::string>* blocklist) {
    return generate_unique_id(node.document(), prefix, blocklist);
}

std::vector<host::Node> find_elements(const host::Node& node, std::string_view xpath) {
    host::Document& document = node.document();
    return document.xpath(xpath, document.root());
}

host::Node copy_no_children(const host::Node& element) { return element.copy(false); }

namespace {

double length_or_zero(const host::Node& node, std::string_view name) {
    std::optional<std::string> text = node.get(name);
    if (!text) return 0;
    return convert_length(*text);
}

}  // namespace

void point_upwards(host::Node use) {
    host::Transform composed = use.composed_transform();
    host::Transform linear = composed;
    linear.e = linear.f = 0;
    host::Transform inverse = host::inverse(linear);
    host::Point v = inverse.apply_vector({1, 1});
    // The factor brings the mapped (1, 1) back to its length of sqrt(2). For a rotation with scale
    // 2 the inverse halves it, so the factor is 2 and the element keeps its size once the rotation
    // cancels.
    double factor = std::sqrt(2.0) / std::hypot(v.x, v.y);
    host::Transform upright = host::Transform::scale(factor) * inverse;
    // Both lengths are read before anything is written, so an unreadable one throws with the
    // element still unchanged.
    double x = length_or_zero(use, "x");
    double y = length_or_zero(use, "y");
    host::Transform correction = host::Transform::translate(x, y) * upright;
    use.set_transform(use.transform() * correction);
    use.remove_attribute("x");
    use.remove_attribute("y");
}

void delete_empty_groups(const std::vector<host::Node>& selection) {
    for (host::Node selected : selection) {
        if (!selected.has_tag(SVG_GROUP_TAG)) continue;
        std::vector<host::Node> descendants = selected.descendants();
        // Walked backwards so that inner groups go before the groups around them; one that held
        // only empty groups is itself empty when its turn comes.
        for (auto it = descendants.rbegin(); it != descendants.rend(); ++it)
            if (it->has_tag(SVG_GROUP_TAG) && !it->first_child()) it->remove();
        if (!selected.first_child()) selected.remove();
    }
}

}  // namespace korvanell
