/*
 * Turns the glyph, kerning and font-face elements of an SVG font, and the labels of glyph layers,
 * into the keys and numbers that font.json uses. Each query on the document walks the tree again
 * through `elements`, so nothing is cached and the queries may be called in any order. `glyph_key`
 * names the glyphs of the advance table and `split_glyph_list` the members of kerning pairs; both
 * write a feature as a suffix after ".", which lets the two tables speak of the same glyph.
 * Numbers pass through `font_number`, and the tables collect in `NumberTable`, whose overwriting
 * rule the kerning code builds on.
 */
#include "lib/lettering/font_info.h"

#include <algorithm>
#include <cmath>

#include "lib/lettering/glyph_names.h"
#include "lib/lettering/unicode.h"
#include "lib/svg/tags.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// Glyphs from the private use area on name their character by their glyph name.
constexpr char32_t PRIVATE_USE_START = 0xE000;

// The feature of an `arabic-form`: the four-letter tag of the form's position in a word.
std::string arabic_feature(std::string_view form) {
    if (form == "initial") return "init";
    if (form == "medial") return "medi";
    if (form == "isolated") return "isol";
    if (form == "terminal") return "fina";
    // An unlisted form keeps its first four bytes: "swash" gives "swas".
    return std::string(form.substr(0, 4));
}

// Counts characters, not bytes: "ä" is two bytes in UTF-8 but counts as one here.
std::size_t code_point_count(std::string_view text) { return to_utf32(text).size(); }

}  // namespace

GlyphKey glyph_key(const host::Node& glyph) {
    const std::string unicode = glyph.get("unicode", "");
    const std::u32string chars = to_utf32(unicode);
    // Only the first code point decides. The test is a plain upper limit, so U+1F600 fails it just
    // as U+E001 does.
    const bool own_character = !chars.empty() && chars[0] < PRIVATE_USE_START;
    const std::string name = glyph.get("glyph-name", "");
    const std::vector<std::string_view> parts = toolkit::split(name, ".");

    GlyphKey key;
    // Exactly one dot is needed: "a.alt" with `unicode` "a" gives the key "a.alt", while a name
    // without a dot or with two dots goes on below. A two-part name wins over `arabic-form`, which
    // is not read in this case.
    if (parts.size() == 2) {
        key.feature = std::string(parts[1]);
        key.text = own_character ? unicode : std::string(parts[0]);
        return key;
    }
    key.text = unicode;
    key.named = own_character;
    const std::string form = glyph.get("arabic-form", "");
    if (code_point_count(form) > 4) key.feature = arabic_feature(form);
    return key;
}

