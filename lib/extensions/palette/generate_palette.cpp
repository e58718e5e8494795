/*
 * Collects threads from the selected text elements and writes them as a GIMP palette into a
 * folder. The command checks the name, the folder, the selection and the threads found, in that
 * order, and each failed check shows a message and returns before a file is touched. The whole
 * file text is built in memory first and then handed over in one call. Collecting, formatting and
 * naming are free functions that depend only on their arguments, not on the command's options.
 */
#include "lib/extensions/palette/generate_palette.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/color.h"
#include "host/style.h"
#include "host/text.h"
#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "lib/utils/paths.h"
#include "lib/utils/replace_file.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// Pads on the left only: "7" at width 3 becomes two spaces and "7". Longer text is returned whole,
// never cut, so a long name pushes its line's later columns to the right.
std::string right_aligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// An empty word is refused explicitly, because std::all_of is true for an empty range.
bool all_digits(std::string_view word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Threads are appended in the order of the walk, depth first, so the file lists them as they stand
// in the document.
void collect(const host::Node& node, std::vector<ThreadColor>& threads) {
    if (node.has_tag(SVG_GROUP_TAG)) {
        for (const host::Node& child : node.children()) collect(child, threads);
        return;
    }
    if (!node.has_tag(SVG_TEXT_TAG)) return;
    // A text is skipped when it has no fill or when the fill does not parse as a colour, since a
    // palette line needs RGB values.
    const std::optional<std::string> fill = host::specified_style(node).get("fill");
    if (!fill) return;
    const std::optional<host::Color> color = host::Color::try_parse(toolkit::trim(*fill));
    if (!color) return;

    // The lines of a text become one line of the file.
    const std::string text = host::get_text(node, " ");
    std::vector<std::string_view> words = toolkit::split(text, " ");
    std::string number = "0";
    // "Sugar Pink 1624" gives the name "Sugar Pink" and the number "1624". A text of just "1624"
    // keeps it as its name and gets the number "0", so that the name is not left empty.
    if (words.size() > 1 && all_digits(words.back())) {
        number = std::string(words.back());
        words.pop_back();
    }
    std::string name;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) name += ' ';
        name += words[i];
    }
    threads.emplace_back(*color, std::move(name), std::move(number));
}

}  // namespace

std::vector<ThreadColor> palette_threads(const std::vector<host::Node>& nodes) {
    std::vector<ThreadColor> threads;
    for (const host::Node& node : nodes) collect(node, threads);
    return threads;
}

std::string palette_file_text(const std::string& palette_name, const std::vector<ThreadColor>& threads) {
    // The 20 spaces and the 10 letters of "Color Name" make up 30 characters, the width to which
    // names are aligned below.
    std::string text = "GIMP Palette\nName: Korvanell: " + palette_name + "\nColumns: 4\n# RGB Value\t" +
                       std::string(20, ' ') + "Color Name" + std::string(3, ' ') + "Number";
    // The line feed comes before each thread, not after it, so the text ends without one.
    for (const ThreadColor& thread : threads) {
        text += '\n';
        // The cast drops any fraction. Channels are padded to three characters, so 7, 80 and 255
        // line up.
        for (double channel : thread.rgb()) text += right_aligned(std::to_string(static_cast<int>(channel)), 3) + '\t';
        text += right_aligned(thread.name.value_or(""), 30) + std::string(4, ' ') + thread.number.value_or("0");
    }
    return text;
}

std::optional<std::string> palette_file_name(const std::string& palette_name) {
    // The length 5 is given explicitly because the set includes a NUL; without it the view would
    // end just before that character and NUL would not be searched for.
    if (palette_name.find_first_of(std::string_view("/\\\n\r\0", 5)) != std::string::npos) return std::nullopt;
    if (palette_name == "." || palette_name == "..") return std::nullopt;
    return "Korvanell " + palette_name + ".gpl";
}

GeneratePalette::GeneratePalette() {
    arg_parser.add_option("options", host::OptionType::String, std::string());
    arg_parser.add_option("info", host::OptionType::String, std::string());
    arg_parser.add_option("palette_name", host::OptionType::String, std::string(), {.label = "Palette name"});
    arg_parser.add_option("palette_folder", host::OptionType::String, std::string(),
                          {.label = "Palette folder",
                           .description = "Empty: the palettes folder of Inkscape's user configuration."});
    arg_parser.add_alias('o', "options");
    arg_parser.add_alias('i', "info");
    arg_parser.add_alias('n', "palette_name");
    arg_parser.add_alias('f', "palette_folder");
}

void GeneratePalette::effect() {
    const std::string name = options.get_str("palette_name");
    if (name.empty()) {
        host::errormsg(_("Please specify a name for your color palette."));
        return;
    }
    // The name becomes part of a file name: it must not lead out of the folder.
    const std::optional<std::string> file_name = palette_file_name(name);
    if (!file_name) {
        host::errormsg(_("A color palette name cannot hold \"/\", \"\\\" or line breaks:") + " " + name);
        return;
    }

    std::error_code ec;
    fs::path folder = options.get_str("palette_folder");
    if (!folder.empty()) {
        // A folder entered by the user must already exist; it is not created. The error code keeps
        // a failed query from throwing, so it gives the same message as a missing folder.
        if (!fs::is_directory(folder, ec)) {
            host::errormsg(_("Unkown directory path."));
            return;
        }
    } else {
        folder = guess_inkscape_config_path() / "palettes";
        if (!fs::is_directory(folder, ec)) {
            host::errormsg(
                _("Korvanell cannot find your palette folder automatically. Please enter the path manually."));
            return;
        }
    }

    // Document order makes the file independent of the order in which the texts were selected.
    const std::vector<host::Node> selected = document->selection_in_document_order();
    if (selected.empty()) {
        host::errormsg(_("No element selected.") + "\n\n" +
                       _("Please select at least one text element with a fill color."));
        return;
    }
    const std::vector<ThreadColor> threads = palette_threads(selected);
    if (threads.empty()) {
        host::errormsg(
            _("We couldn't find any fill colors on your text elements. Please read the instructions on our "
              "website."));
        return;
    }
    const fs::path file = folder / *file_name;
    try {
        // A failed write is reported with its path and reason, and the command then ends normally
        // rather than letting the exception escape.
        replace_file(file, palette_file_text(name, threads));
    } catch (const FileWriteError& e) {
        host::errormsg(_("Korvanell cannot write the color palette:") + " " + file.string() + "\n" + e.what());
    }
}

}  // namespace korvanell
