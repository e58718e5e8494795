#pragma once

// One stitch direction of a font: the glyphs of its SVG documents, and the lookups that
// pick the glyph for a position of a word (ligatures, Arabic contextual forms, marks and
// the default glyph).
//
// Words and glyph names are handled as code points: positions and lengths count
// characters, not bytes.

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/document.h"
#include "lib/lettering/glyph.h"

namespace korvanell {

// The size limits for reading variant files: an SVG file, and the decompressed text of an
// .svg.xz file.
inline constexpr std::size_t MAX_GLYPH_FILE_SIZE = 256u << 20;

// The glyph found for a position of a word.
struct NextGlyph {
    const Glyph* glyph = nullptr;  // null when the font has neither the glyph nor a default
    std::size_t length = 1;        // characters of the word it covers
    bool binding = true;           // whether it joins the next letter
};

class FontVariant {
public:
    // (legacy name, code) of each direction.
    using VariantName = std::pair<std::string_view, std::string_view>;
    static constexpr VariantName LEFT_TO_RIGHT{"\u2192", "ltr"};
    static constexpr VariantName RIGHT_TO_LEFT{"\u2190", "rtl"};
    static constexpr VariantName TOP_TO_BOTTOM{"\u2193", "ttb"};
    static constexpr VariantName BOTTOM_TO_TOP{"\u2191", "btt"};
    static constexpr std::array<std::string_view, 4> VARIANT_TYPES{"ltr", "rtl", "ttb", "btt"};
    static constexpr std::array<std::string_view, 4> LEGACY_VARIANT_TYPES{"\u2192", "\u2190", "\u2193", "\u2191"};

    // The legacy name of a code (LEGACY_VARIANT_CONVERSION_DICT); nullopt for anything else.
    static std::optional<std::string_view> legacy_name_of(std::string_view code);
    // The code of a code or legacy name; nullopt for anything else.
    static std::optional<std::string_view> code_of(std::string_view name);
    // The opposite direction of a code or legacy name, as a code; nullopt for anything else.
    static std::optional<std::string_view> reversed_variant(std::string_view variant);

    // The files of the variant `variant` (code) in the font folder, in reading order: under
    // the code, or under the legacy name when the code gives none.
    static std::vector<std::filesystem::path> variant_files(const std::filesystem::path& font_path,
                                                            std::string_view variant);

    // Loads the variant's documents at once. Throws FileReadError, host::XMLSyntaxError or
    // host::OSError when a file cannot be read; the font then leaves the variant out.
    FontVariant(std::filesystem::path font_path, std::string variant,
                std::optional<std::string> default_glyph = std::nullopt);
    FontVariant(const FontVariant&) = delete;
    FontVariant& operator=(const FontVariant&) = delete;

    std::filesystem::path path;
    std::string variant;
    std::optional<std::string> default_glyph;

    // Glyphs in loading order; a later glyph of the same name takes the earlier one's place.
    const std::vector<std::unique_ptr<Glyph>>& glyph_list() const { return glyphs_; }
    std::size_t size() const { return glyphs_.size(); }

    // The glyph of that name (NFC), else the default glyph, else null.
    const Glyph* operator[](std::string_view name) const;
    // Whether the variant has a glyph of exactly that name.
    bool contains(std::string_view name) const;
    // The glyph of that name, or null (no default glyph).
    const Glyph* find(std::string_view name) const;

    // Every glyph name beginning with `character`, longest first: by the length of the part
    // before the first ".", then by the whole length; equal names keep loading order.
    std::vector<const Glyph*> glyphs_start_with(char32_t character) const;

    // The glyph for position `i` of `word`.
    NextGlyph get_next_glyph(std::u32string_view word, std::size_t i, bool previous_is_binding) const;
    NextGlyph get_next_glyph(std::string_view word_utf8, std::size_t i, bool previous_is_binding) const;

    // The contextual form ("isol", "init", "medi" or "fina") a glyph covering the characters
    // `starting` to `ending` of `word` takes.
    static std::string_view get_next_glyph_shape(std::u32string_view word, std::size_t starting, std::size_t ending,
                                                 bool previous_is_binding);

    // The glyph of the first name beginning with `character` that `word` begins with, and
    // that name's length; else the default glyph (or null) and 1.
    std::pair<const Glyph*, std::size_t> get_glyph(char32_t character, std::u32string_view word) const;

    static bool is_binding(char32_t character);
    static bool is_mark(char32_t character);
    static bool is_letter(char32_t character);

private:
    void load_file(const std::filesystem::path& file);
    const Glyph* default_glyph_or_null() const;

    std::vector<std::unique_ptr<host::Document>> documents_;
    std::vector<std::unique_ptr<Glyph>> glyphs_;
    // Name -> position in glyphs_, and each name as code points (same order as glyphs_).
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::u32string> names32_;
};

// Reads one SVG (or .svg.xz) file of a variant into a document. Throws as FontVariant does.
std::unique_ptr<host::Document> load_variant_document(const std::filesystem::path& file);

// Bakes the transforms of a variant document: every path gets its composed transform
// written into its data, every `use` its x and y moved, the clip paths the transform of
// their (last) user; then no group keeps a transform.
void bake_transforms(host::Document& document);

}  // namespace korvanell