std::optional<double> font_number(const host::Node& node, std::string_view attribute) {
    const std::optional<std::string> text = node.get(attribute);
    if (!text) return std::nullopt;
    const std::optional<double> value = toolkit::parse_number(*text, {.blanks = true, .digit_separators = true});
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

void NumberTable::set(const std::string& key, double value) {
    // `try_emplace` leaves an existing entry alone, so `it` then holds the old position. For a new
    // key the position is the size before the append, so the append has to follow at once. Entries
    // are not erased, which keeps the stored positions valid.
    auto [it, added] = index_.try_emplace(key, items_.size());
    if (added) {
        items_.emplace_back(key, value);
    } else {
        items_[it->second].second = value;
    }
}

std::optional<double> NumberTable::get(std::string_view key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return items_[it->second].second;
}

FontFileInfo::FontFileInfo(const std::string& path) : document_(host::Document::load_file(path)) {}

FontFileInfo::FontFileInfo(std::unique_ptr<host::Document> document) : document_(std::move(document)) {}

std::vector<host::Node> FontFileInfo::elements(std::string_view tag) const {
    std::vector<host::Node> found;
    document_->root().walk([&](host::Node n) {
        if (n.has_tag(tag)) found.push_back(n);
        return true;
    });
    return found;
}

NumberTable FontFileInfo::horiz_adv_x() const {
    NumberTable advances;
    for (const host::Node& glyph : elements("svg:glyph")) {
        if (!glyph.has("unicode")) continue;
        const std::optional<double> advance = font_number(glyph, "horiz-adv-x");
        if (!advance) continue;
        advances.set(glyph_key(glyph).full(), *advance);
    }
    return advances;
}

NumberTable FontFileInfo::hkern() const {
    struct Pair {
        std::string first, second;
        double k;
        std::size_t length;
    };
    // A member written both ways is read in its character form.
    auto member = [](const host::Node& n, std::string_view u, std::string_view g) {
        std::string text = n.get(u, "");
        return text.empty() ? n.get(g, "") : text;
    };
    std::vector<Pair> pairs;
    for (const host::Node& kern : elements("svg:hkern")) {
        std::string first = member(kern, "u1", "g1");
        std::string second = member(kern, "u2", "g2");
        const std::optional<double> k = font_number(kern, "k");
        if (first.empty() || second.empty() || !k) continue;
        const std::size_t length = code_point_count(first) + code_point_count(second);
        pairs.push_back({std::move(first), std::move(second), *k, length});
    }
    // The order decides which value survives in the table. "A,B" with "V" has length 4 and sets "A
    // V" and "B V"; "A" with "V" has length 2, comes later and replaces "A V" alone. The sort is
    // stable, so among equal lengths the later element in the file wins.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.length > b.length; });

    NumberTable kerning;
    for (const Pair& pair : pairs) {
        const std::vector<std::string> firsts = split_glyph_list(pair.first);
        const std::vector<std::string> seconds = split_glyph_list(pair.second);
        for (const std::string& f : firsts) {
            // Each first member is paired with each second one: classes of 3 and 4 glyphs give 12
            // entries.
            for (const std::string& s : seconds) kerning.set(f + " " + s, pair.k);
        }
    }
    return kerning;
}

std::optional<double> FontFileInfo::word_spacing() const {
    for (const host::Node& glyph : elements("svg:glyph")) {
        // The first match settles the result: if its advance is missing or no number, the answer
        // is nullopt and later glyphs of that name are not tried.
        if (glyph.get("glyph-name") == "space") return font_number(glyph, "horiz-adv-x");
    }
    return std::nullopt;
}

std::optional<double> FontFileInfo::letter_spacing() const {
    for (const host::Node& font : elements("svg:font")) {
        if (font.has("horiz-adv-x")) return font_number(font, "horiz-adv-x");
    }
    return std::nullopt;
}

std::optional<double> FontFileInfo::units_per_em() const {
    for (const host::Node& face : elements("svg:font-face")) {
        if (face.has("units-per-em")) return font_number(face, "units-per-em");
    }
    return std::nullopt;
}

std::vector<std::string> FontFileInfo::glyph_list() const {
    std::vector<std::string> names;
    for (const host::Node& group : elements(SVG_GROUP_TAG)) {
        const std::string label = group.get(INKSCAPE_LABEL, "");
        if (label.starts_with(GLYPH_LAYER_PREFIX)) names.push_back(label.substr(GLYPH_LAYER_PREFIX.size()));
    }
    return names;
}

std::vector<std::string> FontFileInfo::split_glyph_list(std::string_view member) {
    // This test comes before the splitting so that a lone "," stays a comma instead of falling
    // apart into two empty names.
    if (code_point_count(member) == 1) return {std::string(member)};
    std::vector<std::string> keys;
    for (std::string_view name : toolkit::split(member, ",")) {
        // The dot is tried before the underscore, so in "f_i.alt" the part "f_i" is mapped as one
        // name and ".alt" is kept. A name that splits into two parts at neither sign is mapped
        // whole.
        if (const auto parts = toolkit::split(name, "."); parts.size() == 2) {
            keys.push_back(glyph_name_to_unicode(parts[0]) + "." + std::string(parts[1]));
        } else if (const auto halves = toolkit::split(name, "_"); halves.size() == 2) {
            keys.push_back(glyph_name_to_unicode(halves[0]) + "_" + std::string(halves[1]));
        } else {
            keys.push_back(glyph_name_to_unicode(name));
        }
    }
    return keys;
}

}  // namespace korvanell
