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

    // --- setting text (lib/lettering/font_render.cpp) ---
    // Lays `text` into `destination_group` (an empty group inside its document) as copies
    // of the glyphs, one group per line, word and glyph, in the glyph files' user units:
    // placed with advances and kerning, aligned, routed as satins when the font asks for
    // it, styled for display, trimmed and colour sorted. `variant` is a code or legacy name
    // (the default variant when absent). Spacings are in mm; `scale` (percent) only scales
    // cross-stitch pattern sizes, the caller scales the group itself. Throws FontError
    // before anything is drawn when the font has no variant file. Loads the variants on
    // first use (load them first when threads share the font); beyond that it edits only the
    // destination group's document, so a preview worker may run it on a copy of its own, and
    // a stop request ends it inside the satin routing.
    host::Node render_text(std::string_view text, host::Node destination_group,
                           std::optional<std::string> variant = std::nullopt, bool back_and_forth = true,
                           int trim_option = 0, bool use_trim_symbols = false, int color_sort = 0, int text_align = 0,
                           double letter_spacing = 0, double word_spacing = 0, double line_height = 0,
                           double scale = 100);

    // Regroups the content of `group` by the colour sort indices of its shapes: 1 the whole
    // group, 2 each of its children (lines), 3 each grandchild (words); 0 does nothing.
    void do_color_sort(host::Node group, int color_sort);

    // Gives the command targets and symbols inside a placed copy of `glyph` ids of their own
    // (the id, "-", the extension, "-", a random number unused in the document) and points
    // the connectors at them.
    void _update_commands(host::Node node, const Glyph& glyph, std::string_view id_extension = {});
    // Puts the clip paths of `glyph` into the definitions of the destination group's
    // document (once) and points the copy's clipped elements at them.
    void _update_clips(host::Node destination_group, host::Node node, const Glyph& glyph);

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
