#include "host/shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "host/errors.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace host {

namespace {

// Reads a number at the front of `s` (SVG number syntax), advancing `s`; nullopt when none.
std::optional<double> take_number(std::string_view& s) {
    const auto number = toolkit::scan_number(s);
    if (!number) return std::nullopt;
    s.remove_prefix(number->length);
    return number->value;
}

double read_length(const Node& node, std::string_view name, std::string_view text) {
    std::string_view s = toolkit::trim(text);
    const auto value = take_number(s);
    if (value) {
        const std::string_view unit = toolkit::trim(s);
        if (unit.empty()) return *value;
        if (auto factor = unit_in_px(unit)) return *value * *factor;
    }
    throw ValueError("cannot read the length '" + std::string(text.substr(0, 100)) + "' of " + node.tag() +
                     " attribute " + std::string(name));
}

std::vector<Point> read_points(const Node& node) {
    const std::string text = node.get("points", "");
    std::string_view s = text;
    std::vector<double> numbers;
    while (true) {
        while (!s.empty() && (toolkit::is_blank(s.front()) || s.front() == ',')) s.remove_prefix(1);
        if (s.empty()) break;
        const auto v = take_number(s);
        if (!v) {
            throw ValueError("cannot read the points of " + node.tag() + " at '" + std::string(s.substr(0, 20)) + "'");
        }
        numbers.push_back(*v);
    }
    std::vector<Point> points;
    points.reserve(numbers.size() / 2);
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) points.push_back({numbers[i], numbers[i + 1]});
    return points;
}

// The radius given by `name`, or nullopt for a missing, "auto" or negative value.
std::optional<double> radius(const Node& node, std::string_view name) {
    const auto text = node.get(name);
    if (!text || toolkit::trim(*text).empty() || toolkit::trim(*text) == "auto") return std::nullopt;
    const double v = read_length(node, name, *text);
    if (v < 0) return std::nullopt;
    return v;
}

Path ellipse_path(double cx, double cy, double rx, double ry) {
    if (!(rx > 0 && ry > 0)) return Path();
    return Path({
        PathCommand('M', {cx + rx, cy}),
        PathCommand('A', {rx, ry, 0, 0, 1, cx, cy + ry}),
        PathCommand('A', {rx, ry, 0, 0, 1, cx - rx, cy}),
        PathCommand('A', {rx, ry, 0, 0, 1, cx, cy - ry}),
        PathCommand('A', {rx, ry, 0, 0, 1, cx + rx, cy}),
        PathCommand('Z', {}),
    });
}

Path rect_path(const Node& node) {
    const double x = length_attribute(node, "x"), y = length_attribute(node, "y");
    const double w = length_attribute(node, "width"), h = length_attribute(node, "height");
    if (!(w > 0 && h > 0)) return Path();
    std::optional<double> rx = radius(node, "rx"), ry = radius(node, "ry");
    if (!rx) rx = ry;
    if (!ry) ry = rx;
    const double rxv = std::min(rx.value_or(0.0), w / 2), ryv = std::min(ry.value_or(0.0), h / 2);
    if (rxv <= 0 || ryv <= 0) {
        return Path({PathCommand('M', {x, y}), PathCommand('H', {x + w}), PathCommand('V', {y + h}),
                     PathCommand('H', {x}), PathCommand('Z', {})});
    }
    return Path({
        PathCommand('M', {x + rxv, y}),
        PathCommand('H', {x + w - rxv}),
        PathCommand('A', {rxv, ryv, 0, 0, 1, x + w, y + ryv}),
        PathCommand('V', {y + h - ryv}),
        PathCommand('A', {rxv, ryv, 0, 0, 1, x + w - rxv, y + h}),
        PathCommand('H', {x + rxv}),
        PathCommand('A', {rxv, ryv, 0, 0, 1, x, y + h - ryv}),
        PathCommand('V', {y + ryv}),
        PathCommand('A', {rxv, ryv, 0, 0, 1, x + rxv, y}),
        PathCommand('Z', {}),
    });
}

// Containers whose content is not drawn where it stands.
bool holds_definitions(const Node& node) {
    for (const char* tag :
         {"svg:defs", "svg:clipPath", "svg:mask", "svg:symbol", "svg:pattern", "svg:marker", "svg:metadata"})
        if (node.has_tag(tag)) return true;
    return false;
}

// Long enough for real documents, short enough that clones of clones cannot loop or fan out
// without end.
constexpr int kMaxUseDepth = 32;
constexpr std::size_t kMaxUseExpansions = 50'000;

using GeometryVisitor = std::function<void(const Path&, const Transform&)>;

