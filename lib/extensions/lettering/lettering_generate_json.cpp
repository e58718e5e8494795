/*
 * Writes a font.json next to a font file, from the spacings, kerning and glyph names found in that
 * file and from the options of the dialog. The constructor registers the options, largely from
 * tables, and font_json reads them back under the same names, so a renamed option has to change in
 * both places. The command checks the font file, reads it, builds the complete JSON and only then
 * replaces the output. Numbers that both sides can supply come from the file unless it gives none
 * or the user asks for the custom value.
 */
#include "lib/extensions/lettering/lettering_generate_json.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/errors.h"
#include "host/json.h"
#include "lib/i18n.h"
#include "lib/lettering/categories.h"
#include "lib/lettering/font_info.h"
#include "lib/utils/replace_file.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

using json = nlohmann::ordered_json;

// The table's keys are unique already: the object's own insert would search all earlier
// members again for every key, and class kerning gives tables of many thousand pairs.
json number_object(const NumberTable& table) {
    json out = json::object();
    // Appending to the underlying container avoids that search. It relies on the keys being
    // unique, since a repeated key would be written out twice.
    auto& members = static_cast<json::object_t::Container&>(out.get_ref<json::object_t&>());
    members.reserve(table.items().size());
    for (const auto& [key, value] : table.items()) members.emplace_back(key, value);
    return out;
}

// "3, 5,3," -> [3, 5]: whole numbers only, each once, ascending.
json combine_indices(std::string_view text) {
    // The set drops repeats and puts the numbers in ascending order.
    std::set<long long> indices;
    for (std::string_view piece : toolkit::split(text, ",")) {
        piece = toolkit::trim(piece);
        if (piece.empty()) continue;
        // A piece that is not a whole number is dropped without a message: "4, x, 2" gives [2, 4].
        if (const std::optional<long long> index = toolkit::parse_integer(piece)) indices.insert(*index);
    }
    json out = json::array();
    for (long long index : indices) out.push_back(index);
    return out;
}

// A number the file gives, unless it gives none or 0.
bool given(const std::optional<double>& value) { return value && *value != 0; }

}  // namespace

