#include "lib/extensions/satin/stroke_to_lpe_satin.h"

#include <algorithm>
#include <cmath>

#include "host/errors.h"
#include "host/path.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/elements/empty_d_object.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/utils/string.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

constexpr std::string_view EFFECT_MARK = "korvanell-effect";
// The stroke width that the editor shows a path-effect satin with, in screen px.
constexpr double SATIN_STROKE_WIDTH_PX = 0.756;
constexpr double MIN_WIDTH_MM = 0.5;

const SatinPattern* find_pattern(std::string_view name) {
    for (const auto& entry : satin_patterns)
        if (entry.name == name) return &entry.pattern;
    return nullptr;
}

std::vector<std::string> split_effects(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(';', start);
        entries.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return entries;
}

std::string join_effects(const std::vector<std::string>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) text += ';';
        text += entries[i];
    }
    return text;
}

// The position of the first entry of the node's effect list that links one of our effects.
std::optional<std::size_t> our_effect_entry(const std::vector<std::string>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].find(EFFECT_MARK) != std::string::npos) return i;
    return std::nullopt;
}

std::vector<std::string> effect_entries(const host::Node& node) {
    const std::optional<std::string> effects = node.get(PATH_EFFECT);
    if (!effects || effects->empty()) return {};
    return split_effects(*effects);
}

std::optional<std::size_t> our_effect_entry(const host::Node& node) { return our_effect_entry(effect_entries(node)); }

bool is_stroke_or_satin(const EmbroideryElement& element) {
    return element.name() == Stroke::NAME || element.name() == SatinColumn::NAME;
}

// From the document's user units, which the pattern is measured in, to the node's own
// coordinates (the document's viewBox lies above both). The effect lays the pattern along
// the line in the node's coordinates, so a turn or a mirror of the node must not turn the
// pattern with it: only the node's scale counts, and a mirror flips the pattern back across
// the line. Throws ValueError when the node is flattened to nothing.
host::Transform user_units_to_node(const host::Node& node) {
    const host::Transform to_node = host::inverse(compose_parent_transforms(node, {}));
    if (to_node.b == 0 && to_node.c == 0 && to_node.a == to_node.d && to_node.a > 0) return to_node;
    const double scale = transform_scale(to_node);
    return host::Transform::scale(scale, to_node.determinant() < 0 ? -scale : scale);
}

}  // namespace

std::string SatinPattern::get_path(bool add_rungs, double min_width, double max_width, double length) const {
    host::Path rail(path);
    const Box box = rail.bounding_box();
    // The floor only keeps a pattern without width from a division by zero. It is taken in
    // the pattern's own box, where every pattern is far wider: in user units it would shorten
    // the repeats of a document with many units per millimetre.
    const double width = std::max(box.width(), 0.1);
    const double height = box.height();
    const double sx = length * (1 - REPEAT_SHORTFALL) / width;
    const double sy = height == 0 ? 1.0 : (max_width - min_width) / (2.0 * height);
    rail = rail.transform(host::Transform::scale(sx, sy));

    const host::Transform second_transform =
        flip ? host::Transform::scale(1, -1) * host::Transform::translate(0, min_width)
             : host::Transform::translate(0, -min_width);
    const host::Path second = rail.transform(second_transform);

    std::string out = rail.to_string() + " " + second.to_string();
    if (add_rungs) {
        const std::vector<Point> first_nodes = rail.end_points(), second_nodes = second.end_points();
        if (rung_node < first_nodes.size() && rung_node < second_nodes.size()) {
            const Point a = first_nodes[rung_node], b = second_nodes[rung_node];
            out += " M ";
            toolkit::append_shortest_text(out, a.x);
            out += ' ';
            toolkit::append_shortest_text(out, a.y + 0.1);
            out += " L ";
            toolkit::append_shortest_text(out, b.x);
            out += ' ';
            toolkit::append_shortest_text(out, b.y - 0.2);
        }
    }
    return out;
}

