/*
 * Loads the glyphs of one variant of a font from its SVG files and picks the glyph for each
 * position of a word. On construction each file is parsed, brought up to date and has its
 * transforms written into its coordinates, and then every layer with the glyph prefix becomes a
 * Glyph stored under its NFC name. index_ maps that name to a position that glyphs_ and names32_
 * share, so the two vectors must grow together. Lookups by text take their candidates, longest
 * base first, from glyphs_start_with. get_next_glyph also returns a joining flag, which the caller
 * hands back on the next call so that contextual forms come out right.
 */
#include "lib/lettering/font_variant.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "host/errors.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/lettering/unicode.h"
#include "lib/lettering/xz.h"
#include "lib/svg/clip.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/update.h"
#include "lib/utils/paths.h"
#include "toolkit/number_text.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// Suffixes after the dot of a glyph name that make get_next_glyph treat it as a contextual form.
// They must match the texts that get_next_glyph_shape returns.
constexpr std::array<std::u32string_view, 4> CONTEXTUAL_FORMS{U"isol", U"init", U"medi", U"fina"};

bool is_svg_file_name(const std::string& name) { return name.ends_with(".svg") || name.ends_with(".svg.xz"); }

// The SVG files of a variant folder, sorted by name so that every run reads them in the
// same order whatever order the file system lists them in.
std::vector<fs::path> svg_files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error code overloads do not throw on file system errors: a folder that cannot be opened
    // gives an empty list, and an error midway ends the listing with the files found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_svg_file_name(it->path().filename().string())) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The order matters, because load_file lets a later file replace glyphs of the same name. The
// folder is read only when there is no .svg.xz file; a plain .svg does not rule it out.
std::vector<fs::path> files_named(const fs::path& font_path, std::string_view name) {
    std::vector<fs::path> files;
    const std::string n(name);
    if (const fs::path svg = font_path / (n + ".svg"); is_file(svg)) files.push_back(svg);
    if (const fs::path xz = font_path / (n + ".svg.xz"); is_file(xz)) {
        files.push_back(xz);
    } else {
        std::error_code ec;
        if (const fs::path folder = font_path / n; fs::is_directory(folder, ec)) {
            for (fs::path& f : svg_files_in(folder)) files.push_back(std::move(f));
        }
    }
    return files;
}

// Path data that cannot be read is left as it is: the glyph that holds it cannot be built
// and is skipped, while the rest of the document loads.
void transform_path_data(host::Node path, const host::Transform& t) {
    try {
        const host::Path d(path.get("d", ""));
        path.set("d", d.to_absolute().transform(t).to_string());
        // The transform is now part of the coordinates, so leaving the attribute would apply it
        // twice. It goes last, so a path whose data cannot be read keeps both its data and its
        // attribute.
        path.remove_attribute("transform");
    } catch (const host::ValueError&) {}
}

// Moves only the anchor point of the element. With x=2 and y=3, a translation by (10, 5) gives
// x=12 and y=8; a missing x or y counts as 0 and is written out afterwards.
void move_use(host::Node use, const host::Transform& t) {
    const double x = use.has("x") ? convert_length(use.get("x", "0")) : 0.0;
    const double y = use.has("y") ? convert_length(use.get("y", "0")) : 0.0;
    const host::Point p = t.apply(host::Point(x, y));
    use.set("x", toolkit::shortest_text(p.x));
    use.set("y", toolkit::shortest_text(p.y));
    use.remove_attribute("transform");
}

// Part of the name before its first dot, or the whole name when there is none, as find then
// returns npos.
std::u32string_view base_of(std::u32string_view name) { return name.substr(0, name.find(U'.')); }

}  // namespace

// VARIANT_TYPES and LEGACY_VARIANT_TYPES are parallel: entries at the same index name the same
// variant.
std::optional<std::string_view> FontVariant::legacy_name_of(std::string_view code) {
    for (std::size_t i = 0; i < VARIANT_TYPES.size(); ++i) {
        if (VARIANT_TYPES[i] == code) return LEGACY_VARIANT_TYPES[i];
    }
    return std::nullopt;
}

std::optional<std::string_view> FontVariant::code_of(std::string_view name) {
    for (std::size_t i = 0; i < VARIANT_TYPES.size(); ++i) {
        if (VARIANT_TYPES[i] == name || LEGACY_VARIANT_TYPES[i] == name) return VARIANT_TYPES[i];
    }
    return std::nullopt;
}

