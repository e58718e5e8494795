/*
 * Derives one scale factor from the reference glyph and applies it to the page, the guides, the
 * glyph outlines and the font's own numbers. effect() first finds the font and measures the
 * reference glyph; the checks that can end the run come before the first write, so a refused run
 * leaves the document as it was. Font numbers are overwritten in place, so each must be read and
 * scaled just once. The numbers written back are rounded to two decimals, while the factor itself
 * stays unrounded.
 */
#include "lib/extensions/lettering/lettering_svg_font_to_layers.h"

#include <array>
#include <optional>
#include <utility>

#include "host/errors.h"
#include "host/path.h"
#include "host/style.h"
#include "lib/i18n.h"
#include "lib/lettering/font_info.h"
#include "lib/svg/guides.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// SVG fonts without units-per-em have 1000 units to the em.
constexpr double DEFAULT_UNITS_PER_EM = 1000;

// Ties go to the even digit: 0.125 becomes 0.12.
double round2(double v) { return toolkit::round_half_even(v, 2); }

std::string number(double v) { return toolkit::shortest_text(v); }

// Looks at direct children only and gives a null node when none has the tag, which effect() and
// scale_metric() test for.
host::Node first_child(const host::Node& parent, std::string_view tag) {
    for (host::Node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.has_tag(tag)) return child;
    }
    return {};
}

// Scales a numeric attribute by s, rounded to two decimals; other values stay as they are.
void scale_attribute(host::Node node, std::string_view attribute, double s) {
    if (const std::optional<double> value = font_number(node, attribute))
        node.set(attribute, number(round2(*value * s)));
}

// A font metric scaled by s and rounded, written back (0 for a missing one).
double scale_metric(host::Node node, std::string_view attribute, double s) {
    const double value = node ? round2(font_number(node, attribute).value_or(0) * s) : 0;
    if (node) node.set(attribute, number(value));
    return value;
}

}  // namespace

LetteringSvgFontToLayers::LetteringSvgFontToLayers() {
    // Compared with the glyph-name attribute, not with the character the glyph stands for.
    arg_parser.add_option("reference", host::OptionType::String, std::string("M"),
                          {.label = "Reference glyph",
                           .description = "The glyph name of the glyph whose height is set."});
    arg_parser.add_option("height", host::OptionType::Float, 20.0,
                          {.label = "Height (mm)",
                           .description = "The height of the reference glyph.",
                           .min = 0.1,
                           .max = 1000,
                           .precision = 2});
}

void LetteringSvgFontToLayers::effect() {
    host::Node root = svg();
    const std::vector<host::Node> fonts = document->xpath("//svg:defs//svg:font");
    if (fonts.empty()) {
        host::errormsg("There are no svg fonts");
        return;
    }
    host::Node font = fonts.front();

    const std::string reference_name = options.get_str("reference");
    host::Node reference;
    for (host::Node glyph = font.first_child(); glyph && !reference; glyph = glyph.next_sibling()) {
        if (glyph.has_tag("svg:glyph") && glyph.get("glyph-name") == reference_name) reference = glyph;
    }
    if (!reference) {
        host::errormsg("Reference glyph not found in the font");
        return;
    }
    double reference_height = 0;
    try {
        reference_height = host::Path(reference.get("d", "")).bounding_box().height();
    } catch (const host::ValueError& e) {
        host::errormsg(_("The outline of the reference glyph cannot be read:") + " " + e.what());
        return;
    }
    // Written as a negated comparison so that NaN is refused along with zero: the height is the
    // divisor of the scale below.
    if (!(reference_height > 0)) {
        host::errormsg(_("The reference glyph has no height. Please choose another reference glyph."));
        return;
    }
    // Pixels per font unit: a reference glyph 700 units high that is to measure 70 pixels gives
    // 0.1.
    const double s = options.get_float("height") * PIXELS_PER_MM / reference_height;

    // The page holds one em.
    host::Node face = first_child(font, "svg:font-face");
    // Read before the scaled value replaces it below. With 1000 units and a scale of 0.1 the em,
    // and so each side of the page, is 100.
    const double units_per_em =
        face ? font_number(face, "units-per-em").value_or(DEFAULT_UNITS_PER_EM) : DEFAULT_UNITS_PER_EM;
    const double em = round2(units_per_em * s);
    if (face) face.set("units-per-em", number(em));
    root.set("width", number(em));
    root.set("height", number(em));
    root.set("viewBox", "0 0 " + number(em) + " " + number(em));

    const double baseline = font_number(font, "horiz-origin-y").value_or(0) * s;
    font.set("horiz-adv-x", number(round2(font_number(font, "horiz-adv-x").value_or(0) * s)));
    // The same offset as in to_page, so the outlines stand on this guide. With an em of 100, a
    // baseline of 0 and a scaled cap height of 70, the caps guide lies at 30; a descent of -20
    // puts its guide at 120, below the page. A missing metric counts as 0, which puts its guide on
    // the baseline.
    const double guide_baseline = em - baseline;
    const double cap_height = scale_metric(face, "cap-height", s);
    const double x_height = scale_metric(face, "x-height", s);
    const double ascent = scale_metric(face, "ascent", s);
    const double descent = scale_metric(face, "descent", s);
    const std::array<std::pair<double, const char*>, 5> guides{{
        {guide_baseline, "baseline"},
        {guide_baseline - ascent, "ascender"},
        {guide_baseline - cap_height, "caps"},
        {guide_baseline - x_height, "xheight"},
        {guide_baseline - descent, "decender"},
    }};
    for (const auto& [y, label] : guides) add_horizontal_guide(*document, y, label);

    // Font units grow upwards from the font's baseline; the page's grow downwards.
    const host::Transform to_page(s, 0, 0, -s, 0, em - baseline);
    bool first_glyph = true;
    for (host::Node glyph = font.first_child(); glyph; glyph = glyph.next_sibling()) {
        if (!glyph.has_tag("svg:glyph")) continue;
        const bool visible = std::exchange(first_glyph, false);
        // Done before the glyph can be skipped below, so the advance of a glyph without a layer is
        // scaled like the others.
        scale_attribute(glyph, "horiz-adv-x", s);
        const GlyphKey key = glyph_key(glyph);
        if (!key.named) continue;
        std::string d;
        try {
            // The result goes to the layer only; the glyph in the font keeps its outline in font
            // units. With a scale of 0.1 and the baseline at 100, a point 700 units up lands at
            // 100 - 70 = 30.
            d = host::Path(glyph.get("d", "")).transform(to_page).to_string();
        } catch (const host::ValueError& e) {
            host::errormsg(_("The outline of this glyph cannot be read and it gets no layer:") + " " + key.full() +
                           "\n" + e.what());
            continue;
        }
        host::Node layer = root.add_child(SVG_GROUP_TAG);
        layer.set(INKSCAPE_GROUPMODE, "layer");
        layer.set(INKSCAPE_LABEL, "GlyphLayer-" + key.full());
        if (!visible) layer.set("style", "display:none");
        layer.add_child("svg:path").set("d", d);
    }

    // The kerning follows, so that font.json can be made from the scaled font.
    for (host::Node kern = font.first_child(); kern; kern = kern.next_sibling()) {
        if (kern.has_tag("svg:hkern")) scale_attribute(kern, "k", s);
    }
}

}  // namespace korvanell
