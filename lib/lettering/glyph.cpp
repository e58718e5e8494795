/*
 * Turns a glyph layer of a loaded font document into a detached copy whose outlines start at x 0
 * on the baseline. The constructor reads the baseline and clip paths from the source, copies the
 * layer with its transforms written into the coordinates, measures the copy, moves it and then
 * records its commands. Measuring sets the left edge that the move subtracts, so those two steps
 * cannot change places. The layer must stay in its document throughout, because transforms and the
 * viewBox mapping are read there.
 */
#include "lib/lettering/glyph.h"

#include <limits>
#include <unordered_set>

#include "host/path.h"
#include "lib/commands.h"
#include "lib/svg/clip.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/string.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// A `use` keeps its own coordinates in x and y; moving it moves those.
void move_use_position(host::Node use, const host::Transform& t) {
    // A missing x or y counts as 0, so both attributes exist afterwards. With x 10, y 5 and a
    // translation by (-4, 2) they become 6 and 7.
    const double x = use.has("x") ? convert_length(use.get("x", "0")) : 0.0;
    const double y = use.has("y") ? convert_length(use.get("y", "0")) : 0.0;
    const host::Point p = t.apply(host::Point(x, y));
    use.set("x", toolkit::shortest_text(p.x));
    use.set("y", toolkit::shortest_text(p.y));
}

// Once the transform is part of the path data the attribute has to go, or it would apply a second
// time.
void transform_path(host::Node path, const host::Transform& t) {
    const host::Path d(path.get("d", ""));
    path.set("d", d.to_absolute().transform(t).to_string());
    path.remove_attribute("transform");
}

}  // namespace

// Only the first namedview directly under the root is searched.
double get_baseline(const host::Node& root) {
    host::Node namedview;
    for (host::Node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.has_tag(SODIPODI_NAMEDVIEW)) {
            namedview = child;
            break;
        }
    }
    if (!namedview) return 0;
    host::Document& document = root.document();
    for (host::Node guide = namedview.first_child(); guide; guide = guide.next_sibling()) {
        if (!guide.has_tag(SODIPODI_GUIDE) || guide.get(INKSCAPE_LABEL, "") != "baseline") continue;
        const std::vector<double> position = string_to_floats(guide.get("position", ""));
        // A guide without two readable numbers is passed over, and a later guide with the same
        // label can still supply the baseline.
        if (position.size() < 2) continue;
        // Guides count y up from the page's bottom edge in user units; the glyphs are
        // measured in document coordinates, so the baseline goes through the same viewBox
        // mapping as their content.
        const double user_y = document.page_height() - position[1];
        return get_viewbox_transform(root).apply(host::Point(position[0], user_y)).y;
    }
    return 0;
}

Glyph::Glyph(const host::Node& layer, std::string glyph_name) : name(std::move(glyph_name)) {
    const host::Node root = layer.root();
    baseline = get_baseline(root);

    // Runs before the copying, so that the copies carry the same ids that key the clip map.
    for (host::Node n : layer.descendants()) {
        if (host::Node clip = get_clip_element(n); clip) clips.emplace(n.ensure_id(), clip);
    }

    node = copy_no_children(layer);
    copy_children(layer, node);
    measure();
    move_to_origin(root);
    find_commands();
}

// Rebuilds the group tree level by level. Each transform is taken from the original child, since
// the copy stands outside the document and has no ancestors there to contribute theirs.
void Glyph::copy_children(const host::Node& from, host::Node& to) const {
    for (const host::Node& child : from.children()) {
        if (child.has_tag(SVG_GROUP_TAG)) {
            host::Node copy = to.append(copy_no_children(child));
            copy_children(child, copy);
            continue;
        }
        host::Node copy = to.append(child.copy(true));
        const host::Transform t = get_node_transform(child);
        if (copy.has("d")) {
            transform_path(copy, t);
        } else if (copy.has_tag(SVG_USE_TAG)) {
            move_use_position(copy, t);
        }
        if (!copy.has_tag(SVG_USE_TAG)) copy.remove_attribute("transform");
    }
}

// Takes the horizontal extent only: paths spanning 10 to 30 and 25 to 60 give min_x 10 and width
// 50. Connectors are skipped because they lead to command symbols and would widen the glyph.
void Glyph::measure() {
    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    for (const host::Node& n : node.descendants()) {
        if (!n.has_tag(SVG_PATH_TAG) || n.has(CONNECTION_END)) continue;
        const host::Path d(n.get("d", ""));
        if (d.empty()) continue;
        const toolkit::Box box = d.bounding_box();
        left = std::min(left, box.left);
        right = std::max(right, box.right);
    }
    // Without a measured path the limits are still infinity and minus infinity, which fails this
    // test. A purely vertical line passes with width 0.
    if (!(left <= right)) throw GlyphError("glyph '" + name + "' has no path");
    min_x = left;
    width = right - left;
}

// With min_x 10 and baseline 70, the point (10, 70) lands on (0, 0). Connectors move too, although
// they were not measured, so they stay attached to their symbols.
void Glyph::move_to_origin(const host::Node& root) {
    const host::Transform shift = host::Transform::translate(-min_x, -baseline);
    for (host::Node n : node.descendants()) {
        if (n.has_tag(SVG_PATH_TAG)) {
            transform_path(n, shift);
        } else if (n.has_tag(SVG_USE_TAG)) {
            move_use_position(n, shift);
        }
    }
    // The clip paths were baked into the user units of the document's root; they take the
    // viewBox mapping the content took, then the same move.
    const host::Transform clip_shift = shift * get_viewbox_transform(root);
    // Several objects can share one clip path; the set makes sure that it is shifted once, not
    // once per user.
    std::unordered_set<host::Node> moved;
    for (const auto& [id, clip] : clips) {
        if (!moved.insert(clip).second) continue;
        for (host::Node child : clip.children()) child.set_transform(clip_shift * child.transform());
    }
}

// Links run from symbol to connector to target. A symbol "u1" and a connector "c1" that starts at
// "#u1" and ends at "#p5" add {"c1", "u1"} under "p5".
void Glyph::find_commands() {
    const std::vector<host::Node> all = node.descendants();
    for (const host::Node& use : all) {
        if (!use.has_tag(SVG_USE_TAG)) continue;
        const std::string href = use.get(XLINK_HREF, "");
        if (!href.starts_with(COMMAND_HREF_PREFIX)) continue;
        const std::optional<std::string> use_id = use.id();
        if (!use_id) continue;
        const std::string start = "#" + *use_id;
        for (const host::Node& connector : all) {
            if (connector.get(CONNECTION_START, "") != start) continue;
            const std::optional<std::string> end = connector.get(CONNECTION_END);
            const std::optional<std::string> connector_id = connector.id();
            if (end && connector_id) {
                const std::string target = end->starts_with("#") ? end->substr(1) : *end;
                commands[target].push_back({*connector_id, *use_id});
            }
            // The first connector that starts at the symbol settles the search, even if it lacks
            // an end or an id and so adds nothing.
            break;
        }
    }
}

}  // namespace korvanell