// The table is read with the index found in VARIANT_TYPES, so it needs one entry for each variant
// type, in the same order. Codes and legacy names are both accepted, but the answer is a code.
std::optional<std::string_view> FontVariant::reversed_variant(std::string_view variant) {
    static constexpr std::array<std::string_view, 4> reversed{"rtl", "ltr", "btt", "ttb"};
    for (std::size_t i = 0; i < VARIANT_TYPES.size(); ++i) {
        if (VARIANT_TYPES[i] == variant || LEGACY_VARIANT_TYPES[i] == variant) return reversed[i];
    }
    return std::nullopt;
}

// Files under the legacy name are used only when the given name has none, so the two sets are
// never mixed.
std::vector<fs::path> FontVariant::variant_files(const fs::path& font_path, std::string_view variant) {
    std::vector<fs::path> files = files_named(font_path, variant);
    if (files.empty()) {
        if (const auto legacy = legacy_name_of(variant)) files = files_named(font_path, *legacy);
    }
    return files;
}

// The size limit is passed both for the file as stored and for its decompressed content, since a
// small .xz file can expand to far more. Syntax errors are rethrown with the file name in front.
std::unique_ptr<host::Document> load_variant_document(const fs::path& file) {
    std::string bytes = read_file_bytes(file, MAX_GLYPH_FILE_SIZE);
    if (file.filename().string().ends_with(".xz")) bytes = xz_decompress(bytes, MAX_GLYPH_FILE_SIZE);
    try {
        return host::Document::parse(bytes);
    } catch (const host::XMLSyntaxError& e) {
        throw FileReadError(file.string() + ": " + e.what());
    }
}

void bake_transforms(host::Document& document) {
    // Shapes other than paths become paths first, so that they keep their place when the
    // transforms of their groups go.
    for (host::Node n : document.root().descendants()) {
        if (!host::is_shape(n) || n.has_tag(SVG_PATH_TAG)) continue;
        // A shape that cannot be converted stays as it is, and the passes below, which handle
        // paths, uses and groups, do not touch its coordinates.
        try {
            host::convert_to_path(n);
        } catch (const host::ValueError&) {}
    }

    std::vector<std::pair<host::Node, host::Transform>> clip_transforms;
    std::vector<host::Node> groups;
    std::vector<std::pair<host::Node, host::Transform>> paths;
    std::vector<std::pair<host::Node, host::Transform>> uses;
    document.root().walk([&](host::Node n) {
        const bool path = n.has_tag(SVG_PATH_TAG);
        const bool use = n.has_tag(SVG_USE_TAG);
        const bool group = n.has_tag(SVG_GROUP_TAG);
        if (!path && !use && !group) return true;
        const host::Transform t = n.composed_transform();
        if (host::Node clip = get_clip_element(n); clip) {
            // A later user of the same clip path decides its transform.
            auto it = std::find_if(clip_transforms.begin(), clip_transforms.end(),
                                   [&](const auto& entry) { return entry.first == clip; });
            if (it == clip_transforms.end()) {
                clip_transforms.emplace_back(clip, t);
            } else {
                it->second = t;
            }
        }
        if (path) paths.emplace_back(n, t);
        if (use) uses.emplace_back(n, t);
        if (group) groups.push_back(n);
        return true;
    });
    // Composed transforms are all taken before any is removed.
    for (auto& [n, t] : paths) transform_path_data(n, t);
    for (auto& [n, t] : uses) move_use(n, t);
    // This runs after the pass over the paths, so a clip's path that the walk reached first gets
    // its own composed transform and then that of the element using the clip. Keeping one entry
    // per clip means a shared clip is moved once, not once per user.
    for (auto& [clip, t] : clip_transforms) {
        for (host::Node n : clip.descendants()) {
            if (n.has_tag(SVG_PATH_TAG)) transform_path_data(n, t);
        }
    }
    for (host::Node g : groups) g.remove_attribute("transform");
}

// The body reads the members because the parameters have been moved from. A variant without files
// ends up empty, while a file that cannot be parsed makes the constructor throw. The default glyph
// is kept as a name and looked up when needed, so it may turn out not to exist.
FontVariant::FontVariant(fs::path font_path, std::string variant_code, std::optional<std::string> default_glyph_name)
    : path(std::move(font_path)), variant(std::move(variant_code)), default_glyph(std::move(default_glyph_name)) {
    for (const fs::path& file : variant_files(path, variant)) load_file(file);
}

