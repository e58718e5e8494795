/*
 * Turns a list of texts into a ZIP archive with one file per non-empty text and chosen format. The
 * free functions parse the options and build file names; `effect` checks the options, encodes
 * every text's settings, then works through the texts one at a time. A round adds a lettering
 * group to the open document, stitches the design, writes its files to a temporary folder and
 * takes the group out again. The rounds share the document, its selection and the positioning
 * path, so each must restore them before the next. The archive is written after the last round, so
 * an earlier failure leaves no partial archive.
 */
#include "lib/extensions/lettering/batch_lettering.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/extension.h"
#include "lib/elements/element.h"
#include "lib/extensions/lettering/lettering_along_path.h"
#include "lib/i18n.h"
#include "lib/lettering/font.h"
#include "lib/lettering/lettering_settings.h"
#include "lib/lettering/text_along_path.h"
#include "lib/lettering/utils.h"
#include "lib/output.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/threads/catalog.h"
#include "lib/utils/system_exit.h"
#include "lib/utils/temp_dir.h"
#include "lib/utils/zip_archive.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"
#include "tormelay/tormelay.h"

namespace korvanell {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Where the messages send users to look things up.
constexpr std::string_view FONT_LIST_URL = "https://korvanell.github.io/fonts/";
constexpr std::string_view FILE_FORMATS_URL = "https://korvanell.github.io/docs/manual/file-formats/";

// The position of a word in these three lists is the number stored in the settings and handed to
// the renderer, so reordering or inserting changes what a choice means. The same word may have
// different codes: "word" is 2 for trims but 3 for the color sort. The words must also match the
// values of the choices declared in the constructor.
const std::vector<std::string_view> TRIM_WORDS = {"off", "line", "word", "glyph"};
const std::vector<std::string_view> ALIGN_WORDS = {"left", "center", "right", "block", "letterspacing"};
const std::vector<std::string_view> COLOR_SORT_WORDS = {"off", "all", "line", "word"};

// Compares the ranges directly, so the result does not depend on the locale and the bytes of a
// multi-byte UTF-8 character are all rejected.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Replaces an existing file. Binary mode keeps line ends as they are on every platform.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check after it also catches a disk that filled up late. A
    // file that could not be opened ends in the same exception, because the stream stays failed
    // through the write.
    out.close();
    if (!out) throw ZipArchiveError("Cannot write " + path.string());
}

// Takes the first match in the order of `descendants`; further shapes with the label are ignored.
// The label must match exactly, including case. Without a match the node is null, which `effect`
// tests before laying out text.
host::Node find_positioning_path(const host::Node& svg) {
    for (const host::Node& node : svg.descendants()) {
        if (node.get("inkscape:label") == BATCH_LETTERING_PATH_LABEL) return node;
    }
    return {};
}

}  // namespace

// The line breaks are put in before the split, so with an empty separator "Anna\nBob" typed with a
// backslash gives two texts, while with ";" the input "A\nB;C" gives a two-line text and "C".
// Empty parts are kept because the position in the list becomes the file number.
std::vector<std::string> batch_texts(std::string_view text, std::string_view separator) {
    const std::string lines = toolkit::replace_all(std::string(text), "\\n", "\n");
    std::vector<std::string> texts;
    for (std::string_view part : toolkit::split(lines, separator.empty() ? std::string_view("\n") : separator))
        texts.emplace_back(part);
    return texts;
}

// Unknown or read-only formats are dropped without a message; `effect` complains only when nothing
// is left. For example " DST, svg,,dst" gives "dst" and "svg", provided the table has a writer for
// dst.
std::vector<std::string> batch_file_formats(std::string_view option) {
    std::vector<std::string> formats;
    for (std::string_view piece : toolkit::split(option, ",")) {
        const std::string extension = toolkit::lower(toolkit::trim(piece));
        if (extension.empty()) continue;
        // "svg" skips the table because `effect` writes the document itself for it, without an
        // embroidery writer.
        if (extension != "svg") {
            const tormelay::FormatEntry* entry = tormelay::format_entry(extension);
            if (!entry || !entry->writer) continue;
        }
        // A format named twice would only write the same member twice.
        if (std::find(formats.begin(), formats.end(), extension) == formats.end()) formats.push_back(extension);
    }
    return formats;
}

