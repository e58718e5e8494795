/*
 * Finds the shapes that carry, or can take, tartan settings and moves those settings between
 * document and editor. get_tartan_nodes comes first: it sends objects through get_outline and
 * yields the list that the writing functions loop over, while the loading functions take the first
 * outline alone. Settings travel as one JSON text in an attribute, so the document holds the state
 * between calls. StripeColumns works on a copy: set_from takes stripes out of a Palette, the row
 * methods edit them, and sizers hands them back in the form Palette::update_from_stripe_sizer
 * reads.
 */
#include "lib/tartan/designer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "host/errors.h"
#include "host/json.h"
#include "host/style.h"
#include "lib/svg/tags.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell::tartan {

namespace {

constexpr std::string_view FILL_METHOD = "korvanell:fill_method";

bool is_group(const host::Node& node) { return node.tag() == SVG_GROUP_TAG; }

bool is_shape(const host::Node& node) { return tag_in(node.tag(), EMBROIDERABLE_TAGS); }

bool has_fill(const host::Node& node) {
    try {
        return !host::computed_paint(node, "fill").is_none();
    } catch (const host::ValueError&) {
        // A fill the style reader cannot read gives nothing to fill with either.
        return false;
    }
}

// A shape child of a tartan group that carries settings (non-empty ones when `non_empty`).
host::Node settings_child(const host::Node& group, bool non_empty) {
    for (const host::Node& child : group.children()) {
        if (!is_shape(child)) continue;
        const std::optional<std::string> settings = child.get(KORVANELL_TARTAN);
        if (settings && (!non_empty || !settings->empty())) return child;
    }
    return {};
}

// A tartan group is not searched through but led to its outline as a whole. Selecting both the
// outline and its group still gives one entry, since the list is checked before adding.
void collect(const host::Node& node, std::vector<host::Node>& outlines) {
    if (is_group(node) && !is_tartan_group(node)) {
        for (const host::Node& child : node.children()) collect(child, outlines);
        return;
    }
    const host::Node outline = get_outline(node);
    if (outline && std::find(outlines.begin(), outlines.end(), outline) == outlines.end()) outlines.push_back(outline);
}

std::optional<double> number_of(const host::Node& node, std::string_view attribute) {
    const std::optional<std::string> text = node.get(attribute);
    if (!text) return std::nullopt;
    // The number at the start of the value; whatever follows it is left unread.
    const auto number = toolkit::scan_number(*text, {.blanks = true});
    if (number && std::isfinite(number->value)) return number->value;
    return std::nullopt;
}

}  // namespace

Settings designer_defaults() {
    return Settings{
        {"symmetry", true},
        {"equal_warp_weft", true},
        {"rotate", 0.0},
        {"scale", 100},
        {"offset_x", 0.0},
        {"offset_y", 0.0},
        {"palette", "K/10 W/?10"},
        {"output", OUTPUT_EMBROIDERY},
        {"stitch_type", "legacy_fill"},
        {"row_spacing", 1.0},
        {"angle_warp", 0.0},
        {"angle_weft", 90.0},
        {"min_stripe_width", 1.0},
        {"bean_stitch_repeats", 0},
    };
}

Settings settings_from_preset(const Settings& preset) {
    Settings settings = designer_defaults();
    if (!preset.is_object()) return settings;
    for (auto it = preset.begin(); it != preset.end(); ++it) settings[it.key()] = it.value();
    return settings;
}

Settings load_settings(const host::Node& first_outline) {
    if (!first_outline) return designer_defaults();
    const std::optional<std::string> text = first_outline.get(KORVANELL_TARTAN);
    if (!text) return designer_defaults();
    try {
        return settings_from_preset(host::json_loads(*text));
    } catch (const host::ValueError&) {
        // Reached for text that does not parse; text that parses to something else, such as "[1,
        // 2]", gets the defaults from the is_object test in settings_from_preset.
        return designer_defaults();
    }
}

void save_settings(const std::vector<host::Node>& outlines, const Settings& settings) {
    const std::string text = host::json_dumps(settings);
    for (host::Node outline : outlines) outline.set(KORVANELL_TARTAN, text);
}

bool is_tartan_group(const host::Node& node) {
    return is_group(node) && node.get("id", "").starts_with("korvanell-tartan");
}

host::Node get_outline(const host::Node& node) {
    host::Node outline;
    if (node.has(KORVANELL_TARTAN)) {
        outline = node;
    } else if (is_tartan_group(node)) {
        // A selected group needs a child with non-empty settings; without one the search goes on
        // in the groups around it.
        outline = settings_child(node, true);
    }
    if (!outline) {
        // Tartan groups are tried from the inside out, and one without a settings child does not
        // end the climb. An empty attribute is enough here.
        for (host::Node group = node.parent(); group; group = group.parent()) {
            if (!is_tartan_group(group)) continue;
            if ((outline = settings_child(group, false))) break;
        }
    }
    // A shape without settings stands for itself, so that save_settings can give it its first
    // record.
    if (!outline) outline = node;
    return is_shape(outline) && has_fill(outline) ? outline : host::Node();
}