void FontVariant::load_file(const fs::path& file) {
    std::unique_ptr<host::Document> document = load_variant_document(file);
    update_korvanell_document(*document, std::nullopt, false);
    bake_transforms(*document);

    // The layers are gathered before any is changed, since the loop below takes away the very
    // prefix that this search relies on.
    std::vector<host::Node> layers;
    for (const host::Node& n : document->root().descendants()) {
        if (n.has_tag(SVG_GROUP_TAG) && n.get(INKSCAPE_LABEL, "").starts_with(GLYPH_LAYER_PREFIX)) layers.push_back(n);
    }
    for (host::Node layer : layers) {
        layer.remove_attribute(INKSCAPE_GROUPMODE);
        // A layer may be hidden in the font file, through its style or through the attribute; both
        // are cleared so that the glyph shows.
        if (layer.has("style")) {
            host::Style style(layer.get("style", ""));
            if (style.remove("display")) host::set_node_style(layer, style);
        }
        layer.remove_attribute("display");
        const std::string rest = layer.get(INKSCAPE_LABEL, "").substr(GLYPH_LAYER_PREFIX.size());
        layer.set_label(rest);
        // The label keeps the text as written, but the key is in NFC: a layer named e plus U+0301
        // is stored under U+00E9. find does not normalize, so callers must pass NFC names.
        std::string name = nfc(rest);
        std::unique_ptr<Glyph> glyph;
        // A layer that gives no glyph is skipped and the rest still load. An earlier glyph of the
        // same name then stays in place.
        try {
            glyph = std::make_unique<Glyph>(layer, name);
        } catch (const GlyphError&) {
            continue;
        } catch (const host::ValueError&) {
            continue;
        }
        if (auto it = index_.find(name); it != index_.end()) {
            // Replacing in place keeps the position, so index_ and names32_ remain right. The old
            // Glyph is destroyed, and pointers to it become invalid.
            glyphs_[it->second] = std::move(glyph);
        } else {
            index_.emplace(name, glyphs_.size());
            names32_.push_back(to_utf32(name));
            glyphs_.push_back(std::move(glyph));
        }
    }
    // The document is kept with the variant because the glyphs were built from its nodes.
    documents_.push_back(std::move(document));
}

const Glyph* FontVariant::find(std::string_view name) const {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : glyphs_[it->second].get();
}

const Glyph* FontVariant::default_glyph_or_null() const { return default_glyph ? find(*default_glyph) : nullptr; }

// Unlike find, this falls back to the default glyph, but the result is still null when there is
// none.
const Glyph* FontVariant::operator[](std::string_view name) const {
    if (const Glyph* g = find(name)) return g;
    return default_glyph_or_null();
}

bool FontVariant::contains(std::string_view name) const { return index_.contains(std::string(name)); }

// Longer bases come first so that callers taking the first match get the longest one; among equal
// bases the longer full name wins, and the stable sort leaves ties in position order. For the
// letter f, the names f, f.init and ffi come out as ffi, f.init, f.
std::vector<const Glyph*> FontVariant::glyphs_start_with(char32_t character) const {
    std::vector<std::size_t> found;
    for (std::size_t k = 0; k < names32_.size(); ++k) {
        if (!names32_[k].empty() && names32_[k][0] == character) found.push_back(k);
    }
    std::stable_sort(found.begin(), found.end(), [&](std::size_t a, std::size_t b) {
        const std::size_t base_a = base_of(names32_[a]).size(), base_b = base_of(names32_[b]).size();
        if (base_a != base_b) return base_a > base_b;
        return names32_[a].size() > names32_[b].size();
    });
    std::vector<const Glyph*> out;
    out.reserve(found.size());
    for (std::size_t k : found) out.push_back(glyphs_[k].get());
    return out;
}

// Tells whether a character connects to the one after it. The table holds Arabic letters such as
// alef (U+0627) that do not; everything else counts as binding, including characters that are not
// Arabic and those that NFC turns into several.
bool FontVariant::is_binding(char32_t character) {
    static constexpr std::array<char32_t, 11> non_binding{0x0627, 0x0623, 0xFE87, 0x0622, 0x0671, 0x062F,
                                                          0x0630, 0x0631, 0x0632, 0x0648, 0x0624};
    const std::u32string normalized = to_utf32(nfc(to_utf8(character)));
    if (normalized.size() != 1) return true;
    return std::find(non_binding.begin(), non_binding.end(), normalized[0]) == non_binding.end();
}