// An unknown word is no error: it falls back to the first entry, which is "off" or "left" in the
// lists used here.
int batch_code(std::string_view word, const std::vector<std::string_view>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == word) return static_cast<int>(i);
    }
    return 0;
}

std::string batch_file_name(std::size_t index, std::string_view text, std::string_view extension) {
    // Room for the 20 digits of the largest 64-bit index and the closing zero.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%03zu", index);
    std::string name = digits;
    std::string suffix = "-";
    for (char c : text) {
        if (is_ascii_alnum(c)) suffix += c;
    }
    // A suffix of just "-" means no usable character was found, and the name stays the bare
    // number. Otherwise the dash counts towards the 8: index 0 with "Anna Maria" and dst gives
    // "000-AnnaMar.dst". Equal texts still get different names through the index.
    if (suffix.size() > 1) name += suffix.substr(0, 8);
    return name + "." + std::string(extension);
}

// The option names are repeated as plain strings in `effect`, so a rename has to be made in both
// places.
BatchLettering::BatchLettering() {
    // Without a label the dialog builder leaves this option out of the visible parameters; it is
    // declared so that the argument is accepted.
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("text", host::OptionType::String, std::string(),
                          {.label = "Text",
                           .description = "The texts, separated by the separator; \\n is a line break."});
    arg_parser.add_option("separator", host::OptionType::String, std::string(),
                          {.label = "Separator", .description = "Between the texts; empty: a line break."});
    arg_parser.add_option("font", host::OptionType::String, std::string(), {.label = "Font"});
    // A whole percentage, which `effect` divides by 100 to get the factor: 1000 stands for ten
    // times the size.
    arg_parser.add_option("scale", host::OptionType::Int, 100LL,
                          {.label = "Scale (%)",
                           .description = "Kept within the range the font allows.",
                           .min = 0,
                           .max = 1000,
                           // Raised or lowered to the font's own range: any scale is taken.
                           .held_by_command = true});
    arg_parser.add_option("color-sort", host::OptionType::String, std::string("off"),
                          {.label = "Color sort",
                           .description = "Sort multicolor fonts. Unifies tartan patterns.",
                           .choices = {{"off", "Off"}, {"all", "Whole text"}, {"line", "Line"}, {"word", "Word"}}});
    arg_parser.add_option("trim", host::OptionType::String, std::string("off"),
                          {.label = "Add trims",
                           .choices = {{"off", "Never"},
                                       {"line", "after each line"},
                                       {"word", "after each word"},
                                       {"glyph", "after each letter"}}});
    arg_parser.add_option("use-command-symbols", host::OptionType::Bool, false,
                          {.label = "Use command symbols",
                           .description = "Uses command symbols if enabled. When disabled inserts trim commands as "
                                          "params."});
    arg_parser.add_option("text-align", host::OptionType::String, std::string("left"),
                          {.label = "Align text",
                           .choices = {{"left", "Left"},
                                       {"center", "Center"},
                                       {"right", "Right"},
                                       {"block", "Block"},
                                       {"letterspacing", "Block (letterspacing)"}}});
    // The spacings get the lettering window's range and steps.
    const auto spacing = [](const char* label, const char* description) {
        return host::OptionGui{.label = label, .description = description, .min = -500, .max = 500, .precision = 2};
    };
    arg_parser.add_option("letter_spacing", host::OptionType::Float, 0LL,
                          spacing("Letter spacing (mm)", "Additional letter spacing in mm."));
    arg_parser.add_option("word_spacing", host::OptionType::Float, 0LL,
                          spacing("Word spacing (mm)", "Additional word spacing in mm."));
    arg_parser.add_option("line_height", host::OptionType::Float, 0LL,
                          spacing("Line height (mm)", "Additional line height in mm."));
    // Used when the document holds a path labelled "batch lettering".
    arg_parser.add_option("text-position", host::OptionType::String, std::string("left"), text_position_gui());
    arg_parser.add_option("vertical-text-position", host::OptionType::String, std::string("left"),
                          vertical_alignment_gui());
    arg_parser.add_option("file-formats", host::OptionType::String, std::string(),
                          {.label = "File formats",
                           .description = "File extensions separated by commas, e.g. dst,svg"});
}