std::vector<host::Node> get_tartan_nodes(const std::vector<host::Node>& selection) {
    std::vector<host::Node> outlines;
    for (const host::Node& node : selection) collect(node, outlines);
    return outlines;
}

void apply_output_method(const std::vector<host::Node>& outlines, std::string_view output) {
    for (host::Node outline : outlines) {
        if (output == OUTPUT_SVG) {
            outline.remove_attribute(FILL_METHOD);
            continue;
        }
        outline.set(FILL_METHOD, "tartan_fill");
        // The style is read, changed in one property and written back; an outline hidden by
        // display "none" shows again.
        host::Style style = host::node_style(outline);
        style.set("display", "inline");
        host::set_node_style(outline, style);
    }
}

void write_element_param(const std::vector<host::Node>& outlines, std::string_view attribute, std::string_view text) {
    for (host::Node outline : outlines) outline.set(attribute, text);
}

ElementFields read_element_fields(const host::Node& first_outline) {
    ElementFields fields;
    if (!first_outline) return fields;
    if (auto value = number_of(first_outline, "korvanell:tartan_angle")) fields.tartan_angle = *value;
    if (auto value = number_of(first_outline, "korvanell:rows_per_thread"))
        fields.rows_per_thread = static_cast<int>(*value);
    if (auto value = number_of(first_outline, "korvanell:row_spacing_mm")) fields.row_spacing_mm = *value;
    if (auto value = number_of(first_outline, "korvanell:herringbone_width_mm")) fields.herringbone_width_mm = *value;
    fields.bean_stitch_repeats = first_outline.get("korvanell:bean_stitch_repeats", "0");
    static constexpr std::array<std::string_view, 5> yes = {"yes", "y", "true", "t", "1"};
    // A missing attribute counts as on. Lowering the case lets the "True" that param_text writes
    // match the list; other words, such as "on", switch the underlay off.
    const std::string underlay = toolkit::lower(first_outline.get("korvanell:fill_underlay", "True"));
    fields.fill_underlay = std::find(yes.begin(), yes.end(), underlay) != yes.end();
    return fields;
}

std::string param_text(double value) { return toolkit::shortest_text(value); }

std::string param_text(int value) { return std::to_string(value); }

// A width of 2 at 50 percent with a minimum of 1 gives 1 <= 1: equality is marked too.
bool stripe_width_marked(double width, double scale, double min_stripe_width) {
    return width * scale / 100 <= min_stripe_width;
}

// A threadcount text may hold parentheses as well, so "(" alone does not decide. These tests must
// agree with the choice of parser in Palette::update_from_code, since only the thread-based
// parsers multiply by tt_unit.
bool code_uses_thread_unit(std::string_view code) {
    return code.find('(') == std::string_view::npos || code.find("Threadcount") != std::string_view::npos;
}

void StripeColumns::set_from(const Palette& palette) {
    for (int direction = 0; direction < 2; ++direction) {
        std::vector<Row>& rows = columns_[direction];
        rows.clear();
        // When the weft is shared, palette_stripes(1) returns the warp, so each column still gets
        // its own copy to edit.
        for (const Stripe& stripe : palette.palette_stripes(direction)) {
            const host::Color color = host::Color::try_parse(stripe.color).value_or(host::Color(0, 0, 0));
            rows.push_back({stripe.render, color, color, stripe.width});
        }
    }
}

void StripeColumns::add(int index, Row row) { column(index).push_back(row); }

void StripeColumns::move_up(int index, std::size_t row) {
    std::vector<Row>& rows = column(index);
    if (row == 0 || row >= rows.size()) return;
    std::swap(rows[row - 1], rows[row]);
}

void StripeColumns::remove(int index, std::size_t row) {
    std::vector<Row>& rows = column(index);
    if (row < rows.size()) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row));
}

void StripeColumns::change_color(int index, std::size_t row, host::Color color, bool link) {
    std::vector<Row>& rows = column(index);
    if (row >= rows.size()) return;
    // Read from label, as color may already hold the picker's new value, and copied because the
    // loop overwrites this row's label too. Example: with two red rows and a linked change of the
    // first to blue, previous stays red and the second row also turns blue.
    const host::Color previous = rows[row].label;
    if (link) {
        for (std::vector<Row>& other : columns_) {
            for (Row& each : other) {
                if (each.color == previous) each.color = each.label = color;
            }
        }
    }
    // Done even without a link or a match; levelling label with color prepares the next change.
    rows[row].color = rows[row].label = color;
}

std::vector<std::vector<StripeRow>> StripeColumns::sizers(bool equal_warp_weft) const {
    std::vector<std::vector<StripeRow>> out;
    for (int direction = 0; direction < (equal_warp_weft ? 1 : 2); ++direction) {
        std::vector<StripeRow>& rows = out.emplace_back();
        for (const Row& row : columns_[direction]) rows.push_back({row.render, row.color, row.width});
    }
    return out;
}

}  // namespace korvanell::tartan
