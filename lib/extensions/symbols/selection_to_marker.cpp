/*
 * Marks selected shapes as anchor lines, guide lines or patterns by giving them a start marker.
 * Anchor and guide lines share one `effect` and differ only in marker name and message. Patterns
 * also carry an interval and an offset as attributes: `pattern_settings` gathers the present
 * values, `ask` lets the user change them in a dialog, and `apply_pattern_settings` writes them
 * back or removes them. The three steps communicate through one JSON object, in which nothing
 * happens unless "apply" has become true.
 */
#include "lib/extensions/symbols/selection_to_marker.h"

#include <algorithm>

#include "host/style.h"
#include "lib/elements/utils/marker_shapes.h"
#include "lib/extensions/utils/small_windows.h"
#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

constexpr std::string_view PATTERN_INTERVAL = "korvanell:pattern_interval";
constexpr std::string_view PATTERN_OFFSET = "korvanell:pattern_offset";

// A missing stroke property counts as no paint, just like "none".
bool has_stroke_paint(const host::Node& node) {
    const auto stroke = host::cascaded_style(node).get("stroke");
    return stroke && toolkit::trim(*stroke) != "none";
}

// A whole number as the system writes it back: sign only when negative, no leading zeros.
std::optional<std::string> whole_number_text(std::string_view part) {
    // Working on the text avoids any overflow, however long the number. "+007" becomes "7", "-012"
    // becomes "-12", and a sign with no digits after it is rejected.
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto first = part.find_first_not_of('0');
    // All digits are zero, so "-0" and "000" both become "0" without a sign.
    if (first == std::string_view::npos) return std::string("0");
    std::string digits(part.substr(first));
    return negative ? "-" + digits : digits;
}

// Fractions are cut towards zero, so 2.7 gives 2 and -2.7 gives -2. Anything that is not a number
// gives 0, including the array that `pattern_settings` puts there.
long long offset_of(const nlohmann::ordered_json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number()) return static_cast<long long>(value.get<double>());
    return 0;
}

}  // namespace

bool is_embroiderable_shape(const host::Node& node) {
    return std::any_of(EMBROIDERABLE_TAGS.begin(), EMBROIDERABLE_TAGS.end(),
                       [&](std::string_view tag) { return node.has_tag(tag); });
}

void SelectionToMarker::effect() {
    if (!get_elements()) return;
    if (document->selection().empty()) {
        // The constructors store the message merely marked for translation with `N_`; the lookup
        // happens here, when it is shown.
        host::errormsg(_(no_selection_message_));
        return;
    }
    for (const host::Node& node : get_nodes())
        if (is_embroiderable_shape(node)) set_marker(node, "start", marker_);
}

SelectionToAnchorLine::SelectionToAnchorLine()
    : SelectionToMarker("anchor-line", N_("Please select at least one object to be marked as a anchor line.")) {}

SelectionToGuideLine::SelectionToGuideLine()
    : SelectionToMarker("guide-line", N_("Please select at least one object to be marked as a guide line.")) {}

// The two lists are filled independently: a node with only one of the attributes adds to one list,
// so equal positions need not belong to the same node. With "apply" false from the start, a dialog
// that leaves the settings alone changes nothing.
nlohmann::ordered_json pattern_settings(const std::vector<host::Node>& selected) {
    nlohmann::ordered_json interval = nlohmann::ordered_json::array();
    nlohmann::ordered_json offset = nlohmann::ordered_json::array();
    for (const host::Node& node : selected) {
        if (!is_embroiderable_shape(node) || !has_stroke_paint(node)) continue;
        if (auto text = node.get(PATTERN_INTERVAL)) interval.push_back(*text);
        if (auto text = node.get(PATTERN_OFFSET)) offset.push_back(*text);
    }
    return {{"interval", interval}, {"start_offset", offset}, {"remove", false}, {"apply", false}};
}

// Splits at blanks and rejoins the numbers with single spaces: "3  +02" becomes "3 2". Blank text
// gives an empty string.
std::string pattern_interval_text(std::string_view text) {
    std::string out;
    std::string_view rest = text;
    while (true) {
        while (!rest.empty() && toolkit::is_blank(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        std::size_t end = 0;
        while (end < rest.size() && !toolkit::is_blank(rest[end])) ++end;
        const auto number = whole_number_text(rest.substr(0, end));
        // One bad entry discards the whole list, including numbers already read: "3 x" gives "1".
        if (!number) return "1";
        if (!out.empty()) out += ' ';
        out += *number;
        rest.remove_prefix(end);
    }
    return out;
}

// Removal takes precedence over the other settings and returns before interval and offset are
// looked at.
void apply_pattern_settings(const std::vector<host::Node>& selected, const nlohmann::ordered_json& settings) {
    if (!settings.value("apply", false)) return;
    if (settings.value("remove", false)) {
        for (host::Node node : selected) {
            host::Style style = host::node_style(node);
            const auto marker = style.get("marker-start");
            // Both words must occur in the marker reference, so other markers at the start of a
            // path are kept. The attributes below are removed either way, from shapes and other
            // nodes alike.
            if (marker && marker->find("korvanell") != std::string::npos &&
                marker->find("pattern") != std::string::npos) {
                style.remove("marker-start");
                host::set_node_style(node, style);
            }
            node.remove_attribute(PATTERN_OFFSET);
            node.remove_attribute(PATTERN_INTERVAL);
        }
        return;
    }
    const auto interval_value = settings.find("interval");
    // The interval is used only if the dialog has replaced the initial array with text; otherwise
    // it falls back to "1".
    const std::string interval = interval_value != settings.end() && interval_value->is_string()
                                     ? pattern_interval_text(interval_value->get<std::string>())
                                     : std::string("1");
    const auto offset_value = settings.find("start_offset");
    const long long offset = offset_value != settings.end() ? offset_of(*offset_value) : 0;
    for (host::Node node : selected) {
        if (!is_embroiderable_shape(node)) continue;
        set_marker(node, "start", "pattern");
        // Every embroiderable shape gets the marker, but interval and offset go only to those with
        // a painted stroke, the same condition under which `pattern_settings` reads them.
        if (!has_stroke_paint(node)) continue;
        node.set(PATTERN_INTERVAL, interval);
        node.set(PATTERN_OFFSET, std::to_string(offset));
    }
}

// The dialog object lives only for this call, so its choices have to come back through `settings`,
// which `effect` applies next.
void SelectionToPattern::ask(nlohmann::ordered_json& settings) { SelectionToPatternApp app(settings); }

void SelectionToPattern::effect() {
    const std::vector<host::Node> selected = document->selection();
    if (selected.empty()) {
        host::errormsg(_("Please select at least one element."));
        return;
    }
    nlohmann::ordered_json settings = pattern_settings(selected);
    ask(settings);
    apply_pattern_settings(selected, settings);
}

}  // namespace korvanell
