#pragma once

// What the lettering window decides without the window toolkit: which fonts the filters let
// through, the scale and size texts of a font, the settings a preset gives, and the render of
// the settings into a lettering group (the same for the preview's copy of the document and
// for Apply on the user's document).

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "lib/lettering/font.h"

namespace korvanell::gui::lettering {

using json = nlohmann::ordered_json;

// The three filters of the font chooser.
struct FontFilter {
    // Millimetres; 0 lets every size through.
    double size = 0;
    // Keep only fonts that have a glyph for every character of `text` (white space aside).
    bool glyphs = false;
    std::string text;
    // A category id; none lets every font through.
    std::optional<std::string> category;
};

// Whether the font passes the filters: the glyph filter (when on and the text has characters),
// the category (among the font's keywords) and the size (within size × min_scale to
// size × max_scale, limits included).
bool font_passes(const Font& font, const FontFilter& filter);

// The fonts that pass, under their marked names and under their marked ids; a later font of
// the same marked name or id takes the earlier one's place. The pointers point into `fonts`.
struct ListedFonts {
    std::map<std::string, Font*> by_name;
    std::map<std::string, Font*> by_id;
    bool empty() const { return by_name.empty(); }
};
ListedFonts list_fonts(std::vector<Font>& fonts, const FontFilter& filter);

// The font whose marked name is the global `last_font`, else the first font; null without fonts.
Font* default_font(std::vector<Font>& fonts, const std::string& last_font);

// The scale range of a font in whole percent (min_scale and max_scale × 100, fractions dropped).
std::pair<int, int> scale_range(const Font& font);
// The scale that makes the font `filter_mm` high: the whole part of filter / size × 100.
int scale_for_size(const Font& font, double filter_mm);

// The texts of the size line: the height ("10"), the percent range ("50% - 200%") and the
// millimetre range (" (5.0mm - 20.0mm)", heights rounded to 2 decimals).
std::string height_text(const Font& font);
std::string scale_percent_text(const Font& font);
std::string scale_mm_text(const Font& font);

// The description line of a font: its description, or the red notice when it has no variant
// (`red` tells which).
struct DescriptionLine {
    std::string text;
    bool red = false;
};
DescriptionLine description_line(const Font& font);

// The description with its line breaks replaced by blanks, ready to be wrapped again at a new
// width.
std::string unwrapped(const std::string& text);

// A preset: the settings without `text`.
json preset_of(const json& settings);
// The settings a preset gives: the preset's members in its order, then the current text.
json settings_of_preset(const json& preset, const std::string& text);

// The number of a setting, or `fallback` when it holds no finite number.
double setting_number(const json& settings, const char* key, double fallback);
int setting_int(const json& settings, const char* key, int fallback);
bool setting_bool(const json& settings, const char* key, bool fallback);
std::string setting_text(const json& settings, const char* key, const std::string& fallback = {});

// Renders the settings with `font` into the lettering group: its children are removed, a new
// destination group labelled with the font's name and scale is appended, the text is set in
// the font's default variant and the group gets the scale transform. A font that cannot set
// text leaves the empty destination group without a transform; its error text is returned.
// Without a font the group is left as it is.
std::optional<std::string> render_lettering(Font* font, host::Node lettering_group, const json& settings);

}  // namespace korvanell::gui::lettering
