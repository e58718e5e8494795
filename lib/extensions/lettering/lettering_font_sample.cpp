/*
 * Turns the glyph list of one font into lines of text and draws them as glyph copies in a new
 * layer. The command makes the layer, lets the window fill a request, finds the font named there
 * and passes it on to be applied. Applying scales the layer, breaks the glyph names into lines and
 * renders them. Line widths are measured in user units while glyphs are placed in glyph units, so
 * the scale of the layer has to be known before the lines are filled.
 */
#include "lib/extensions/lettering/lettering_font_sample.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "host/extension.h"
#include "lib/commands.h"
#include "lib/elements/utils/marker_shapes.h"
#include "lib/gui/lettering/lettering_request.h"
#include "lib/i18n.h"
#include "lib/lettering/unicode.h"
#include "lib/lettering/utils.h"
#include "lib/svg/path.h"
#include "lib/utils/settings.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

constexpr std::string_view LETTER_GROUP = "korvanell:letter-group";

// A key is two glyph names joined by a blank; a pair the font does not list kerns by 0.
double kerning(const std::map<std::string, double>& pairs, const std::string& pair) {
    const auto found = pairs.find(pair);
    return found == pairs.end() ? 0.0 : found->second;
}

// The label with a blank before each non-spacing mark, so that the mark shows on its own.
std::string spaced_marks(std::u32string_view text) {
    std::u32string out;
    for (char32_t c : text) {
        if (general_category(c) == "Mn") out.push_back(U' ');
        out.push_back(c);
    }
    return to_utf8(out);
}

}  // namespace

FontSampleText fill_sample_lines(const Font& font, const FontVariant& variant, double k, double max_line_width) {
    FontSampleText sample;
    const std::vector<std::string> names = font.available_glyphs();
    const std::map<std::string, double> pairs = font.kerning_pairs();
    const std::map<std::string, double> advances = font.horiz_adv_x();
    const std::optional<double> default_advance = font.horiz_adv_x_default();

    double width = 0;
    std::optional<std::string> previous;
    bool line_empty = true;
    for (const std::string& name : names) {
        const Glyph* glyph = variant[name];
        // A listed name without a glyph flags the list as outdated and takes no room in the
        // sample.
        if (!glyph) {
            sample.outdated = true;
            continue;
        }
        // Insensitive glyphs stay out of the text but still count in the comparison after the
        // loop.
        if (glyph->node.has("sodipodi:insensitive")) continue;
        if (previous) width += (glyph->min_x - kerning(pairs, *previous + " " + name)) * k;
        // The advance comes from the glyph's own entry, else from the font's default, else from
        // the glyph's width. The first two have min_x taken off: an entry of 30 with min_x 2 and k
        // 0.5 gives 14 user units.
        double advance = 0;
        if (const auto found = advances.find(name); found != advances.end()) {
            advance = (found->second - glyph->min_x) * k;
        } else if (default_advance) {
            advance = (*default_advance - glyph->min_x) * k;
        } else {
            advance = glyph->width * k;
        }
        // A full line breaks before the glyph; a glyph wider than a whole line still opens
        // its line rather than leaving an empty one above it.
        if (width + advance > max_line_width && !line_empty) {
            sample.text += "\n";
            width = 0;
            previous.reset();
        } else {
            previous = name;
        }
        sample.text += name;
        line_empty = false;
        width += advance;
    }

    // A repeated name makes the set smaller than the list, and a glyph the list lacks makes it
    // smaller than the variant. The list A, B, B against a variant of two glyphs has 2 distinct
    // names but 3 entries, so it is outdated.
    const std::set<std::string> distinct(names.begin(), names.end());
    if (distinct.size() != names.size() || distinct.size() != variant.size()) sample.outdated = true;
    return sample;
}

