/*
 * Resolves a linear gradient's vector and stops when its attributes may come from linked
 * gradients. The lookups start from href_chain(), which is walked afresh on each call, so nothing
 * is cached and an edit to the document shows at once. chain_attribute() picks the first value
 * found, coordinate() turns it into a number, and user_space_vector() and apply_transform() carry
 * the ends through the transform. Only apply_transform() changes the document.
 */
#include "host/gradient.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>

#include "host/errors.h"
#include "host/path.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace host {

namespace {

// Long enough for any real document, short enough that a crafted chain stays cheap.
constexpr std::size_t kMaxChain = 256;

bool is_gradient(const Node& n) { return n.has_tag("svg:linearGradient") || n.has_tag("svg:radialGradient"); }

// A number, a percentage (as a fraction) or a length with an absolute unit.
double read_value(std::string_view text, std::string_view what) {
    // Trailing letters are split off as the unit, then a lone percent sign: "12.5mm" gives 12.5
    // and "mm", "50%" gives 0.5. The exponent in "1e3" survives because the text ends in a digit.
    std::string_view s = toolkit::trim(text);
    std::string_view unit;
    std::size_t end = s.size();
    while (end > 0 && std::isalpha(static_cast<unsigned char>(s[end - 1]))) --end;
    if (end == s.size() && end > 0 && s[end - 1] == '%') --end;
    unit = s.substr(end);
    if (const auto v = toolkit::parse_number(s.substr(0, end))) {
        if (unit.empty()) return *v;
        if (unit == "%") return *v / 100.0;
        // A unit without a factor falls through to the throw, just like an unreadable number.
        if (auto factor = unit_in_px(unit)) return *v * *factor;
    }
    throw ValueError("cannot read the gradient " + std::string(what) + " '" + std::string(text.substr(0, 100)) + "'");
}

std::optional<std::string> href_of(const Node& n) {
    if (auto h = n.get("xlink:href")) return h;
    return n.get("href");
}

}  // namespace

bool LinearGradient::is_linear_gradient(const Node& node) { return node && node.has_tag("svg:linearGradient"); }

LinearGradient::LinearGradient(Node element) : node_(element) {
    if (!is_linear_gradient(element))
        throw ValueError((element ? element.tag() : std::string("a missing element")) + " is not a linear gradient");
}

std::vector<Node> LinearGradient::href_chain() const {
    std::vector<Node> chain{node_};
    // The start element is in the set from the outset, so a link back to it ends the walk.
    std::unordered_set<Node> seen{node_};
    Node current = node_;
    while (chain.size() < kMaxChain) {
        const auto href = href_of(current);
        if (!href) break;
        const std::string_view ref = toolkit::trim(*href);
        // Only references within the same document are followed; anything else ends the chain.
        if (!ref.starts_with('#')) break;
        const Node next = node_.document().get_element_by_id(ref.substr(1));
        // The insert comes last, so only existing gradients enter the set, and a failed insert
        // means a repeat.
        if (!next || !is_gradient(next) || !seen.insert(next).second) break;
        chain.push_back(next);
        current = next;
    }
    return chain;
}

std::optional<std::string> LinearGradient::chain_attribute(std::string_view name, bool linear_only) const {
    for (const Node& n : href_chain()) {
        // A radial gradient is passed over, but the gradients behind it are still searched.
        if (linear_only && !n.has_tag("svg:linearGradient")) continue;
        // A present but blank attribute counts as found: coordinate() then uses its fallback and
        // does not look further along the chain.
        if (auto v = n.get(name)) return v;
    }
    return std::nullopt;
}

std::string LinearGradient::units() const {
    const auto v = chain_attribute("gradientUnits", false);
    // Any value other than userSpaceOnUse, misspelt ones included, reads as the default.
    return v && toolkit::trim(*v) == "userSpaceOnUse" ? "userSpaceOnUse" : "objectBoundingBox";
}

Transform LinearGradient::gradient_transform() const {
    const auto v = chain_attribute("gradientTransform", false);
    return v ? parse_transform(*v) : Transform();
}

double LinearGradient::coordinate(std::string_view name, double fallback) const {
    const auto v = chain_attribute(name, true);
    if (!v || toolkit::trim(*v).empty()) return fallback;
    return read_value(*v, name);
}

double LinearGradient::x1() const { return coordinate("x1", 0); }
double LinearGradient::y1() const { return coordinate("y1", 0); }
double LinearGradient::x2() const { return coordinate("x2", 1); }
double LinearGradient::y2() const { return coordinate("y2", 0); }

std::vector<GradientStop> LinearGradient::stops() const {
    std::vector<GradientStop> out;
    for (const Node& n : href_chain()) {
        bool any = false;
        double previous = 0;
        for (const Node& child : n.children()) {
            if (!child.has_tag("svg:stop")) continue;
            any = true;
            GradientStop stop;
            stop.node = child;
            const auto offset = child.get("offset");
            const double o = offset && !toolkit::trim(*offset).empty() ? read_value(*offset, "stop offset") : 0.0;
            // Offsets 0.5, 0.3 and 120% come out as 0.5, 0.5 and 1.
            stop.offset = std::max(previous, std::clamp(o, 0.0, 1.0));
            previous = stop.offset;
            const Style style = cascaded_style(child);
            stop.color = style.get("stop-color", "black");
            stop.opacity = style.get("stop-opacity", "1");
            out.push_back(std::move(stop));
        }
        // Stops are never merged: the first gradient with a stop child supplies the whole list.
        if (any) break;
    }
    return out;
}

std::pair<Point, Point> LinearGradient::user_space_vector(const Box& object_box) const {
    Transform t = gradient_transform();
    if (!user_space()) {
        // Maps the unit square onto the box: with left 10 and width 200, x = 0.5 lands at 110.
        const Transform box(object_box.width(), 0, 0, object_box.height(), object_box.left, object_box.top);
        // The gradient's own transform works in box fractions, so it has to act before the mapping
        // onto the box.
        t = box * t;
    }
    return {t.apply(start()), t.apply(end())};
}

void LinearGradient::apply_transform() {
    const auto text = chain_attribute("gradientTransform", false);
    if (!text) return;
    const Transform t = parse_transform(*text);
    // Both ends are computed before the first write, because start() and end() read the very
    // attributes that are about to be replaced.
    const Point a = t.apply(start()), b = t.apply(end());
    auto write = [&](const char* name, double v) {
        std::string s;
        append_path_number(s, v);
        node_.set(name, s);
    };
    // All four are written here even if they were inherited, so the linked gradients keep their
    // values.
    write("x1", a.x);
    write("y1", a.y);
    write("x2", b.x);
    write("y2", b.y);
    // Removed before the check below, which can then find only an inherited transform.
    node_.remove_attribute("gradientTransform");
    // A transform inherited through the link would still apply: neutralise it here.
    if (chain_attribute("gradientTransform", false)) node_.set("gradientTransform", "scale(1)");
}

}  // namespace host
