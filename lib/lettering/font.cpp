/*
 * Reads a font folder's description and license into memory, answers typed questions about them,
 * and loads the font's glyph variants on first demand. Construction reads the JSON text, plain or
 * xz-compressed, and keeps it as one object in `metadata`; the getters look keys up there on each
 * call and fall back to a default when a key is missing or has the wrong type. A font whose JSON
 * cannot be read therefore still exists and answers with defaults. Variants stay unread until
 * `get_variant` asks for one, and their choice combines the description's wish with the variant
 * files present in the folder.
 */
#include "lib/lettering/font.h"

#include "host/errors.h"
#include "host/extension.h"
#include "host/json.h"
#include "lib/i18n.h"
#include "lib/lettering/font_paths.h"
#include "lib/lettering/unicode.h"
#include "lib/lettering/xz.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Strips one leading mark of three bytes; text without it comes back unchanged. Both the JSON text
// and the license pass through here, so the mark reaches neither the parser nor the stored
// license.
std::string without_bom(std::string text) {
    if (text.starts_with(BYTE_ORDER_MARK)) text.erase(0, BYTE_ORDER_MARK.size());
    return text;
}

// The error_code overload makes a failed lookup, such as a folder without access rights, count as
// "not there" instead of throwing out of the constructor.
bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

std::string generate_hint() {
    return _("Generate the JSON file through:\nExtensions > Korvanell > Font Management > Generate JSON...");
}

// Path components made comparable: absolute, "." and ".." resolved, no empty last part.
std::vector<std::string> components(const fs::path& p) {
    std::error_code ec;
    fs::path full = fs::absolute(p, ec);
    // If the absolute path cannot be formed, the path is compared as given.
    if (ec) full = p;
    std::vector<std::string> parts;
    for (const fs::path& part : full.lexically_normal()) {
        // A trailing separator leaves an empty last part after normalising; dropping it makes
        // "fonts/" and "fonts" give equal lists.
        if (!part.empty()) parts.push_back(part.string());
    }
    return parts;
}

}  // namespace

Font::Font(fs::path font_path, bool show_font_path_warning) : path(std::move(font_path)) {
    read_metadata(show_font_path_warning);
    read_license();
}

// Each failure ends with `metadata` untouched and at most a message; nothing is reported to the
// caller. The flag silences the messages but does not change what is loaded.
void Font::read_metadata(bool show_font_path_warning) {
    const fs::path json_file = path / "font.json";
    const fs::path xz_file = path / "font.json.xz";
    const auto warn = [&](const std::string& text) {
        if (show_font_path_warning) host::errormsg(text);
    };
    // Declared outside the try block and set before each read, so that the handler can name the
    // file that failed.
    fs::path file;
    std::string text;
    try {
        // The plain file wins when both exist; the compressed one is not consulted then, even if
        // the plain one turns out to be unreadable.
        if (file_exists(json_file)) {
            file = json_file;
            text = read_file_bytes(json_file, MAX_FONT_JSON_SIZE);
        } else if (file_exists(xz_file)) {
            file = xz_file;
            // The limit is passed for the compressed bytes and again for the unpacked text,
            // because a small archive can unpack to a much larger size.
            text = xz_decompress(read_file_bytes(xz_file, MAX_FONT_JSON_SIZE), MAX_FONT_JSON_SIZE);
        } else {
            warn(_("JSON file missing. Expected a JSON file at the following location:") + "\n" + json_file.string() +
                 "\n\n" + generate_hint() + "\n\n");
            return;
        }
        if (!toolkit::valid_utf8(text)) throw FileReadError("the file is not UTF-8 text");
    } catch (const FileReadError& e) {
        warn(toolkit::replace_all(_("Failed to read the JSON file ({exception}):"), "{exception}", e.what()) + "\n" +
             file.string() + "\n\n" + generate_hint() + "\n\n");
        return;
    }
    try {
        nlohmann::ordered_json parsed = host::json_loads(without_bom(std::move(text)));
        // Valid JSON such as a list is refused with the same error type as a syntax error, so both
        // end in the "Corrupt JSON file" message.
        if (!parsed.is_object()) throw host::ValueError("the JSON text is no object");
        // Assigned after parsing and the object check have succeeded, so a bad file cannot leave a
        // half-filled description.
        metadata = std::move(parsed);
    } catch (const host::ValueError& e) {
        warn(_("Corrupt JSON file") + " (" + e.what() + "):\n" + file.string() + "\n\n" +
             _("Regenerate the JSON file through:\nExtensions > Korvanell > Font Management > Generate JSON...") +
             "\n\n");
    }
}