LetteringGenerateJson::LetteringGenerateJson() {
    using host::OptionType;
    using Choices = std::vector<std::pair<std::string, std::string>>;
    // One row of the table of text options. The members after the label have defaults, so a short
    // row can stop there; an alias of 0 means that the option has none.
    struct Text {
        const char* name;
        char alias;
        const char* default_value;
        const char* label;
        Choices choices = {};
        const char* description = "";
        const char* page = "Font";
    };
    // The text direction below takes its two choices from here by index, so left to right and
    // right to left must stay the first two rows.
    const Choices variants = {{"ltr", "Left to right"},
                              {"rtl", "Right to left"},
                              {"ttb", "Top to bottom"},
                              {"btt", "Bottom to top"}};
    const Choices letter_cases = {{"", "As typed"}, {"upper", "Upper case"}, {"lower", "Lower case"}};
    for (const Text& o :
         {Text{"font-name", 'n', "Font", "Name"}, Text{"font-description", 'd', "Description", "Description"},
          Text{"font_license", 0, "SIL Open Font License v1.1", "License"},
          Text{"default_variant", 'v', "ltr", "Default variant", variants},
          Text{"text_direction", 'x', "ltr", "Text direction", {variants[0], variants[1]}},
          Text{"combine-at-sort-indices",
               'o',
               "",
               "Combine at sort indices",
               {},
               "Color sort indices, separated by commas, whose elements are joined into one path.",
               "Stitching"},
          Text{"letter-case", 'u', "", "Letter case", letter_cases},
          Text{"default-glyph", 'g', "", "Default glyph", {}, "Used for characters the font lacks."},
          Text{"font-file", 'p', "", "Font file"}, Text{"original_font", 0, "", "Original font"},
          Text{"original_font_url", 0, "", "Original font URL"}, Text{"notebook", 0, "", ""}}) {
        arg_parser.add_option(o.name, OptionType::String, std::string(o.default_value),
                              {.label = o.label, .description = o.description, .choices = o.choices, .page = o.page});
        if (o.alias) arg_parser.add_alias(o.alias, o.name);
    }
    // One row of the table of switches, with the same meaning of an alias of 0.
    struct Flag {
        const char* name;
        char alias;
        bool default_value;
        const char* label;
        const char* page;
    };
    for (const Flag& o :
         {Flag{"auto-satin", 's', true, "Auto-route satin", "Stitching"},
          Flag{"scale-cross_stitch", 0, false, "Scale cross stitch pattern", "Stitching"},
          Flag{"reversible", 'r', true, "Reversible", "Stitching"},
          Flag{"sortable", 't', false, "Sortable", "Stitching"},
          Flag{"use-custom-leading", 0, false, "Use the custom leading", "Size and spacing"},
          Flag{"use-custom-spacing", 0, false, "Use the custom word spacing", "Size and spacing"},
          Flag{"use-custom-letter-spacing", 0, false, "Use the custom letter spacing", "Size and spacing"},
          Flag{"use-glyph-width", 0, false, "Use the glyph width as letter spacing", "Size and spacing"}}) {
        arg_parser.add_option(o.name, OptionType::Bool, o.default_value, {.label = o.label, .page = o.page});
        if (o.alias) arg_parser.add_alias(o.alias, o.name);
    }
    arg_parser.page("Size and spacing");
    arg_parser.add_option(
        "size", OptionType::Float, 15.0,
        {.label = "Size (mm)", .description = "Letter height at 100 %.", .min = 0, .max = 1000, .precision = 2});
    arg_parser.add_alias('z', "size");
    // The file keeps one decimal of a scale.
    const auto scale = [](const char* label) {
        return host::OptionGui{.label = label, .description = "1.0 is 100 %.", .min = 0, .max = 100, .precision = 1};
    };
    arg_parser.add_option("min-scale", OptionType::Float, 1.0, scale("Minimum scale"));
    arg_parser.add_alias('i', "min-scale");
    arg_parser.add_option("max-scale", OptionType::Float, 1.0, scale("Maximum scale"));
    arg_parser.add_alias('a', "max-scale");
    // This and the next two options are held to their range by the command, not by the parser:
    // font_json does it at the moment it uses the value. An unused value outside the range
    // therefore does no harm.
    arg_parser.add_option("leading", OptionType::Int, 100LL,
                          {.label = "Leading (px)",
                           .description = "From one line's baseline to the next's; also the units per em when the "
                                          "file gives none.",
                           .min = 0,
                           .max = 100000,
                           .held_by_command = true});
    arg_parser.add_alias('l', "leading");
    arg_parser.add_option("word-spacing", OptionType::Int, 20LL,
                          {.label = "Word spacing (px)",
                           .description = "Used when the file gives none or the custom word spacing is chosen.",
                           .min = 0,
                           .max = 100000,
                           .held_by_command = true});
    arg_parser.add_alias('w', "word-spacing");
    arg_parser.add_option("letter-spacing", OptionType::Int, 100LL,
                          {.label = "Letter spacing (px)",
                           .description = "Used when the file gives none or the custom letter spacing is chosen.",
                           .min = 0,
                           .max = 100000,
                           .held_by_command = true});
    arg_parser.add_alias('b', "letter-spacing");
    arg_parser.page("Categories");
    // Each category becomes a switch named by its id, and font_json collects the ids that are on
    // as keywords. A category id must therefore not repeat the name of another option.
    for (const FontCategory& category : FONT_CATEGORIES())
        arg_parser.add_option(category.id, OptionType::Bool, false, {.label = category.name});
}

