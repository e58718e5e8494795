/*
 * Filters and describes fonts, reads loosely typed settings and renders them into a document
 * group, without touching a widget. The filter functions hand out pointers into the caller's font
 * vector, so that vector must not grow, shrink or be reordered while a list is in use. The setting
 * readers turn missing or wrongly typed JSON members into fallbacks, and the render relies on them
 * to accept whatever a document or preset holds.
 */
#include "lib/gui/lettering/lettering_model.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "lib/i18n.h"
#include "lib/lettering/lettering_settings.h"
#include "lib/lettering/unicode.h"
#include "toolkit/number_text.h"

namespace korvanell::gui::lettering {

namespace {

// Whole percent of a scale factor, fraction dropped.
int percent(double factor) {
    // The binary product is cut, not rounded: a factor of 0.29 gives 28.999… and so 28. A NaN or
    // infinite product becomes 0, and the clamp keeps the cast to int within range.
    const double value = std::trunc(factor * 100);
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

std::string millimetres(double value) { return toolkit::shortest_text(toolkit::round_half_even(value, 2)) + "mm"; }

}  // namespace

bool font_passes(const Font& font, const FontFilter& filter) {
    if (filter.glyphs) {
        std::set<std::u32string> characters;
        // The set checks a repeated character once: "Aa a" asks for the glyphs "A" and "a".
        for (char32_t c : to_utf32(filter.text)) {
            if (!is_white_space(c)) characters.insert(std::u32string(1, c));
        }
        // A blank text asks for nothing, so the font's glyph list is not even fetched.
        if (!characters.empty()) {
            const std::vector<std::string> available = font.available_glyphs();
            const std::set<std::string> glyphs(available.begin(), available.end());
            for (const std::u32string& c : characters) {
                if (!glyphs.contains(to_utf8(c))) return false;
            }
        }
    }
    if (filter.category) {
        const std::vector<std::string> keywords = font.keywords();
        if (std::find(keywords.begin(), keywords.end(), *filter.category) == keywords.end()) return false;
    }
    // A font of size 10 with scales 0.5 to 2 passes for filters from 5 to 20 and fails at 20.5.
    if (filter.size != 0) {
        const double size = font.size();
        if (filter.size < size * font.min_scale() || filter.size > size * font.max_scale()) return false;
    }
    return true;
}

ListedFonts list_fonts(std::vector<Font>& fonts, const FontFilter& filter) {
    ListedFonts listed;
    for (Font& font : fonts) {
        if (!font_passes(font, filter)) continue;
        // The map keeps the names sorted, and whoever walks it gets that order. Two fonts sharing
        // a name but not an id leave one entry here and two in by_id.
        listed.by_name[font.marked_custom_font_name()] = &font;
        listed.by_id[font.marked_custom_font_id()] = &font;
    }
    return listed;
}

Font* default_font(std::vector<Font>& fonts, const std::string& last_font) {
    for (Font& font : fonts) {
        if (font.marked_custom_font_name() == last_font) return &font;
    }
    return fonts.empty() ? nullptr : &fonts.front();
}

std::pair<int, int> scale_range(const Font& font) { return {percent(font.min_scale()), percent(font.max_scale())}; }

int scale_for_size(const Font& font, double filter_mm) {
    const double size = font.size();
    // A font without a size would divide by zero, so it stays at 100 percent. Otherwise a 15 mm
    // filter on a size 10 font gives 150; the font's own scale range is not applied here.
    if (size == 0) return 100;
    return percent(filter_mm / size);
}

std::string height_text(const Font& font) {
    // A size written as a whole number shows as one.
    const auto stored = font.metadata.find("size");
    if (stored != font.metadata.end() && stored->is_number_integer()) return std::to_string(stored->get<long long>());
    return toolkit::shortest_text(font.size());
}

std::string scale_percent_text(const Font& font) {
    const auto [low, high] = scale_range(font);
    return std::to_string(low) + "% - " + std::to_string(high) + "%";
}

std::string scale_mm_text(const Font& font) {
    return " (" + millimetres(font.size() * font.min_scale()) + " - " + millimetres(font.size() * font.max_scale()) +
           ")";
}

DescriptionLine description_line(const Font& font) {
    bool has_variant = false;
    try {
        // A FontError while looking for variants counts as having none, so the notice appears
        // instead of the error leaving this function.
        has_variant = !font.has_variants().empty();
    } catch (const FontError&) {}
    if (!has_variant) return {_("This font has no available font variant. Please update or remove the font."), true};
    return {font.description(), false};
}

std::string unwrapped(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

json preset_of(const json& settings) {
    json preset = settings;
    preset.erase("text");
    return preset;
}

json settings_of_preset(const json& preset, const std::string& text) {
    // A preset that is not a JSON object counts as an empty one.
    json settings = preset.is_object() ? preset : json::object();
    // The JSON type keeps insertion order, and assigning to an existing member would leave it in
    // its old place. Erasing first puts the text last.
    settings.erase("text");
    settings["text"] = text;
    return settings;
}

double setting_number(const json& settings, const char* key, double fallback) {
    const auto found = settings.find(key);
    // JSON booleans are not numbers here, so a stored true gives the fallback.
    if (found == settings.end() || !found->is_number()) return fallback;
    const double value = found->get<double>();
    return std::isfinite(value) ? value : fallback;
}

int setting_int(const json& settings, const char* key, int fallback) {
    const double value = setting_number(settings, key, fallback);
    // The fraction is cut towards zero, 2.9 to 2 and -2.9 to -2, and the clamp comes before the
    // cast because an int cannot hold every double.
    return static_cast<int>(std::clamp(std::trunc(value), -1e9, 1e9));
}

bool setting_bool(const json& settings, const char* key, bool fallback) {
    const auto found = settings.find(key);
    if (found == settings.end()) return fallback;
    if (found->is_boolean()) return found->get<bool>();
    // Numbers count as flags too: 0 is false, any other number true. Text such as "true" gives the
    // fallback.
    if (found->is_number()) return found->get<double>() != 0;
    return fallback;
}

std::string setting_text(const json& settings, const char* key, const std::string& fallback) {
    const auto found = settings.find(key);
    return found != settings.end() && found->is_string() ? found->get<std::string>() : fallback;
}

std::optional<std::string> render_lettering(Font* font, host::Node lettering_group, const json& settings) {
    // This check must stay ahead of the removal below, or a missing font would wipe the existing
    // lettering.
    if (!font) return std::nullopt;
    for (host::Node child : lettering_group.children()) child.remove();
    host::Node destination = lettering_group.add_child("svg:g");
    const double scale = setting_number(settings, "scale", 100);
    destination.set_label(destination_group_label(font->name(), scale));
    try {
        font->render_text(setting_text(settings, "text"), destination, font->default_variant(),
                          setting_bool(settings, "back_and_forth", false), setting_int(settings, "trim_option", 0),
                          setting_bool(settings, "use_trim_symbols", false), setting_int(settings, "color_sort", 0),
                          setting_int(settings, "text_align", 0), setting_number(settings, "letter_spacing", 0),
                          setting_number(settings, "word_spacing", 0), setting_number(settings, "line_height", 0),
                          scale);
    } catch (const FontError& failure) {
        return std::string(failure.what());
    }
    // A transform already on the destination after the text is set is kept; the scale transform
    // fills in only when there is none.
    if (!destination.has("transform")) destination.set("transform", destination_group_transform(scale));
    return std::nullopt;
}

}  // namespace korvanell::gui::lettering
