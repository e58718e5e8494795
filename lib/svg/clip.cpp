/*
 * Turns the clip paths that apply to an SVG element into polygon geometry. A `clip-path` reference
 * is resolved to its node, the element's path effects decide how that node is read, and the chosen
 * outline is transformed, flattened and built into one repaired polygon. `get_clip_region` does
 * this for a single element, while `get_clip_path` also climbs the ancestors and combines the
 * regions of the groups it meets with the element's own. Nothing is cached: every call reads the
 * document again.
 */
#include "lib/svg/clip.h"

#include <algorithm>
#include <cmath>

#include "host/shapes.h"
#include "host/superpath.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// The spelling must match exactly: "TRUE" or " 1" counts as false, as does an absent attribute.
bool is_true(const std::optional<std::string>& value) {
    return value && (*value == "1" || *value == "true" || *value == "True");
}

// "url(#id)", "url('#id')" -> "id"; empty when the text is no local reference.
std::string referenced_id(std::string_view value) {
    // The prefix and suffix tests together guarantee at least five characters, so the length
    // passed to `substr` cannot underflow. For "url( '#a' )" the inner trim leaves "'#a'", the
    // quotes go next, and "a" is returned.
    std::string_view s = toolkit::trim(value);
    if (!s.starts_with("url(") || !s.ends_with(")")) return {};
    s = toolkit::trim(s.substr(4, s.size() - 5));
    // The size test keeps a lone quote character from matching itself as both opening and closing
    // quote.
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    if (!s.starts_with("#")) return {};
    return std::string(s.substr(1));
}

// Shoelace sum. The modulo joins the last point to the first, so a list that already repeats its
// first point gives the same area, and `abs` drops the winding direction. The square (0,0), (2,0),
// (2,2), (0,2) sums to 0 + 4 + 4 + 0 = 8, giving 4.
double enclosed_area(const std::vector<Point>& points) {
    double sum = 0;
    for (std::size_t i = 0, n = points.size(); i < n; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::abs(sum) / 2;
}

std::optional<Geometry> region_of_outline(const host::Path& outline, const host::Transform& transform) {
    host::CubicSuperPath csp = host::CubicSuperPath(outline).transform(transform);
    std::vector<std::vector<Point>> lists;
    for (const auto& points : csp.flattened_points(0.1)) {
        // A closed triangle that repeats its first point has four points and is kept; anything
        // shorter is dropped.
        if (points.size() <= 3) continue;
        std::vector<Point> list;
        list.reserve(points.size());
        for (const Point& v : points) list.emplace_back(v.x, v.y);
        lists.push_back(std::move(list));
    }
    if (lists.empty()) return std::nullopt;
    std::vector<double> areas;
    std::vector<std::size_t> order(lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        order[i] = i;
        areas.push_back(enclosed_area(lists[i]));
    }
    // Indices are sorted instead of the lists, so `areas` stays aligned with `lists`. Outlines of
    // equal area keep their path order, which makes the choice of shell repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
    std::vector<std::vector<Point>> holes;
    for (std::size_t i = 1; i < order.size(); ++i) holes.push_back(lists[order[i]]);
    return Geometry::polygon(lists[order[0]], holes).make_valid();
}

host::Node first_powerclip_path(const host::Node& clip) {
    host::Node found;
    clip.walk([&](host::Node n) {
        // Once a match is held, later visits change nothing, so the first match in walk order
        // wins.
        if (found) return false;
        if (n != clip && n.has_tag(SVG_PATH_TAG) && n.get("class") == "powerclip") {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace

// The first reference in the semicolon-separated list that resolves to a powerclip effect decides
// the mode; other effects and unresolved ids are passed over. With "#a;#b", the first round looks
// up "a" and the second "b".
ClipMode get_clip_mode(const host::Node& element) {
    std::optional<std::string> effects = element.get(PATH_EFFECT);
    if (!effects) return ClipMode::Standard;
    std::string_view rest = *effects;
    while (true) {
        std::size_t end = rest.find(';');
        std::string_view reference = toolkit::trim(rest.substr(0, end));
        if (reference.starts_with("#")) reference.remove_prefix(1);
        if (!reference.empty()) {
            host::Node effect = element.document().get_element_by_id(reference);
            if (effect && effect.get("effect") == "powerclip") {
                // Tested before `inverse`, so an effect with both flags set is ignored.
                if (is_true(effect.get("hide_clip")) || is_true(effect.get("flatten"))) return ClipMode::Ignore;
                if (is_true(effect.get("inverse"))) return ClipMode::Inverse;
                return ClipMode::Effect;
            }
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return ClipMode::Standard;
}

// Gives a null node when the attribute is absent or is no local reference, so callers must test
// the result.
host::Node get_clip_element(const host::Node& element) {
    std::optional<std::string> value = element.get("clip-path");
    if (!value) return {};
    std::string id = referenced_id(*value);
    if (id.empty()) return {};
    return element.document().get_element_by_id(id);
}

// Nearest group first. The node's own clip is not included, and ancestors that are not groups are
// passed over.
std::vector<host::Node> get_clips(const host::Node& node) {
    std::vector<host::Node> clips;
    for (host::Node parent = node.parent(); parent; parent = parent.parent()) {
        if (!parent.has_tag(SVG_GROUP_TAG)) continue;
        if (host::Node clip = get_clip_element(parent)) clips.push_back(clip);
    }
    return clips;
}

std::optional<Geometry> get_clip_region(const host::Node& element) {
    host::Node clip = get_clip_element(element);
    if (!clip) return std::nullopt;
    // `Effect` and `Standard` both fall through to the last return; only `Ignore` and `Inverse`
    // are treated apart.
    ClipMode mode = get_clip_mode(element);
    if (mode == ClipMode::Ignore) return std::nullopt;
    host::Transform composed = element.composed_transform();
    host::Transform mapping = get_viewbox_transform(element.document().root());
    if (mode == ClipMode::Inverse) {
        host::Node path = first_powerclip_path(clip);
        if (!path) return std::nullopt;
        // The composed transform applies first, then the path's own and those of the
        // groups between it and the clip element; that order is how stored documents
        // were read and stays.
        return region_of_outline(host::shape_path(path), mapping * compose_parent_transforms(path, composed));
    }
    // The clip element's own transform is not used.
    return region_of_outline(host::combined_path(clip), mapping * composed);
}

std::optional<Geometry> get_clip_path(const host::Node& node) {
    auto usable = [](std::optional<Geometry> region) -> std::optional<Geometry> {
        // Collections (as a repair may give) become plain multi-polygons before they meet
        // the intersection.
        if (!region) return std::nullopt;
        Geometry polygons = ensure_multi_polygon(*region);
        if (polygons.is_empty()) return std::nullopt;
        return polygons;
    };
    std::optional<Geometry> region = usable(get_clip_region(node));
    for (host::Node parent = node.parent(); parent; parent = parent.parent()) {
        if (!parent.has_tag(SVG_GROUP_TAG)) continue;
        std::optional<Geometry> group_region = usable(get_clip_region(parent));
        if (!group_region) continue;
        if (region)
            region = usable(region->intersection(*group_region));
        else
            region = std::move(group_region);
    }
    return region;
}

}  // namespace korvanell
