#pragma once

// What the font tools read from an SVG font file (a `font` element in `defs` with its
// `font-face`, `glyph` and `hkern` elements) and from the glyph layers of a font file:
// advances, kerning pairs, spacings, units per em and glyph names, keyed as font.json keys
// glyphs.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/document.h"

namespace korvanell {

// The key under which a glyph of an SVG font is known in font.json and in glyph layer
// labels: `text` (the glyph's `unicode`, or the first part of a two-part `glyph-name` when
// the glyph has no `unicode` or begins with a private-use or later character), followed
// by "." and `feature` when there is one (the second part of a two-part name, else taken
// from a long `arabic-form`).
struct GlyphKey {
    std::string text;
    std::string feature;
    // False for a glyph that names no character of its own: no `unicode`, or one beginning
    // with a private-use or later character, and no two-part name.
    bool named = true;

    std::string full() const { return feature.empty() ? text : text + "." + feature; }
};

GlyphKey glyph_key(const host::Node& glyph);

// A numeric attribute of the font file read as a number; nullopt when it is missing or is
// no finite number.
std::optional<double> font_number(const host::Node& node, std::string_view attribute);

// Text keys with numbers, each key once, in the order the keys first appeared (a later
// value for a key replaces the earlier one in its place).
class NumberTable {
public:
    void set(const std::string& key, double value);
    const std::vector<std::pair<std::string, double>>& items() const { return items_; }
    std::optional<double> get(std::string_view key) const;

private:
    std::vector<std::pair<std::string, double>> items_;
    // Position of each key in items_; class kerning makes tables of many thousand pairs.
    std::unordered_map<std::string, std::size_t, host::TransparentStringHash, std::equal_to<>> index_;
};

class FontFileInfo {
public:
    // Reads the file as UTF-8 XML. Throws host::OSError when it cannot be read and
    // host::XMLSyntaxError when it is no XML.
    explicit FontFileInfo(const std::string& path);
    explicit FontFileInfo(std::unique_ptr<host::Document> document);

    // Glyph key -> `horiz-adv-x` of every glyph with `unicode` and a numeric advance.
    NumberTable horiz_adv_x() const;
    // "first second" -> kerning value of the `hkern` pairs: pairs with longer member texts
    // first, so that pairs of single glyphs overwrite what glyph classes set.
    NumberTable hkern() const;
    // `horiz-adv-x` of the first glyph named "space".
    std::optional<double> word_spacing() const;
    // `horiz-adv-x` of the first font element that has one.
    std::optional<double> letter_spacing() const;
    // `units-per-em` of the first font-face that has one.
    std::optional<double> units_per_em() const;
    // The glyph names of the "GlyphLayer-" groups in document order.
    std::vector<std::string> glyph_list() const;

    // One member of a kerning pair as glyph keys: a single character as itself; otherwise
    // the names between "," each mapped by the glyph naming rules, a feature after "." or a
    // second part after "_" kept as written.
    static std::vector<std::string> split_glyph_list(std::string_view member);

private:
    std::vector<host::Node> elements(std::string_view tag) const;

    std::unique_ptr<host::Document> document_;
};

}  // namespace korvanell