bool FontVariant::is_mark(char32_t character) {
    return (U_GET_GC_MASK(static_cast<UChar32>(character)) & U_GC_M_MASK) != 0;
}

bool FontVariant::is_letter(char32_t character) {
    return (U_GET_GC_MASK(static_cast<UChar32>(character)) & U_GC_L_MASK) != 0;
}

// Both positions are inclusive, and the first and last letters are found by skipping marks and
// other characters. For beh, alef, beh the first beh starts the word and joins, giving init; alef
// follows a binding letter but does not join onward, giving fina; the last beh then follows a
// letter that does not bind, giving isol.
std::string_view FontVariant::get_next_glyph_shape(std::u32string_view word, std::size_t starting, std::size_t ending,
                                                   bool previous_is_binding) {
    std::size_t first = std::u32string_view::npos, last = std::u32string_view::npos;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (!is_letter(word[k])) continue;
        if (first == std::u32string_view::npos) first = k;
        last = k;
    }
    // The last character the glyph covers decides, because it is the one that faces the following
    // letter.
    const bool joins = ending < word.size() && is_binding(word[ending]);
    if (starting == first) return (!joins || word.size() == 1) ? "isol" : "init";
    if (ending == last || !joins) return previous_is_binding ? "fina" : "isol";
    return previous_is_binding ? "medi" : "init";
}

// Returns the glyph, the number of characters it uses up and the joining flag for the next call.
// When nothing matches, the default glyph, possibly null, stands for one character, so a caller
// that advances by the count still moves on.
NextGlyph FontVariant::get_next_glyph(std::u32string_view word, std::size_t i, bool previous_is_binding) const {
    if (i >= word.size()) return {default_glyph_or_null(), 1, true};
    const std::u32string_view rest = word.substr(i);
    const bool has_letter = std::any_of(word.begin(), word.end(), is_letter);
    for (const Glyph* glyph : glyphs_start_with(word[i])) {
        const std::u32string& name = names32_[index_.at(glyph->name)];
        const std::size_t dot = name.find(U'.');
        const bool one_suffix = dot != std::u32string::npos && name.find(U'.', dot + 1) == std::u32string::npos;
        const std::u32string_view suffix =
            one_suffix ? std::u32string_view(name).substr(dot + 1) : std::u32string_view();
        // Requiring text before the dot keeps the base non-empty, which base.back() needs. A
        // contextual name is matched by its base and shape only, never as literal text; names with
        // two dots or another suffix go to the literal comparison below.
        if (one_suffix && dot > 0 &&
            std::find(CONTEXTUAL_FORMS.begin(), CONTEXTUAL_FORMS.end(), suffix) != CONTEXTUAL_FORMS.end()) {
            if (!has_letter) continue;
            const std::u32string_view base = std::u32string_view(name).substr(0, dot);
            // This also keeps the end position below inside the word: a base of two characters at
            // i = 3 covers 3 to 4, so the word needs at least five.
            if (base.size() > rest.size()) continue;
            const std::string_view shape = get_next_glyph_shape(word, i, i + base.size() - 1, previous_is_binding);
            if (to_utf32(shape) == suffix && rest.starts_with(base)) {
                return {glyph, base.size(), is_binding(base.back())};
            }
            continue;
        }
        // A mark passes the earlier flag on, so a vowel sign between two letters does not change
        // how they join.
        if (rest.starts_with(name)) return {glyph, name.size(), is_mark(word[i]) ? previous_is_binding : true};
    }
    return {default_glyph_or_null(), 1, true};
}

// The position counts code points, not bytes. The converted text is a temporary that lives until
// the inner call has returned.
NextGlyph FontVariant::get_next_glyph(std::string_view word_utf8, std::size_t i, bool previous_is_binding) const {
    return get_next_glyph(std::u32string_view(to_utf32(word_utf8)), i, previous_is_binding);
}

// Simpler lookup without contextual forms: the whole name, suffix included, must stand at the
// start of the word. The character only selects the candidates, so it should be the first one of
// the word. With a glyph named ffi, the word ffix gives that glyph and the length 3.
std::pair<const Glyph*, std::size_t> FontVariant::get_glyph(char32_t character, std::u32string_view word) const {
    for (const Glyph* glyph : glyphs_start_with(character)) {
        const std::u32string& name = names32_[index_.at(glyph->name)];
        if (word.starts_with(name)) return {glyph, name.size()};
    }
    return {default_glyph_or_null(), 1};
}

}  // namespace korvanell