void render_sample(Font& font, const FontVariant& variant, host::Node layer, const std::string& text, bool color_sort) {
    host::Document& document = layer.document();
    const std::map<std::string, double> pairs = font.kerning_pairs();
    const std::map<std::string, double> advances = font.horiz_adv_x();
    const std::optional<double> default_advance = font.horiz_adv_x_default();
    const bool rtl = font.text_direction() == "rtl";
    const double word_spacing = font.word_spacing();
    const double leading = font.leading();

    // The pen position, in glyph units; the transform of the layer does the scaling.
    double x = 0, y = 0;
    const std::u32string whole = to_utf32(text);
    for (const std::u32string_view line : toolkit::split(whole, U"\n")) {
        host::Node line_group = layer.append(document.create_element("svg:g"));
        line_group.set_label(spaced_marks(line));
        line_group.set(LETTER_GROUP, "line");

        std::optional<std::string> previous;
        for (std::size_t i = 0; i < line.size();) {
            const auto [glyph, length] = variant.get_glyph(line[i], std::u32string_view(line).substr(i));
            // At least one character is consumed each round, so a length of 0 cannot hold the loop
            // in place.
            i += std::max<std::size_t>(length, 1);
            if (!glyph) {
                // A character without a glyph becomes a word space, and no kerning reaches across
                // it.
                x += word_spacing;
                previous.reset();
                continue;
            }
            host::Node copy = line_group.append(glyph->node.copy());
            if (previous) {
                // The pen moves to the right in either direction, so in a right-to-left font the
                // new glyph is the one read first and leads the key.
                x += glyph->min_x - kerning(pairs, rtl ? glyph->name + " " + *previous : *previous + " " + glyph->name);
            }
            copy.set("transform", "translate(" + toolkit::shortest_text(x) + ", " + toolkit::shortest_text(y) + ")");
            // min_x is added here because it is taken off again below; without a number from the
            // font the pen moves by the plain width.
            double advance = glyph->width + glyph->min_x;
            if (const auto found = advances.find(glyph->name); found != advances.end()) {
                advance = found->second;
            } else if (default_advance) {
                advance = *default_advance;
            }
            x += advance - glyph->min_x;
            // Clips first: they find their elements by the ids the commands replace.
            font._update_clips(layer, copy, *glyph);
            font._update_commands(copy, *glyph);
            copy.set_id("glyph");
            copy.set(LETTER_GROUP, "glyph");
            if (std::optional<std::string> label = copy.label()) {
                const std::u32string l = to_utf32(*label);
                if (l.size() == 1 && general_category(l[0]) == "Mn") copy.set_label(" " + *label);
            }
            previous = glyph->name;
        }
        x = 0;
        y += leading;
    }

    if (color_sort && font.sortable()) font.do_color_sort(layer, 1);
    ensure_command_symbols(layer);
    ensure_marker_symbols(layer);
}

std::string outdated_glyph_list_message(const std::string& font_name) {
    return std::string(_("The glyphlist for this font seems to be outdated.")) + "\n\n" +
           toolkit::replace_all(_("Please update the glyph list for {font_name}:"), "{font_name}", font_name) + "\n" +
           _("* Open Extensions > Korvanell > Font Management > Edit JSON") + "\n" + _("* Select this font and apply.");
}

void apply_font_sample(Font& font, host::Node layer, const FontSampleRequest& choices) {
    const host::Transform scaled = layer.transform() * host::Transform::scale(choices.scale / 100.0);
    layer.set_transform(scaled);
    // The horizontal scale gives the user units per glyph unit. With no page correction and a
    // chosen scale of 50, k is 0.5 and an advance of 40 fills 20 units of a line.
    const double k = scaled.a;

    // Stored before the variant is looked up, so the choices are kept even when the font lacks the
    // direction and nothing is drawn.
    global_settings().set("font_sampling_max_line_width", choices.max_line_width);
    global_settings().set("font_sampling_scale_spinner", choices.scale);

    font._load_variants();
    const auto found = font.variants.find(choices.variant);
    if (found == font.variants.end() || !found->second) return;
    const FontVariant& variant = *found->second;

    const FontSampleText sample = fill_sample_lines(font, variant, k, choices.max_line_width);
    // The warning does not stop the sample: the glyphs that were found are still drawn.
    if (sample.outdated) host::errormsg(outdated_glyph_list_message(font.marked_custom_font_name()));
    render_sample(font, variant, layer, sample.text, choices.color_sort);
}

void LetteringFontSample::effect() {
    host::Node layer = svg().append(document->create_element("svg:g"));
    layer.set("inkscape:groupmode", "layer");
    layer.set_label(_("Font Sample"));
    layer.set("transform", get_correction_transform(layer, true));

    FontSampleRequest request;
    bool shown = false;
    if (display_available()) shown = open_window(LETTERING_FONT_SAMPLE_WINDOW, request);
    // A missing display and a window that did not open give the same message, while a window
    // closed without applying gives none.
    if (!shown) {
        host::errormsg(_("The font sample needs a display to show its window; none is available here."));
    } else if (request.applied) {
        std::vector<Font> fonts = get_font_list(false);
        for (Font& font : fonts) {
            if (font.marked_custom_font_name() != request.font) continue;
            apply_font_sample(font, layer, request);
            break;
        }
    }
    // A sample without a single glyph (or no sample at all) leaves nothing behind.
    const std::vector<host::Node> lines = layer.children();
    // all_of also holds for an empty list, which covers the cases where no line was ever made.
    if (std::all_of(lines.begin(), lines.end(), [](const host::Node& line) { return line.children().empty(); })) {
        layer.remove();
    }
}

}  // namespace korvanell
