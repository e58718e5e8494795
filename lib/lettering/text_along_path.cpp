#include "lib/lettering/text_along_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/errors.h"
#include "host/extension.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/elements/stroke.h"
#include "lib/geometry/geos.h"
#include "lib/i18n.h"
#include "lib/lettering/font.h"
#include "lib/lettering/lettering_settings.h"
#include "lib/lettering/utils.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view LETTER_GROUP = "korvanell:letter-group";

// ---- stored settings -------------------------------------------------------------------
// The stored object is user data: a value of the wrong kind counts as its default.

double number_setting(const json& settings, const char* key, double fallback) {
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_number()) return fallback;
    const double value = it->get<double>();
    return std::isfinite(value) ? value : fallback;
}

int code_setting(const json& settings, const char* key) {
    const double value = number_setting(settings, key, 0);
    return value >= 0 && value <= 16 ? static_cast<int>(value) : 0;
}

bool bool_setting(const json& settings, const char* key) {
    const auto it = settings.find(key);
    if (it == settings.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return false;
}

std::string text_setting(const json& settings, const char* key) {
    const auto it = settings.find(key);
    return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// ---- boxes -----------------------------------------------------------------------------

bool is_hidden(const host::Node& node) {
    if (toolkit::trim(node.get("display", "")) == "none") return true;
    const std::optional<std::string> display = host::Style(node.get("style", "")).get("display");
    return display && toolkit::trim(*display) == "none";
}

bool is_group(const host::Node& node) { return node.has_tag(SVG_GROUP_TAG) || node.has_tag(SVG_LINK_TAG); }

// The box of what `node` shows, in its parent's coordinates mapped by `t`: hidden elements
// (the command symbols while the glyphs are measured) are left out.
Box visible_box(const host::Node& node, const host::Transform& t) {
    if (is_hidden(node)) return {};
    try {
        if (is_group(node)) {
            const host::Transform inner = t * node.transform();
            Box box;
            for (const host::Node& child : node.children()) box |= visible_box(child, inner);
            return box;
        }
        if (node.has_tag(SVG_DEFS_TAG) || node.has_tag(SVG_CLIPPATH_TAG) || node.has_tag(SVG_MASK_TAG) ||
            node.has_tag(SVG_SYMBOL_TAG) || node.has_tag(SVG_METADATA_TAG))
            return {};
        return host::bounding_box(node, t);
    } catch (const host::ValueError&) {
        // An unreadable transform or shape shows nothing to measure.
        return {};
    }
}

// ---- the path --------------------------------------------------------------------------

// The first line of at least two distinct points of the shape, in page units.
std::optional<Geometry> path_line(const host::Node& path) {
    try {
        const Stroke stroke(path);
        const Geometry& lines = stroke.as_multi_line_string();
        if (lines.is_null() || lines.is_empty()) return std::nullopt;
        for (const GeometryView part : lines.parts()) {
            // A single point, even written twice, gives no direction to follow.
            if (part.num_coordinates() >= 2 && part.length() > 0) return part.clone();
        }
    } catch (const host::ValueError&) {
    } catch (const geos::GeosError&) {}
    return std::nullopt;
}

// A curve of the path with its length measured once.
struct Track {
    Geometry line;
    double length = 0;

    explicit Track(Geometry l) : line(std::move(l)), length(usable() ? line.length() : 0) {}
    bool usable() const { return !line.is_null() && !line.is_empty(); }

    // The point at distance `d`; distances beyond the ends give the end points.
    Point at(double d) const {
        if (!(d > 0)) d = 0;
        d = std::min(d, length);
        return line.interpolate(d).first_coord();
    }
};

// The next line's curve: the offset on the left side of `track`. An offset that falls apart
// (around a tight bend) is followed part after part, joined where the parts end; one that
// vanishes gives an empty curve.
Track offset_track(const Track& track, double distance) {
    try {
        Geometry offset = track.line.offset_curve(distance, 16);
        if (offset.is_empty() || offset.type() == geos::GeomType::LineString) return Track(std::move(offset));
        Geometry merged = offset.line_merge();
        if (merged.type() == geos::GeomType::LineString) return Track(std::move(merged));
        std::vector<Point> points;
        for (const GeometryView part : merged.parts()) {
            for (const Point& p : part.coords()) {
                if (points.empty() || points.back() != p) points.push_back(p);
            }
        }
        if (points.size() >= 2) return Track(Geometry::line_string(points));
    } catch (const geos::GeosError&) {}
    return Track(Geometry());
}

// ---- the rendered structure ------------------------------------------------------------

bool is_glyph(const host::Node& node) { return node.get(LETTER_GROUP, "") == "glyph"; }

// Multiplies each group's transform into its children, parent first, down to the glyph
// groups, so that every glyph group carries the whole chain and the groups above carry none.
void push_transforms_down(host::Node group) {
    const host::Transform t = group.transform();
    for (host::Node child : group.children()) {
        if (!t.is_identity()) child.set_transform(t * child.transform());
        if (child.has_tag(SVG_GROUP_TAG) && !is_glyph(child)) push_transforms_down(child);
    }
    group.set_transform(host::Transform());
}

struct Line {
    // Word groups, each with its glyph groups, in reading order.
    std::vector<std::vector<host::Node>> words;
    std::size_t glyph_count = 0;
};

Line reading_order(const host::Node& line_group, bool backwards) {
    Line line;
    for (const host::Node& word : line_group.children()) {
        if (!word.has_tag(SVG_GROUP_TAG)) continue;
        std::vector<host::Node> glyphs;
        for (const host::Node& glyph : word.children()) {
            if (is_glyph(glyph)) glyphs.push_back(glyph);
        }
        if (glyphs.empty()) continue;
        if (backwards) std::reverse(glyphs.begin(), glyphs.end());
        line.glyph_count += glyphs.size();
        line.words.push_back(std::move(glyphs));
    }
    if (backwards) std::reverse(line.words.begin(), line.words.end());
    return line;
}

// The command symbols inside the glyphs that are shown; they are hidden while the glyphs are
// measured and shown again afterwards.
std::vector<host::Node> shown_command_groups(const std::vector<host::Node>& glyphs) {
    std::vector<host::Node> groups;
    for (const host::Node& glyph : glyphs) {
        for (const host::Node& node : glyph.descendants()) {
            if (node.has_tag(SVG_GROUP_TAG) && node.get("id", "").starts_with("command_group") && !is_hidden(node))
                groups.push_back(node);
        }
    }
    return groups;
}

void set_display(std::vector<host::Node>& nodes, std::string_view display) {
    for (host::Node node : nodes) {
        host::Style style(node.get("style", ""));
        style.set("display", display);
        node.set("style", style.to_string());
    }
}

// ---- placement -------------------------------------------------------------------------

struct Layout {
    std::string_view text_position;
    std::string_view vertical_alignment;
    double line_step = 0;  // page units between two lines
    bool reverse_odd_lines = false;
    bool rtl = false;
    bool cross_stitch = false;
    host::Transform page_to_user;  // page units to the document's user units
};

double angle_between(const Point& first, const Point& last) {
    if (first == last) return 0;
    const double degrees = std::atan2(last.y - first.y, last.x - first.x) * 180 / std::numbers::pi;
    const double a = std::fmod(degrees, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// The cross-stitch grid of every shape of the glyph turns with the glyph about its point on
// the path.
void mark_cross_stitch(const host::Node& glyph, double angle, const Point& first, const Layout& layout) {
    const Point o = layout.page_to_user.apply(first);
    for (host::Node shape : glyph.descendants()) {
        if (!tag_in(shape.tag(), EMBROIDERABLE_TAGS) || shape.get("id", "").starts_with("command_connector")) continue;
        Box box;
        try {
            box = host::bounding_box(shape, shape.parent().composed_transform());
        } catch (const host::ValueError&) {
            continue;
        }
        if (box.empty()) continue;
        const Point c = box.center();
        shape.set("korvanell:cross_rotation", toolkit::shortest_text(angle));
        shape.set("inkscape:transform-center-x", toolkit::shortest_text(o.x - c.x));
        shape.set("inkscape:transform-center-y", toolkit::shortest_text(c.y - o.y));
    }
}

void lay_line(const host::Node& line_group, std::size_t index, const Track& track, const Layout& layout) {
    const Box line_box = visible_box(line_group, host::Transform());
    if (line_box.empty()) return;
    const double width = line_box.width();

    bool backwards = layout.reverse_odd_lines && index % 2 == 1;
    if (layout.rtl) backwards = !backwards;
    const Line line = reading_order(line_group, backwards);
    if (line.words.empty()) return;

    double h = line_box.bottom;
    if (layout.vertical_alignment == "bottom") {
        h = line_box.top;
    } else if (layout.vertical_alignment == "baseline") {
        h = static_cast<double>(index) * layout.line_step;
    }

    // A line of one glyph has no gap to share the rest of the path out to.
    double extra = 0;
    const std::size_t gaps = (line.glyph_count - 1) + (line.words.size() - 1);
    if (layout.text_position == "stretch" && gaps > 0) extra = (track.length - width) / static_cast<double>(gaps);

    double d = 0;
    if (layout.text_position == "center") d = (track.length - width) / 2;
    if (layout.text_position == "right") d = track.length - width;

    std::optional<Box> previous;
    for (const std::vector<host::Node>& word : line.words) {
        for (host::Node glyph : word) {
            const host::Node parent = glyph.parent();
            const host::Transform to_page = get_node_transform(parent);
            const Box b = visible_box(glyph, host::Transform());
            const Box t = visible_box(glyph, to_page);
            const double w = t.width();
            if (previous && !t.empty()) d += (t.left - previous->right) + extra;

            const Point first = track.at(d);
            const Point last = track.at(d + w);
            const double a = angle_between(first, last);
            const double left = b.empty() ? 0 : b.left;
            const host::Transform placed = host::inverse(to_page) * host::Transform::rotate(a, first.x, first.y) *
                                           host::Transform::translate(first.x - left, first.y - h) * glyph.transform();
            glyph.set_transform(placed);
            if (layout.cross_stitch) mark_cross_stitch(glyph, a, first, layout);

            d += w;
            if (!t.empty()) previous = t;
        }
        d += extra;
    }
}

}  // namespace

TextAlongPath::TextAlongPath(host::Node svg, host::Node text, host::Node path, std::string_view text_position,
                             std::string_view vertical_alignment) {
    std::optional<Geometry> path_geometry = path_line(path);
    if (!path_geometry) {
        host::errormsg(_("The path to lay the text along has no line of two points or more."));
        return;
    }

    const json settings = read_plain_lettering_settings(text);
    std::optional<Font> font;
    if (const auto it = settings.find("font"); it != settings.end() && it->is_string())
        font = get_font_by_id(it->get<std::string>(), false);
    if (!font) {
        host::errormsg(_("Couldn't identify the font specified in the lettering group."));
        return;
    }
    // A font without variant files fails here, before the document is touched.
    font->has_variants();

    double scale = number_setting(settings, "scale", 100);
    if (!(scale > 0)) scale = 100;
    const double f = scale / 100;
    const bool back_and_forth = bool_setting(settings, "back_and_forth");
    const double line_height = number_setting(settings, "line_height", 0);

    // Re-render in page units: the group's content maps to the page as it is.
    text.set_transform(host::inverse(get_node_transform(text.parent())));
    host::Node destination;
    for (const host::Node& child : text.children()) {
        if (child.has_tag(SVG_GROUP_TAG)) {
            destination = child;
            break;
        }
    }
    if (!destination) {
        destination = text.insert(0, text.document().create_element(SVG_GROUP_TAG));
        destination.set_label(destination_group_label(font->name(), scale));
    }
    destination.set("transform", destination_group_transform(scale));
    for (host::Node child : destination.children()) child.remove();

    // Colour sorting would take shapes out of their glyph groups, which are placed one by one.
    font->render_text(text_setting(settings, "text"), destination, std::nullopt, back_and_forth,
                      code_setting(settings, "trim_option"), bool_setting(settings, "use_trim_symbols"), 0,
                      code_setting(settings, "text_align"), number_setting(settings, "letter_spacing", 0),
                      number_setting(settings, "word_spacing", 0), line_height);

    std::vector<host::Node> glyphs;
    for (const host::Node& node : destination.descendants()) {
        if (is_glyph(node)) glyphs.push_back(node);
    }
    if (glyphs.empty()) {
        host::errormsg(_("The text doesn't contain any glyphs."));
        return;
    }
    push_transforms_down(destination);

    std::vector<host::Node> command_groups = shown_command_groups(glyphs);
    set_display(command_groups, "none");

    Layout layout;
    layout.text_position = text_position;
    layout.vertical_alignment = vertical_alignment;
    layout.line_step = (font->leading() + line_height * PIXELS_PER_MM) * f;
    layout.reverse_odd_lines = back_and_forth && font->reversible();
    layout.rtl = font->text_direction() == "rtl";
    const std::vector<std::string> keywords = font->keywords();
    layout.cross_stitch = std::find(keywords.begin(), keywords.end(), "crossstitch") != keywords.end();
    layout.page_to_user = host::inverse(get_viewbox_transform(svg));

    Track track(std::move(*path_geometry));
    const std::vector<host::Node> lines = destination.children();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A curve that an offset has used up (a small closed path) carries no further lines;
        // they stay where the renderer put them.
        if (!track.usable()) break;
        lay_line(lines[i], i, track, layout);
        if (i + 1 < lines.size()) track = offset_track(track, layout.line_step);
    }

    set_display(command_groups, "inline");
}

}  // namespace korvanell