StrokeToLpeSatin::StrokeToLpeSatin() {
    arg_parser.add_option("pattern", host::OptionType::String, std::string("normal"),
                          {.label = "Pattern",
                           .choices = {{"normal", "Normal"},
                                       {"pearl", "Pearl"},
                                       {"diamond", "Diamond"},
                                       {"triangle", "Triangle"},
                                       {"square", "Square"},
                                       {"wave", "Wave"},
                                       {"arch", "Arch"}}});
    arg_parser.add_option("min-width", host::OptionType::Float, 1.5,
                          {.label = "Minimum width (mm)", .min = MIN_WIDTH_MM, .max = 100, .precision = 2});
    arg_parser.add_option("max-width", host::OptionType::Float, 7.0,
                          {.label = "Maximum width (mm)", .min = MIN_WIDTH_MM, .max = 100, .precision = 2});
    arg_parser.add_option("length", host::OptionType::Float, 15.0,
                          {.label = "Pattern length (mm)",
                           .description = "The length of one repeat of the pattern",
                           .min = 0.1,
                           .max = 1000,
                           .precision = 2});
    arg_parser.add_option("stretched", host::OptionType::Bool, false,
                          {.label = "Stretched", .description = "Stretch the repeats to fill the whole path"});
    arg_parser.add_option("rungs", host::OptionType::Bool, false, {.label = "Add rungs"});
    arg_parser.add_option("path-specific", host::OptionType::Bool, true,
                          {.label = "Path specific",
                           .description = "One effect for each path rather than one for every path of the pattern"});
}

host::Node StrokeToLpeSatin::_create_lpe_element(std::string_view pattern_name, const std::string& pattern_path,
                                                 std::string_view node_types, std::string_view copy_type,
                                                 const EmbroideryElement* element) {
    std::string id = std::string(EFFECT_ID_PREFIX) + std::string(pattern_name);
    if (element) id += "-" + host::Node(element->node).ensure_id("path");
    if (host::Node existing = document->get_element_by_id(id)) return existing;

    host::Node effect = document->defs().add_child(PATH_EFFECT);
    effect.set("id", id);
    effect.set("effect", "skeletal");
    effect.set("is_visible", "true");
    effect.set("lpeversion", "1");
    effect.set("pattern", pattern_path);
    effect.set("copytype", copy_type);
    effect.set("prop_scale", "1");
    effect.set("scale_y_rel", "false");
    effect.set("spacing", "0");
    effect.set("normal_offset", "0");
    effect.set("tang_offset", "0");
    effect.set("prop_units", "false");
    effect.set("vertical_pattern", "false");
    effect.set("hide_knot", "false");
    effect.set("fuse_tolerance", "0.2");
    effect.set("pattern-nodetypes", node_types);
    return effect;
}

host::Node StrokeToLpeSatin::_ensure_path_element(const EmbroideryElement& element) {
    if (element.node.has_tag(SVG_PATH_TAG)) return element.node;
    return host::convert_to_path(element.node);
}

void StrokeToLpeSatin::_process_stroke(const EmbroideryElement& element, host::Node effect) {
    host::Node node = _ensure_path_element(element);
    const std::string link = "#" + effect.id().value_or("");
    const std::optional<std::string> effects = node.get(PATH_EFFECT);
    if (!effects || effects->empty()) {
        node.set(PATH_EFFECT, link);
        node.set(ORIGINAL_D, node.get("d", ""));
    } else {
        node.set(PATH_EFFECT, *effects + ";" + link);
    }
    // The editor writes the path of the effect when it takes the document back.
    node.remove_attribute("d");
    node.set("korvanell:satin_column", "true");
    double width = document->viewport_to_uu(SATIN_STROKE_WIDTH_PX);
    // Widths are written in the node's own units: a scaled group must not thicken the line. A
    // turn alone rounds its scale off 1 in the last digit; it leaves the width as it is.
    const double scale = transform_scale(compose_parent_transforms(node, {}));
    if (scale > 0 && std::abs(scale - 1) >= 1e-12) width /= scale;
    host::Style style = host::node_style(node);
    style.set("stroke-width", toolkit::shortest_text(width));
    host::set_node_style(node, style);
}