// Builds the whole content in memory and writes nothing itself. An option that is used while
// outside its range ends the call with an exception, which effect() lets through.
json LetteringGenerateJson::font_json(const FontFileInfo& info) const {
    // The spacings and the leading of the options stand in for what the file gives only when
    // it gives none or the custom value is chosen; otherwise they are ignored, whatever they
    // hold, so each is held to its range only where it is written.
    const auto option = [this](std::string_view name) {
        arg_parser.hold_to_range(options, name);
        return json(options.get_int(name));
    };
    // A file spacing of 250 is kept as long as the custom spacing is off. A spacing of 0 counts as
    // none, so the option is written instead, 20 by default.
    json word_spacing;
    if (const std::optional<double> spacing = info.word_spacing();
        given(spacing) && !options.get_bool("use-custom-spacing")) {
        word_spacing = *spacing;
    } else {
        word_spacing = option("word-spacing");
    }

    json letter_spacing;
    // Tested first, so the glyph width wins over the custom letter spacing when both are chosen,
    // and the letter spacing option is then not held to its range.
    if (options.get_bool("use-glyph-width")) {
        // Null: the renderer advances each glyph by its own width.
        letter_spacing = nullptr;
    } else if (const std::optional<double> spacing = info.letter_spacing();
               given(spacing) && !options.get_bool("use-custom-letter-spacing")) {
        letter_spacing = *spacing;
    } else {
        letter_spacing = option("letter-spacing");
    }

    // The leading option stands in here even when the custom leading is off, because a file
    // without units offers no other number.
    json units_per_em;
    if (const std::optional<double> units = info.units_per_em(); given(units)) {
        units_per_em = *units;
    } else {
        units_per_em = option("leading");
    }
    // Follows the units per em unless the custom leading is chosen. With 1000 units in the file
    // and an option of 100, the leading is 1000, or 100 when custom; without units in the file
    // both numbers are 100. This is a copy, so units_per_em can be moved into the result further
    // down.
    const json leading = options.get_bool("use-custom-leading") ? option("leading") : units_per_em;

    json keywords = json::array();
    for (const FontCategory& category : FONT_CATEGORIES()) {
        if (options.get_bool(category.id)) keywords.push_back(category.id);
    }

    json glyphs = json::array();
    for (std::string& name : info.glyph_list()) glyphs.push_back(std::move(name));

    // The ordered JSON type keeps the order of insertion, so the file lists its keys in the order
    // of these assignments.
    json out = json::object();
    out["name"] = options.get_str("font-name");
    out["description"] = options.get_str("font-description");
    out["font_license"] = options.get_str("font_license");
    out["default_variant"] = options.get_str("default_variant");
    out["text_direction"] = options.get_str("text_direction");
    out["keywords"] = std::move(keywords);
    out["original_font"] = options.get_str("original_font");
    out["original_font_url"] = options.get_str("original_font_url");
    out["leading"] = leading;
    out["auto_satin"] = options.get_bool("auto-satin");
    out["scale_cross_stitch_pattern"] = options.get_bool("scale-cross_stitch");
    out["reversible"] = options.get_bool("reversible");
    out["sortable"] = options.get_bool("sortable");
    out["combine_at_sort_indices"] = combine_indices(options.get_str("combine-at-sort-indices"));
    out["letter_case"] = options.get_str("letter-case");
    out["default_glyph"] = options.get_str("default-glyph");
    out["size"] = options.get_float("size");
    // Ties go to the even digit: 1.25 becomes 1.2 and 0.75 becomes 0.8.
    out["min_scale"] = toolkit::round_half_even(options.get_float("min-scale"), 1);
    out["max_scale"] = toolkit::round_half_even(options.get_float("max-scale"), 1);
    // The letter spacing serves as the default advance, for glyphs without an entry of their own
    // in horiz_adv_x.
    out["horiz_adv_x_default"] = std::move(letter_spacing);
    out["horiz_adv_x_space"] = std::move(word_spacing);
    out["units_per_em"] = std::move(units_per_em);
    out["horiz_adv_x"] = number_object(info.horiz_adv_x());
    out["kerning_pairs"] = number_object(info.hkern());
    out["glyphs"] = std::move(glyphs);
    return out;
}

void LetteringGenerateJson::effect() {
    const fs::path font_file = options.get_str("font-file");
    std::error_code ec;
    // The error code argument turns a path that cannot be examined into a plain "no", so it gets
    // this message instead of an exception.
    if (font_file.empty() || !fs::is_regular_file(font_file, ec)) {
        host::errormsg(_("Please specify a font file."));
        return;
    }
    // The name is fixed, so a font.json already in the folder of the font file is replaced.
    const fs::path output = font_file.parent_path() / "font.json";
    try {
        const FontFileInfo info(font_file.string());
        // The arguments are evaluated before replace_file runs, so an option out of range or a
        // text that cannot be dumped leaves an existing font.json as it was.
        replace_file(output, host::json_dumps(font_json(info), {.indent = 4, .ensure_ascii = false}));
    } catch (const host::XMLSyntaxError& e) {
        host::errormsg(_("The font file cannot be read:") + " " + font_file.string() + "\n" + e.what());
    } catch (const host::OSError& e) {
        host::errormsg(_("The font file cannot be read:") + " " + font_file.string() + "\n" + e.what());
    } catch (const host::ArgumentError&) {
        throw;  // an option outside its range is the user's to put right, not a write failure
    } catch (const host::ValueError& e) {
        // Option texts that are not UTF-8 cannot go into JSON.
        host::errormsg(_("font.json cannot be written:") + " " + output.string() + "\n" + e.what());
    } catch (const FileWriteError& e) {
        host::errormsg(_("font.json cannot be written:") + " " + output.string() + "\n" + e.what());
    }
}

}  // namespace korvanell