// Every check on the options comes before the document is touched, so a return with a message
// leaves nothing to undo.
void BatchLettering::effect() {
    const std::string& text_option = options.get_str("text");
    if (text_option.empty()) {
        host::errormsg(_("Please specify a text"));
        return;
    }
    const std::vector<std::string> texts = batch_texts(text_option, options.get_str("separator"));

    const std::string& font_name = options.get_str("font");
    if (font_name.empty()) {
        host::errormsg(_("Please specify a font"));
        return;
    }
    std::optional<Font> font = get_font_by_name(font_name, false);
    if (!font) {
        host::errormsg(_("Please specify a valid font name."));
        host::errormsg(_("You can find a list with all font names on our website: ") + std::string(FONT_LIST_URL));
        return;
    }

    const std::string& format_option = options.get_str("file-formats");
    if (format_option.empty()) {
        host::errormsg(_("Please specify at least one output file format"));
        return;
    }
    const std::vector<std::string> formats = batch_file_formats(format_option);
    if (formats.empty()) {
        host::errormsg(_("Please specify at least one file format supported by Korvanell"));
        host::errormsg(_("You can find a list with all supported file formats our website: ") +
                       std::string(FILE_FORMATS_URL));
        return;
    }

    const int trim = batch_code(options.get_str("trim"), TRIM_WORDS);
    const int text_align = batch_code(options.get_str("text-align"), ALIGN_WORDS);
    const int color_sort = batch_code(options.get_str("color-sort"), COLOR_SORT_WORDS);
    const bool use_trim_symbols = options.get_bool("use-command-symbols");
    // The limits are factors, not percentages: a request of 250 becomes 2.5, and a font with a
    // maximum of 2.0 brings it down to 2.0.
    double scale = static_cast<double>(options.get_int("scale")) / 100;
    if (scale < font->min_scale()) scale = font->min_scale();
    if (scale > font->max_scale()) scale = font->max_scale();
    // Taken after the clamp, so settings and label show the scale really used. Rounding is needed
    // because 0.29 * 100 is slightly below 29 in floating point and a bare cast would store 28.
    const auto percent = static_cast<long long>(toolkit::round_half_even(scale * 100));
    const double letter_spacing = options.get_float("letter_spacing");
    const double word_spacing = options.get_float("word_spacing");
    const double line_height = options.get_float("line_height");

    // Every text's settings first: a text that cannot be stored fails before anything is made.
    std::vector<std::string> settings_texts(texts.size());
    // Runs parallel to `texts`: an empty text leaves an empty entry, so the same index fits both
    // lists in the main loop.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty()) continue;
        json settings = json::object();
        settings["text"] = texts[i];
        settings["text_align"] = text_align;
        settings["back_and_forth"] = true;
        settings["font"] = font->marked_custom_font_id();
        settings["scale"] = percent;
        settings["trim_option"] = trim;
        settings["use_trim_symbols"] = use_trim_symbols;
        settings["color_sort"] = color_sort;
        settings["letter_spacing"] = letter_spacing;
        settings["word_spacing"] = word_spacing;
        settings["line_height"] = line_height;
        settings_texts[i] = write_lettering_settings(settings);
    }

    KorvanellMetadata metadata = get_korvanell_metadata();
    const std::optional<double> collapse_len_mm = metadata.number("collapse_len_mm");
    const std::optional<double> min_stitch_len_mm = metadata.number("min_stitch_len_mm");
    std::optional<std::string> palette_name;
    // A palette entry that is missing or not a string leaves the name unset.
    if (const auto palette = metadata["thread-palette"]; palette && palette->is_string())
        palette_name = palette->get<std::string>();

    host::Node path = find_positioning_path(svg());
    // A copy, not a reference: the loop replaces the document's selection and needs the original
    // list to restore it.
    const std::vector<host::Node> selection = document->selection();
    const std::string text_position = options.get_str("text-position");
    const std::string vertical_position = options.get_str("vertical-text-position");
    const std::string destination_label = destination_group_label(font->name(), static_cast<double>(percent));
    const std::string destination_transform = "scale(" + toolkit::shortest_text(scale) + ")";

    // Removed with everything in it however the command ends.
    const TemporaryDirectory folder("korvanell-batch-");
    std::vector<fs::path> files;
    // Skipped texts still use up their number, so the texts "A", "" and "B" give files 000 and
    // 002.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        if (text.empty()) continue;

        host::Node lettering_group = svg().add_child(SVG_GROUP_TAG);
        lettering_group.set_label(_("Korvanell Lettering"));
        lettering_group.set(LETTERING_ATTRIBUTE, settings_texts[i]);
        if (const std::string correction = get_correction_transform(lettering_group, true); !correction.empty())
            lettering_group.set("transform", correction);
        // Two nested groups keep the transforms apart: the outer one carries the settings and the
        // correction, the inner one the glyphs and the scale.
        host::Node destination = lettering_group.add_child(SVG_GROUP_TAG);
        destination.set_label(destination_label);
        font->render_text(text, destination, std::nullopt, true, trim, use_trim_symbols, color_sort, text_align,
                          letter_spacing, word_spacing, line_height);
        destination.set("transform", destination_transform);

        if (path) {
            // The group takes the path's place among its siblings, which has to be read while the
            // path is still attached. The path is removed after the layout has used it, so it is
            // neither stitched nor written to an svg file; the handle stays valid for putting it
            // back.
            path.parent().insert(path.index(), lettering_group);
            TextAlongPath(svg(), lettering_group, path, text_position, vertical_position);
            path.remove();
        }

        // The new text is stitched with the selection: it is never part of it.
        if (!selection.empty()) {
            std::vector<host::Node> stitched;
            for (const host::Node& node : selection) {
                // The positioning path may itself be selected, and it has just been detached, so
                // it must not be passed on.
                if (node.is_attached()) stitched.push_back(node);
            }
            stitched.push_back(lettering_group);
            document->set_selection(std::move(stitched));
        }
        const bool has_elements = get_elements();
        // Restored before any file is written and before the group goes, so the selection never
        // points at a removed node.
        if (!selection.empty()) document->set_selection(selection);
        // Nothing to stitch ends the run here, with the plan builder's message.
        std::vector<StitchGroup> groups;
        if (has_elements) groups = elements_to_stitch_groups(elements);
        // The list is a member that outlives the round; emptying it drops the elements made from a
        // group that is about to be removed.
        elements.clear();
        StitchPlan plan = stitch_groups_to_stitch_plan(std::move(groups), collapse_len_mm, min_stitch_len_mm);
        thread_catalog().match_and_apply_palette(plan.block_colors(), palette_name);

        // All formats share the one plan, so further formats cost no new stitching. The svg is
        // taken while the lettering group is still in the document.
        for (const std::string& format : formats) {
            const fs::path file = folder.path() / batch_file_name(i, text, format);
            if (format == "svg") {
                write_file(file, svg().to_string());
            } else {
                write_embroidery_file(file.string(), plan, svg());
            }
            files.push_back(file);
        }

        // The path goes back before the group leaves, because the group marks the spot: with the
        // path at index 4, the group was inserted at 4, and now the path returns to 4 and pushes
        // the group to 5, where it is removed.
        if (path) lettering_group.parent().insert(lettering_group.index(), path);
        lettering_group.remove();
    }

    std::vector<ZipMember> members;
    members.reserve(files.size());
    // The files must be read while `folder` still exists; it is deleted when this function is
    // left.
    for (const fs::path& file : files) members.push_back(zip_member_from_file(file));
    host::write_output(zip_archive(members));
    // Ends the run as a success by exception, so the temporary folder is still cleaned up while
    // the stack unwinds.
    throw SystemExit(0);
}

}  // namespace korvanell