void StrokeToLpeSatin::_process_satin_column(const EmbroideryElement& element, host::Node effect,
                                             const std::string& pattern_path, std::string_view copy_type) {
    host::Node node = element.node;
    std::vector<std::string> entries = effect_entries(node);
    const std::optional<std::size_t> position = our_effect_entry(entries);
    if (!position) {
        host::errormsg(_("Cannot convert a satin column into a live path effect satin. Please select a stroke."));
        return;
    }
    std::string* ours = &entries[*position];
    const std::string pattern_name = options.get_str("pattern");
    const bool path_specific = options.get_bool("path_specific");
    const std::string old_id = ours->starts_with('#') ? ours->substr(1) : *ours;
    const std::string pattern_part =
        old_id.size() > EFFECT_ID_PREFIX.size() ? old_id.substr(EFFECT_ID_PREFIX.size()) : std::string();
    const std::string new_id = effect.id().value_or("");
    // An effect the document no longer holds is taken as absent: the entry is simply replaced.
    if (host::Node old_effect = document->get_element_by_id(old_id); old_effect && old_effect.has_tag(PATH_EFFECT)) {
        if (!path_specific && pattern_part == pattern_name) {
            old_effect.set("pattern", pattern_path);
            old_effect.set("copytype", copy_type);
            node.remove_attribute("d");
            return;
        }
        // The element's own effect ends in "-" and its id; a shared one never does.
        const std::string own_suffix = "-" + node.id().value_or("");
        if (node.id() && old_id.ends_with(own_suffix)) {
            if (path_specific && pattern_part.starts_with(pattern_name)) {
                old_effect.set("pattern", pattern_path);
                old_effect.set("copytype", copy_type);
            } else if (old_id != new_id) {
                old_effect.remove();
            }
        }
    }
    *ours = "#" + new_id;
    node.set(PATH_EFFECT, join_effects(entries));
    node.remove_attribute("d");
}

void StrokeToLpeSatin::effect() {
    if (document->selection().empty() || !get_elements()) {
        host::errormsg(_("Please select at least one stroke."));
        return;
    }
    const bool any_line =
        std::any_of(elements.begin(), elements.end(), [](const auto& element) { return is_stroke_or_satin(*element); });
    if (!any_line) {
        const bool lost_path = std::any_of(elements.begin(), elements.end(),
                                           [](const auto& element) { return element->name() == "EmtpyD"; });
        if (lost_path)
            host::errormsg(
                _("This element has lost its path information. Please move the element slightly back "
                  "and forth before you try again."));
        else
            host::errormsg(_("Please select at least one stroke to convert to a satin column."));
        return;
    }
    const std::string pattern_name = options.get_str("pattern");
    const SatinPattern* pattern = find_pattern(pattern_name);
    if (!pattern) {
        host::errormsg(_("Could not find the specified pattern."));
        return;
    }

    const double mm = document->user_units_per("mm");
    const double min_width = std::max(MIN_WIDTH_MM, options.get_float("min_width")) * mm;
    const double max_width = std::max(MIN_WIDTH_MM, options.get_float("max_width")) * mm;
    const double length = options.get_float("length") * mm;
    const bool add_rungs = options.get_bool("rungs");
    const std::string pattern_path = pattern->get_path(add_rungs, min_width, max_width, length);
    const std::string copy_type = options.get_bool("stretched") ? "repeated_stretched" : "repeated";
    const bool path_specific = options.get_bool("path_specific");

    host::Node shared;
    if (!path_specific)
        shared = _create_lpe_element(pattern_name, pattern_path, pattern->node_types, copy_type, nullptr);

    for (const auto& element : elements) {
        if (!is_stroke_or_satin(*element)) continue;
        const bool satin = element->name() == SatinColumn::NAME;
        if (satin && !our_effect_entry(element->node)) {
            // Checked before an effect of its own is made for it, which would stay unused.
            host::errormsg(_("Cannot convert a satin column into a live path effect satin. Please select a stroke."));
            continue;
        }
        host::Node effect = shared;
        std::string element_path = pattern_path;
        if (path_specific) {
            // In the element's own coordinates, so that the pattern keeps its size on the page.
            try {
                element_path = host::Path(pattern_path).transform(user_units_to_node(element->node)).to_string();
            } catch (const host::ValueError&) {
                // A transform that flattens the element to nothing has no inverse; such an
                // element shows nothing, and the pattern keeps its page size.
            }
            effect = _create_lpe_element(pattern_name, element_path, pattern->node_types, copy_type, element.get());
        }
        if (satin)
            _process_satin_column(*element, effect, element_path, copy_type);
        else
            _process_stroke(*element, effect);
    }
}

}  // namespace korvanell