// The license is optional: a missing or unreadable file, or one that is not UTF-8, leaves
// `license` as it was, without a message.
void Font::read_license() {
    try {
        std::string text = without_bom(read_file_bytes(path / "LICENSE", MAX_FONT_JSON_SIZE));
        if (toolkit::valid_utf8(text)) license = std::move(text);
    } catch (const FileReadError&) {}
}

// Returns a pointer into `metadata`, or null for a missing key; it must not be kept across a
// change of `metadata`. A JSON null counts as present, so callers check the type as well.
const nlohmann::ordered_json* Font::value(std::string_view key) const {
    auto it = metadata.find(std::string(key));
    return it == metadata.end() ? nullptr : &*it;
}

std::string Font::text_value(std::string_view key, std::string_view fallback) const {
    const auto* v = value(key);
    return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

double Font::number_value(std::string_view key, double fallback) const {
    const auto* v = value(key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

bool Font::bool_value(std::string_view key, bool fallback) const {
    const auto* v = value(key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Entries that are not numbers are dropped: {"A": 12, "B": null} gives just A = 12.0. The result
// is sorted by key, so the file's order is lost.
std::map<std::string, double> Font::number_map(std::string_view key) const {
    std::map<std::string, double> out;
    const auto* v = value(key);
    if (!v || !v->is_object()) return out;
    for (const auto& [k, number] : v->items()) {
        if (number.is_number()) out[k] = number.get<double>();
    }
    return out;
}

std::string Font::name() const { return text_value("name", ""); }
std::string Font::untranslated_description() const { return text_value("description", ""); }

std::string Font::description() const { return description(get_languages()); }

std::string Font::description(const std::vector<std::string>& languages) const {
    for (const std::string& language : languages) {
        // The first language with a key of its own ends the search, even if the value is no
        // string; the result is then empty rather than the next language's text.
        if (const auto* v = value("description_" + language)) return v->is_string() ? v->get<std::string>() : "";
    }
    const std::string untranslated = untranslated_description();
    // An empty text is not looked up, since gettext catalogues keep their header under the empty
    // message.
    return untranslated.empty() ? untranslated : _(untranslated);
}

std::string Font::font_license() const { return text_value("font_license", "SIL Open Font License v1.1"); }

std::vector<std::string> Font::keywords() const {
    std::vector<std::string> out;
    const auto* v = value("keywords");
    if (!v || !v->is_array()) return out;
    for (const auto& k : *v) {
        if (k.is_string()) out.push_back(k.get<std::string>());
    }
    return out;
}

std::string Font::original_font() const { return text_value("original_font", ""); }
std::string Font::original_font_url() const { return text_value("original_font_url", ""); }
std::string Font::text_direction() const { return text_value("text_direction", "ltr"); }
std::string Font::letter_case() const { return text_value("letter_case", ""); }
std::string Font::default_glyph() const { return text_value("default_glyph", "\uFFFD"); }
double Font::leading() const { return number_value("leading", 100); }
std::map<std::string, double> Font::kerning_pairs() const { return number_map("kerning_pairs"); }
bool Font::auto_satin() const { return bool_value("auto_satin", true); }
double Font::min_scale() const { return number_value("min_scale", 1.0); }
double Font::max_scale() const { return number_value("max_scale", 1.0); }
bool Font::scale_cross_stitch_pattern() const { return bool_value("scale_cross_stitch_pattern", false); }
double Font::size() const { return number_value("size", 0); }

std::vector<std::string> Font::available_glyphs() const {
    std::vector<std::string> out;
    const auto* v = value("glyphs");
    if (!v || !v->is_array()) return out;
    for (const auto& g : *v) {
        if (g.is_string()) out.push_back(g.get<std::string>());
    }
    return out;
}

std::string Font::json_variant() const { return text_value("default_variant", "ltr"); }
std::map<std::string, double> Font::horiz_adv_x() const { return number_map("horiz_adv_x"); }

// Returns no value instead of a fallback number, so callers can tell a missing default from an
// advance of 0.
std::optional<double> Font::horiz_adv_x_default() const {
    const auto* v = value("horiz_adv_x_default");
    if (v && v->is_number()) return v->get<double>();
    return std::nullopt;
}

double Font::word_spacing() const { return number_value("horiz_adv_x_space", 20); }
bool Font::reversible() const { return bool_value("reversible", true); }
bool Font::sortable() const { return bool_value("sortable", false); }

std::vector<long long> Font::combine_at_sort_indices() const {
    std::vector<long long> out;
    const auto* v = value("combine_at_sort_indices");
    if (!v || !v->is_array()) return out;
    for (const auto& i : *v) {
        // Only JSON integers pass: [1, 2.0, "3"] gives just 1.
        if (i.is_number_integer()) out.push_back(i.get<long long>());
    }
    return out;
}

std::string Font::id() const {
    // A path with a trailing separator has an empty file name, so "fonts/abc/" takes its id from
    // the parent path and yields "abc", as "fonts/abc" does.
    return path.filename().empty() ? path.parent_path().filename().string() : path.filename().string();
}

bool Font::is_custom_font() const {
    const std::string custom_dir = get_custom_font_dir();
    if (custom_dir.empty()) return false;
    const std::vector<std::string> folder = components(custom_dir);
    const std::vector<std::string> font = components(path);
    // Compares whole components, so "/a/fonts2/x" does not count as inside "/a/fonts". The size
    // check must come first, because this form of std::equal reads as many parts from `font` as
    // `folder` has.
    return folder.size() <= font.size() && std::equal(folder.begin(), folder.end(), font.begin());
}

std::string Font::marked_custom_font_id() const { return is_custom_font() ? id() + "*" : id(); }
std::string Font::marked_custom_font_name() const { return is_custom_font() ? name() + "*" : name(); }

std::string Font::json_default_variant() const {
    const std::string variant = json_variant();
    const auto code = FontVariant::code_of(variant);
    // A legacy name reads as its code; anything else stays as written.
    return code ? std::string(*code) : variant;
}

// Looks for files on each call and does not depend on loaded variants, so a listed variant may
// still fail to load. The result follows the order of VARIANT_TYPES and is never empty: a font
// without variant files throws FontError.
std::vector<std::string> Font::has_variants() const {
    std::vector<std::string> out;
    for (std::string_view code : FontVariant::VARIANT_TYPES) {
        if (!FontVariant::variant_files(path, code).empty()) out.emplace_back(code);
    }
    if (out.empty()) throw FontError(toolkit::replace_all(_("The font '%s' has no variants."), "%s", name()));
    return out;
}

std::string Font::default_variant() const {
    const std::vector<std::string> present = has_variants();
    const std::string wanted = json_default_variant();
    if (std::find(present.begin(), present.end(), wanted) != present.end()) return wanted;
    // Safe to take because `has_variants` throws rather than return an empty list.
    return present.front();
}

std::optional<fs::path> Font::preview_image() const {
    const fs::path preview = path / "preview.png";
    std::error_code ec;
    if (fs::is_regular_file(preview, ec)) return preview;
    return std::nullopt;
}

void Font::_load_variants() {
    if (variants_loaded_) return;
    // Set before loading, so variants that fail are not tried again on later calls.
    variants_loaded_ = true;
    const std::string glyph = default_glyph();
    for (std::string_view code : FontVariant::VARIANT_TYPES) {
        // Each variant has its own try block, so one that cannot be read or parsed is left out of
        // the map while the rest still load.
        try {
            variants.emplace(std::string(code), std::make_unique<FontVariant>(path, std::string(code), glyph));
        } catch (const FileReadError&) {
        } catch (const host::XMLSyntaxError&) {
        } catch (const host::OSError&) {
        } catch (const host::ValueError&) {}
    }
}

// Tries the requested code, then the default variant, then the others that have files. The
// returned object stays owned by `variants`. Null means that files exist but none of them loaded;
// with no variant files at all, `default_variant` throws FontError instead.
const FontVariant* Font::get_variant(std::string_view variant) {
    _load_variants();
    if (auto it = variants.find(std::string(variant)); it != variants.end()) return it->second.get();
    if (auto it = variants.find(default_variant()); it != variants.end()) return it->second.get();
    // The default variant's files could not be read: another variant with files serves.
    for (const std::string& code : has_variants()) {
        if (auto it = variants.find(code); it != variants.end()) return it->second.get();
    }
    return nullptr;
}

}  // namespace korvanell