// Calls the visitor for every shape that `top` draws, in document order, with the map from
// the shape's own coordinates to the coordinates in which `t` was given (the element's own
// transform is already part of `t`). With `children_only` the element itself is not drawn,
// only its children (a container asked for what it holds).
//
// The walk keeps its own stack instead of recursing, so that groups nested to any depth
// cannot exhaust the call stack. A `use` keeps its target on `active` while the target's
// content is drawn, to refuse links that loop back.
void visit(const Node& top, const Transform& t, bool children_only, const GeometryVisitor& fn) {
    struct Step {
        Node node;  // null: the end of a use target's content
        Transform t;
        bool own = false;  // the node's own transform still goes after `t`
    };
    std::vector<Step> pending;
    std::vector<Node> active;
    std::size_t expansions = 0;
    // Children go on the stack last first, so that they come off in document order.
    auto push_children = [&](const Node& node, const Transform& m) {
        const std::vector<Node> children = node.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (holds_definitions(*it)) continue;
            pending.push_back({*it, m, true});
        }
    };
    if (children_only)
        push_children(top, t);
    else
        pending.push_back({top, t, false});
    while (!pending.empty()) {
        Step step = std::move(pending.back());
        pending.pop_back();
        const Node& node = step.node;
        if (step.own) step.t = step.t * node.transform();
        if (!node) {
            active.pop_back();
        } else if (is_shape(node)) {
            fn(shape_path(node), step.t);
        } else if (node.has_tag("svg:use")) {
            if (active.size() >= kMaxUseDepth) continue;
            auto href = node.get("xlink:href");
            if (!href) href = node.get("href");
            if (!href || !toolkit::trim(*href).starts_with('#')) continue;
            const Node target = node.document().get_element_by_id(toolkit::trim(*href).substr(1));
            if (!target || target == node || target.is_ancestor_of(node)) continue;
            if (std::find(active.begin(), active.end(), target) != active.end()) continue;
            if (++expansions > kMaxUseExpansions) throw ValueError("too many linked copies to draw");
            const Transform moved =
                step.t * Transform::translate(length_attribute(node, "x"), length_attribute(node, "y"));
            active.push_back(target);
            pending.push_back({Node(), Transform(), false});
            if (target.has_tag("svg:symbol"))
                push_children(target, moved);
            else
                pending.push_back({target, moved, true});
        } else {
            // Definitions met on the way down are skipped; asked for directly (a clip path),
            // their content is what they stand for.
            push_children(node, step.t);
        }
    }
}

}  // namespace

double length_attribute(const Node& node, std::string_view name, double fallback) {
    const auto text = node.get(name);
    if (!text || toolkit::trim(*text).empty()) return fallback;
    return read_length(node, name, *text);
}

bool is_shape(const Node& node) {
    for (const char* tag :
         {"svg:path", "svg:rect", "svg:circle", "svg:ellipse", "svg:line", "svg:polyline", "svg:polygon"})
        if (node.has_tag(tag)) return true;
    return false;
}

Path shape_path(const Node& node) {
    if (node.has_tag("svg:path")) return Path(node.get("d", ""));
    if (node.has_tag("svg:rect")) return rect_path(node);
    if (node.has_tag("svg:circle")) {
        const double r = length_attribute(node, "r");
        return ellipse_path(length_attribute(node, "cx"), length_attribute(node, "cy"), r, r);
    }
    if (node.has_tag("svg:ellipse")) {
        std::optional<double> rx = radius(node, "rx"), ry = radius(node, "ry");
        if (!rx) rx = ry;
        if (!ry) ry = rx;
        return ellipse_path(length_attribute(node, "cx"), length_attribute(node, "cy"), rx.value_or(0), ry.value_or(0));
    }
    if (node.has_tag("svg:line")) {
        return Path({PathCommand('M', {length_attribute(node, "x1"), length_attribute(node, "y1")}),
                     PathCommand('L', {length_attribute(node, "x2"), length_attribute(node, "y2")})});
    }
    const bool polygon = node.has_tag("svg:polygon");
    if (polygon || node.has_tag("svg:polyline")) {
        const std::vector<Point> points = read_points(node);
        std::vector<PathCommand> cmds;
        cmds.reserve(points.size() + 1);
        for (std::size_t i = 0; i < points.size(); ++i)
            cmds.push_back(PathCommand(i == 0 ? 'M' : 'L', {points[i].x, points[i].y}));
        if (polygon && !cmds.empty()) cmds.push_back(PathCommand('Z', {}));
        return Path(std::move(cmds));
    }
    throw ValueError(node.tag() + " is not a shape");
}

Path combined_path(const Node& container) {
    Path out;
    const GeometryVisitor fn = [&](const Path& p, const Transform& t) { out.append(p.transform(t)); };
    visit(container, Transform(), true, fn);
    return out;
}

Path element_path(const Node& node) {
    Path out;
    const GeometryVisitor fn = [&](const Path& p, const Transform& t) {
        out.append(t.is_identity() ? p : p.transform(t));
    };
    visit(node, Transform(), false, fn);
    return out;
}

Node convert_to_path(Node shape) {
    if (shape.has_tag("svg:path")) return shape;
    const Path path = shape_path(shape);
    Node replacement = shape.document().create_element("svg:path");
    static constexpr std::string_view geometry[] = {"x",  "y", "width", "height", "rx", "ry", "cx",
                                                    "cy", "r", "x1",    "y1",     "x2", "y2", "points"};
    const auto id = shape.get("id");
    for (const auto& [name, value] : shape.attributes()) {
        if (name == "id" || std::find(std::begin(geometry), std::end(geometry), name) != std::end(geometry)) continue;
        replacement.set(name, value);
    }
    replacement.set("d", path.to_string());
    // The id moves over only once the shape has let go of it, so it is not seen as a clash.
    shape.remove_attribute("id");
    if (shape.parent()) shape.replace_with(replacement);
    if (id) replacement.set("id", *id);
    return replacement;
}

void apply_transform_to_path(Node path) {
    const Transform t = path.transform();
    if (!t.is_identity()) path.set("d", Path(path.get("d", "")).transform(t).to_string());
    path.remove_attribute("transform");
}

Box bounding_box(const Node& node, const Transform& t) {
    Box box;
    const GeometryVisitor fn = [&](const Path& p, const Transform& m) { box.add(p.bounding_box(m)); };
    visit(node, t * node.transform(), false, fn);
    return box;
}

}  // namespace host
