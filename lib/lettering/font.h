#pragma once

// An embroidery font: a folder with a description (font.json or font.json.xz), an optional
// LICENSE and preview.png, and one glyph file or folder of files per stitch direction.
//
// `Font` reads the description and the licence when it is built and offers one property per
// description key with the key's default; the variants (large SVG documents) are read on
// first need and once per object.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/exceptions.h"
#include "lib/lettering/font_variant.h"

namespace korvanell {

// A font that cannot be used: it has no variant file at all.
class FontError : public KorvanellException {
public:
    using KorvanellException::KorvanellException;
};

// The largest font.json (and decompressed font.json.xz) that is read.
inline constexpr std::size_t MAX_FONT_JSON_SIZE = 16u << 20;

class Font {
public:
    // Reads font.json (messages go to the error stream when `show_font_path_warning`) and
    // LICENSE of the font folder.
    explicit Font(std::filesystem::path font_path, bool show_font_path_warning = true);
    Font(Font&&) = default;
    Font& operator=(Font&&) = default;

    std::filesystem::path path;
    // The description object; empty when font.json is missing or unreadable.
    nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
    std::optional<std::string> license;
    // Variant code -> variant; empty until the variants are loaded.
    std::map<std::string, std::unique_ptr<FontVariant>> variants;

    // --- the description, one property per key, each with its default ---
    std::string name() const;
    std::string untranslated_description() const;
    // The description in the user's language: the first "description_<language>" key of
    // the language list, else the translated `description`, else "".
    std::string description() const;
    std::string description(const std::vector<std::string>& languages) const;
    std::string font_license() const;
    std::vector<std::string> keywords() const;
    std::string original_font() const;
    std::string original_font_url() const;
    std::string text_direction() const;
    std::string letter_case() const;
    std::string default_glyph() const;
    double leading() const;
    std::map<std::string, double> kerning_pairs() const;
    bool auto_satin() const;
    double min_scale() const;
    double max_scale() const;
    bool scale_cross_stitch_pattern() const;
    double size() const;
    std::vector<std::string> available_glyphs() const;
    std::string json_variant() const;
    std::map<std::string, double> horiz_adv_x() const;
    std::optional<double> horiz_adv_x_default() const;
    double word_spacing() const;
    bool reversible() const;
    bool sortable() const;
    std::vector<long long> combine_at_sort_indices() const;

    // The folder name.
    std::string id() const;
    // The id and the name, each with "*" appended for a font of the custom font folder.
    std::string marked_custom_font_id() const;
    std::string marked_custom_font_name() const;
    // The font lies inside the custom font folder (compared by path components).
    bool is_custom_font() const;

    // json_variant with a legacy name turned into its code.
    std::string json_default_variant() const;
    // json_default_variant when the font has that variant, else its first variant. Throws
    // FontError when it has none.
    std::string default_variant() const;
    // The codes of the variants that have files, in the order ltr, rtl, ttb, btt. Throws
    // FontError "The font '<name>' has no variants." when there is none.
    std::vector<std::string> has_variants() const;
    // preview.png of the folder when it exists.
    std::optional<std::filesystem::path> preview_image() const;

    // Loads the four variants once; a variant whose files cannot be read is left out.
    void _load_variants();
    // The variant of that code, else the default variant, else the first variant with files
    // that could be loaded; null when there is none. Loads the variants first when that has
    // not happened yet. Throws FontError for a font without variant files.
    const FontVariant* get_variant(std::string_view variant);

private:
    void read_metadata(bool show_font_path_warning);
    void read_license();
    const nlohmann::ordered_json* value(std::string_view key) const;
    std::string text_value(std::string_view key, std::string_view fallback) const;
    double number_value(std::string_view key, double fallback) const;
    bool bool_value(std::string_view key, bool fallback) const;
    std::map<std::string, double> number_map(std::string_view key) const;

    bool variants_loaded_ = false;
};

}  // namespace korvanell
