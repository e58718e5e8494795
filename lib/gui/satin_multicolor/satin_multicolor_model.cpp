/*
 * Turns the designer's values into coloured copies of each source satin and keeps those values as
 * JSON on the groups that hold the copies. load_settings and _prepare_elements run once, before
 * the first rebuild: one reads the stored values, the other bakes the rail reversal into the
 * sources and takes one source out of an existing group. Each rebuild then goes through
 * update_satin_elements, which applies the attributes band_rule works out and replaces what the
 * same MulticolorOutput held before. save_settings comes last, as it writes on the groups of the
 * final rebuild. The layout and total functions at the end are plain arithmetic on the rows.
 */
#include "lib/gui/satin_multicolor/satin_multicolor_model.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "host/json.h"
#include "host/style.h"
#include "host/superpath.h"
#include "lib/elements/satin_column.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "toolkit/number_text.h"

namespace korvanell::gui {

namespace {

using json = nlohmann::ordered_json;

// Attribute text of a percentage; never "-0.0", which a negated zero margin would give.
std::string number(double value) { return toolkit::shortest_text(value + 0.0); }

// Both halves go through number(), so a negated zero on either side is written as a plain zero.
std::string two_sided(double first, double second) { return number(first) + " " + number(second); }

double number_or(const json& value, double fallback) { return value.is_number() ? value.get<double>() : fallback; }

// The subpath of `path` run the other way: nodes in reverse order, each with its controls
// exchanged.
host::CspSubpath reversed(const host::CspSubpath& subpath) {
    host::CspSubpath out(subpath.rbegin(), subpath.rend());
    // Run backwards, the control that led into a point leads out of it; without the exchange the
    // curves would change shape.
    for (host::CspNode& node : out) std::swap(node[0], node[2]);
    return out;
}

constexpr std::string_view UNDERLAY_SWITCHES[] = {"korvanell:center_walk_underlay", "korvanell:contour_underlay",
                                                  "korvanell:zigzag_underlay"};

}  // namespace

// The empty colour list makes colors_of return nothing, which the panel answers with one row in
// the first satin's own colour.
DotDict default_multicolor_settings() {
    DotDict settings;
    settings.set("equidistance", true);
    settings.set("monochrome_width", 100);
    settings.set("colors", json::array());
    settings.set("overflow_left", 0);
    settings.set("overflow_right", 0);
    settings.set("pull_compensation", 0);
    settings.set("seed", "");
    settings.set("adjust_underlay_per_color", false);
    return settings;
}

// A missing or non-array list gives no colours, and a single item that is not an object discards
// the whole list. Within an object, a missing or mistyped field falls back to black or 0.
std::vector<ColorEntry> colors_of(const DotDict& settings) {
    std::vector<ColorEntry> colors;
    if (!settings.contains("colors")) return colors;
    const json& stored = settings.get("colors");
    if (!stored.is_array()) return colors;
    for (const json& item : stored) {
        if (!item.is_object()) return {};
        ColorEntry entry;
        const auto value = item.find("value");
        entry.value = value != item.end() && value->is_string() ? value->get<std::string>() : "#000000";
        // The contains() test must come first: operator[] on a const JSON object requires the key
        // to exist.
        entry.width = item.contains("width") ? number_or(item["width"], 0) : 0;
        entry.margin_right = item.contains("margin_right") ? number_or(item["margin_right"], 0) : 0;
        colors.push_back(std::move(entry));
    }
    return colors;
}

namespace {

json colors_json(const std::vector<ColorEntry>& colors) {
    json list = json::array();
    for (const ColorEntry& entry : colors) {
        list.push_back(json{{"value", entry.value}, {"width", entry.width}, {"margin_right", entry.margin_right}});
    }
    return list;
}

}  // namespace

// The first satin whose parent carries a readable JSON object decides; later ones are not
// consulted. Stored keys are laid over the defaults, so a text that lacks some keys still yields a
// full set.
DotDict load_settings(const std::vector<std::shared_ptr<SatinColumn>>& satins) {
    DotDict settings = default_multicolor_settings();
    for (const auto& satin : satins) {
        const host::Node parent = satin->node.parent();
        if (!parent) continue;
        const std::optional<std::string> text = parent.get(KORVANELL_SATIN_MULTICOLOR);
        if (!text) continue;
        json stored;
        try {
            stored = host::json_loads(*text);
        } catch (const std::exception&) {
            continue;
        }
        if (!stored.is_object()) continue;
        settings.update(stored);
        // The round trip through colors_of leaves only well-formed rows in the settings, or an
        // empty list.
        settings.set("colors", colors_json(colors_of(settings)));
        break;
    }
    return settings;
}

// Every group gets the same text, because load_settings may start from any one of them. The
// attribute also marks the group for _prepare_elements as one to be edited again.
void save_settings(DotDict& settings, bool equidistance, double monochrome_width, const BandInputs& inputs,
                   const std::vector<host::Node>& groups) {
    settings.set("equidistance", equidistance);
    settings.set("monochrome_width", monochrome_width);
    settings.set("colors", colors_json(inputs.colors));
    settings.set("overflow_left", inputs.overflow_left);
    settings.set("overflow_right", inputs.overflow_right);
    settings.set("pull_compensation", inputs.pull_compensation);
    settings.set("seed", inputs.seed);
    settings.set("adjust_underlay_per_color", inputs.adjust_underlay_per_color);
    const std::string text = host::json_dumps(settings.data());
    for (host::Node group : groups) group.set(KORVANELL_SATIN_MULTICOLOR, text);
}

// Writes the reversal into the path itself, so that the copies, which inherit the source's
// geometry and attributes, need no reversal of their own. A path with at most one subpath is left
// as it is when a reversal is asked for.
void _apply_reverse_rail_option(const SatinColumn& satin) {
    const auto [reverse_first, reverse_second] = satin._get_rails_to_reverse();
    host::Node node = satin.node;
    if (reverse_first || reverse_second) {
        host::CubicSuperPath path = satin.path();
        if (path.size() <= 1) return;
        // The rail indices count the subpaths of two or more points; find those among all of
        // the node's own subpaths. The flags follow the rails in the order the satin sews
        // them, which swapped rails exchange.
        const auto flattened = satin.paths();
        // Maps a rail index to a subpath index. With subpaths of 1, 5, 2 and 4 points it holds 1,
        // 2, 3, so rails 0 and 2 are subpaths 1 and 3.
        std::vector<std::size_t> own_index;
        for (std::size_t i = 0; i < flattened.size(); ++i)
            if (flattened[i].size() >= 2) own_index.push_back(i);
        std::vector<std::size_t> rails = satin.rail_indices();
        // Ascending order makes rails[1] the larger index, so the one bounds check below covers
        // both.
        std::sort(rails.begin(), rails.end());
        // An index found in the flattened paths fits the curve path only while both have the same
        // number of subpaths.
        if (flattened.size() == path.size() && rails.size() == 2 && rails[1] < own_index.size()) {
            if (satin.swap_rails()) std::swap(rails[0], rails[1]);
            const bool flags[2] = {reverse_first, reverse_second};
            for (std::size_t k = 0; k < 2; ++k) {
                if (flags[k]) path[own_index[rails[k]]] = reversed(path[own_index[rails[k]]]);
            }
            node.set("d", path.to_path().to_string());
        }
    }
    node.set("korvanell:reverse_rails", "none");
}

// Returns the nodes to copy from. A plain satin is its own source; a group made earlier by the
// designer is reduced to its first child, however many of its copies were chosen.
std::vector<host::Node> _prepare_elements(const std::vector<std::shared_ptr<SatinColumn>>& satins) {
    std::vector<host::Node> sources;
    std::vector<host::Node> groups;
    for (const auto& satin : satins) {
        host::Node group = satin->node.parent();
        if (group && group.has(KORVANELL_SATIN_MULTICOLOR)) {
            if (std::find(groups.begin(), groups.end(), group) != groups.end()) continue;
            groups.push_back(group);
            host::Node first = group.first_child();
            if (!first) continue;
            // The child leaves the group, so it must take over the group's transform to stay in
            // place.
            const host::Transform placed = group.transform() * first.transform();
            group.add_previous(first);
            first.set_transform(placed);
            // Built anew from the first child, since `satin` may stand for another copy in the
            // group.
            const SatinColumn source(first);
            _apply_reverse_rail_option(source);
            // The mark makes Apply remove this source even when the originals are to be kept;
            // update_satin_elements strips it from the copies.
            first.set(IS_REEDIT, "True");
            // The band rule wrote these on the first copy; the source goes back to its own.
            for (std::string_view name :
                 {"korvanell:center_walk_underlay_position", "korvanell:contour_underlay_inset_percent",
                  "korvanell:zigzag_underlay_inset_percent"}) {
                first.remove_attribute(name);
            }
            sources.push_back(first);
        } else {
            _apply_reverse_rail_option(*satin);
            sources.push_back(satin->node);
        }
    }
    // The sources were moved out in front of their groups above, so removing the groups takes away
    // only the remaining old copies.
    for (host::Node group : groups) group.remove();
    return sources;
}

// Places the bands side by side in percent of the satin's width. `p` is where the current band
// starts and `q` the gap before it, which for the first band is the left overflow.
std::vector<CopyAttributes> band_rule(const BandInputs& inputs) {
    std::vector<CopyAttributes> copies;
    const std::size_t n = inputs.colors.size();
    double p = 0;
    double q = inputs.overflow_left;
    for (std::size_t i = 0; i < n; ++i) {
        const ColorEntry& row = inputs.colors[i];
        // The last row's own margin is ignored; the right overflow takes its place.
        const double m = i + 1 == n ? inputs.overflow_right : row.margin_right;
        const double w = row.width;
        // Odd bands are sewn with swapped rails, so each two-sided value below exchanges its
        // halves to stay on the same side of the satin.
        const bool even = i % 2 == 0;
        CopyAttributes copy;
        copy.color = row.value;
        auto& set = copy.set;
        set.emplace_back("korvanell:pull_compensation_mm", number(inputs.pull_compensation));
        set.emplace_back("korvanell:random_seed", inputs.seed);
        set.emplace_back("korvanell:swap_satin_rails", even ? "False" : "True");
        set.emplace_back("korvanell:random_width_increase_percent", even ? two_sided(m, 0) : two_sided(0, m));
        set.emplace_back("korvanell:random_width_decrease_percent", even ? two_sided(0, -q) : two_sided(-q, 0));
        // Narrows the full satin to the band. Rows of width 40 with margin 10 and width 50 give
        // -60 and 0 for the first band, then, with p = 50, -50 and 0 for the second.
        set.emplace_back("korvanell:pull_compensation_percent",
                         even ? two_sided(p + w - 100, -p) : two_sided(-p, p + w - 100));
        // The middle of the band, counted from the opposite side on even bands: the same two rows
        // give 80 and 75.
        const double centre = even ? 100 - p - w / 2 : p + w / 2;
        set.emplace_back("korvanell:running_stitch_position", number(centre));
        if (inputs.adjust_underlay_per_color) {
            const std::string inset = even ? two_sided(100 - p - w, p) : two_sided(p, 100 - p - w);
            set.emplace_back("korvanell:center_walk_underlay_position", number(centre));
            set.emplace_back("korvanell:contour_underlay_inset_percent", inset);
            set.emplace_back("korvanell:zigzag_underlay_inset_percent", inset);
        } else {
            // Without adjusted underlays only the first band keeps the source's underlay settings;
            // the later ones have theirs switched off.
            copy.underlay_off = i > 0;
        }
        copies.push_back(std::move(copy));
        // This band's right gap is the next one's left gap, so both neighbours vary their edge
        // within the same space.
        q = m;
        p += w + m;
    }
    return copies;
}

// Copies are listed source by source, in row order within each: two sources and three colours give
// six copies, the first three from the first source.
void update_satin_elements(const std::vector<host::Node>& sources, const BandInputs& inputs, MulticolorOutput& output) {
    for (host::Node group : output.groups) group.remove();
    output.groups.clear();
    output.copies.clear();
    const std::vector<CopyAttributes> copies = band_rule(inputs);
    for (host::Node source : sources) {
        // Asked before a group is begun: if it ends the rebuild by an exception, the finished
        // groups are already in `output` and the next call removes them.
        check_stop_flag();
        host::Node group = source.document().create_element("svg:g");
        group.set_label(_("Multicolor Satin Group"));
        for (const CopyAttributes& attributes : copies) {
            host::Node copy = source.copy(true);
            copy.remove_attribute(IS_REEDIT);
            host::Style style(copy.get("style", ""));
            style.set("stroke", attributes.color);
            copy.set("style", style.to_string());
            for (const auto& [name, value] : attributes.set) copy.set(name, value);
            if (attributes.underlay_off) {
                for (std::string_view name : UNDERLAY_SWITCHES) copy.set(name, "False");
            }
            group.append(copy);
            output.copies.push_back(copy);
        }
        // Placed last: the copies then get ids of their own as they enter the document.
        source.add_next(group);
        output.groups.push_back(group);
    }
}

// Three rows of width 30 get margins of (100 - 90) / 2 = 5 and so fill 100. The max() calls keep
// the divisors at 1 or more for zero or one row.
EquidistantLayout equidistant_layout(std::size_t count, double monochrome_width) {
    const double n = static_cast<double>(count);
    EquidistantLayout layout;
    layout.max_width = 100.0 / std::max(1.0, n);
    // The field holds two decimals: once its maximum has become 100 / 3 it reads 33.33, which
    // still means the widest fitting width, without margins of a few hundredths between bands.
    if (monochrome_width >= layout.max_width - 0.005) {
        layout.width = layout.max_width;
        layout.margin_right = 0;
    } else {
        layout.width = monochrome_width;
        layout.margin_right = (100 - monochrome_width * n) / std::max(1.0, n - 1);
    }
    return layout;
}

// The last row's margin does not count: (40, 10) and (50, 5) give 100. Rounding keeps tiny
// floating-point excess from making a full 100 look like more.
double get_total_width(const std::vector<std::pair<double, double>>& widths_and_margins) {
    if (widths_and_margins.empty()) return 0;
    double total = 0;
    for (const auto& [width, margin] : widths_and_margins) total += width + margin;
    total -= widths_and_margins.back().second;
    return toolkit::round_half_even(total, 2);
}

std::pair<std::string, bool> total_width_label(double total) {
    // Two decimals at most, without trailing zeros: "100", "33.33", "99.5".
    std::string text = toolkit::fixed_text(total + 0.0, 2);
    while (text.back() == '0') text.pop_back();
    // The loop above stops at the point at the latest, so "100.00" becomes "100." and then "100",
    // never "1".
    if (text.back() == '.') text.pop_back();
    std::string label = _("Total width: {width}%");
    const auto at = label.find("{width}");
    // The 7 is the length of the placeholder; a translation without it is shown unchanged.
    if (at != std::string::npos) label.replace(at, 7, text);
    // The flag reports a total over the satin's width; exactly 100 still fits.
    return {label, total > 100};
}

}  // namespace korvanell::gui
