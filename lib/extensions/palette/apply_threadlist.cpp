/*
 * Turns a thread list file into one entry per thread and lays those entries over the design's runs
 * of equal colour. The file's suffix or the chosen method selects one of three parsers, and all
 * three return the same entry type, so checking and recolouring do not depend on the source.
 * Entries pair with runs by position alone. The path is checked before parsing and the entries
 * before recolouring, so a refused file leaves the design's colours as they were. Recolouring
 * first records the paints of each node, because its own changes would otherwise disturb the
 * matching of later runs.
 */
#include "lib/extensions/palette/apply_threadlist.h"

#include <array>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unordered_map>

#include "host/color.h"
#include "host/style.h"
#include "lib/elements/element.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "lib/threads/catalog.h"
#include "lib/utils/system_exit.h"
#include "toolkit/text.h"
#include "tormelay/tormelay.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// The cast is needed because std::isdigit is undefined for negative values, which a byte of UTF-8
// text can have where char is signed. A line that begins with a space or a letter does not count
// as numbered.
bool starts_with_digit(std::string_view line) {
    return !line.empty() && std::isdigit(static_cast<unsigned char>(line.front()));
}

// Calls `on_line` for every line of the file that starts with a digit, without its line end.
template <class OnLine>
void for_each_numbered_line(const std::string& path, OnLine on_line) {
    // Binary mode leaves line ends untouched on every platform, so the carriage return of a CRLF
    // file is removed by hand below. A file that cannot be opened gives no lines and therefore no
    // calls.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (starts_with_digit(line)) on_line(line);
    }
}

bool ends_with_color_list_extension(std::string_view path) {
    return path.ends_with("col") || path.ends_with("inf") || path.ends_with("edr");
}

// The paint's colour when it is a plain colour.
std::optional<host::Color> plain_color(const std::optional<ElementPaint>& paint) {
    if (paint && paint->is_color()) return paint->color;
    return std::nullopt;
}

// The position in this array is also the index into the arrays of OriginalPaints: 0 is the fill, 1
// the stroke.
constexpr std::array<const char*, 2> PAINTS = {"fill", "stroke"};

// A missing value and one that does not parse both give nothing, which never equals a run's
// colour, so replace_color leaves such a paint alone.
std::optional<host::Color> color_of(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return host::Color::try_parse(toolkit::trim(*value));
}

// The colours a node's fill and stroke showed before anything was recoloured, in its style
// attribute and as presentation attributes.
struct OriginalPaints {
    std::array<std::optional<host::Color>, 2> style, attribute;

    explicit OriginalPaints(const host::Node& node) {
        const host::Style node_style = host::node_style(node);
        for (std::size_t i = 0; i < PAINTS.size(); ++i) {
            style[i] = color_of(node_style.get(PAINTS[i]));
            attribute[i] = color_of(node.get(PAINTS[i]));
        }
    }
};

// Gives every fill and stroke of the node that showed `from` the colour text `to`. Only what
// showed it at first counts, so that a colour already given to one run is never taken for the
// colour of the next.
void replace_color(host::Node node, const OriginalPaints& original, const host::Color& from, const std::string& to) {
    // The style is read afresh, not taken from the snapshot, so that a paint replaced by an
    // earlier run on the same node is kept when the style is written back.
    host::Style style = host::node_style(node);
    bool changed = false;
    for (std::size_t i = 0; i < PAINTS.size(); ++i) {
        // Example: a node has a red fill and a blue stroke, and the list says blue, then green.
        // The first run turns the fill blue; the second looks for blue and finds it only in the
        // recorded stroke, so the fill stays blue and the stroke becomes green.
        if (original.style[i] == from) {
            style.set(PAINTS[i], to);
            changed = true;
        }
        if (original.attribute[i] == from) node.set(PAINTS[i], to);
    }
    if (changed) host::set_node_style(node, style);
}

}  // namespace

ApplyThreadlist::ApplyThreadlist() {
    arg_parser.add_option("options", host::OptionType::String, std::string());
    arg_parser.add_option("info", host::OptionType::String, std::string());
    arg_parser.add_option("filepath", host::OptionType::String, std::string(),
                          {.label = "Thread list file",
                           .description = "A thread list text, or a COL, INF or EDR file."});
    // The default of 1 makes a run without this option read the program's own list format.
    arg_parser.add_option("method", host::OptionType::Int, 1LL,
                          {.label = "Thread list",
                           .choices = {{"1", "Korvanell thread list"}, {"2", "Other thread list (catalog numbers)"}}});
    arg_parser.add_option("palette", host::OptionType::String, std::string(),
                          {.label = "Palette",
                           .description = "For other thread lists: the palette whose catalog numbers the list "
                                          "names."});
    arg_parser.add_alias('o', "options");
    arg_parser.add_alias('i', "info");
    arg_parser.add_alias('f', "filepath");
    arg_parser.add_alias('m', "method");
    arg_parser.add_alias('t', "palette");
}

void ApplyThreadlist::effect() {
    // The whole document is recoloured, whatever was selected.
    document->set_selection(std::vector<host::Node>{});
    // With no elements there is nothing to recolour, and the command returns before it looks at
    // the path.
    if (!get_elements()) return;

    const std::string path = options.get_str("filepath");
    verify_path(path);
    const long long method = options.get_int("method");
    ThreadlistColors colors;
    // The suffix takes precedence over the method: a path ending in "col" is read as a colour file
    // even with method 2. For other paths, each method but 1 means catalogue numbers.
    if (ends_with_color_list_extension(path)) {
        colors = parse_color_format(path);
    } else if (method == 1) {
        colors = parse_korvanell_threadlist(path);
    } else {
        colors = parse_threadlist_by_catalog_number(path, options.get_str("palette"));
    }
    verify_colors(colors, method);
    apply_colors(colors);
}

void ApplyThreadlist::verify_path(const std::string& path) {
    // The overloads with an error code keep a failing file system query from throwing; a path that
    // cannot be examined then counts as not found.
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) {
        refuse(_("File not found."));
    }
    if (fs::is_directory(path, ec)) {
        refuse(_("The filepath specified is not a file but a dictionary.") + "\n" +
               _("Please choose a threadlist file to import."));
    }
}

void ApplyThreadlist::verify_colors(const ThreadlistColors& colors, long long method) {
    // One entry with a colour is enough. An empty list falls through to the messages just like a
    // list without colours.
    for (const ThreadlistEntry& entry : colors) {
        if (entry.color) return;
    }
    host::errormsg(_("Couldn't find any matching colors in the file."));
    if (method == 1) {
        host::errormsg(_("Please try to import as \"other threadlist\" and specify a color palette below."));
    } else {
        host::errormsg(_("Please chose an other color palette for your design."));
    }
    throw SystemExit(1);
}

ThreadlistColors ApplyThreadlist::parse_korvanell_threadlist(const std::string& path) {
    static const std::regex color_pattern("\\((#[0-9A-Fa-f]{6})\\)");
    ThreadlistColors colors;
    for_each_numbered_line(path, [&](const std::string& line) {
        std::smatch match;
        ThreadlistEntry entry;
        // The entry is stored even when the pattern is not found, so that the third numbered line
        // still belongs to the third run. The capture leaves out the parentheses: "1 Pink
        // (#ff88aa)" gives "#ff88aa".
        if (std::regex_search(line, match, color_pattern)) entry.color = match[1].str();
        colors.push_back(std::move(entry));
    });
    return colors;
}

ThreadlistColors ApplyThreadlist::parse_threadlist_by_catalog_number(const std::string& path,
                                                                     const std::string& palette_name) {
    const ThreadPalette* palette = thread_catalog().get_palette_by_name(palette_name);
    ThreadlistColors colors;
    // The line is taken by value because it is edited here. The words are views into it, so it
    // must not change after they are split off.
    for_each_numbered_line(path, [&](std::string line) {
        // Numbers may be written with a "#": "3 #1624 Pink" becomes the words "3", "1624" and
        // "Pink", and the search starts at "1624".
        std::erase(line, '#');
        const std::vector<std::string_view> words = toolkit::words(line);
        ThreadlistEntry entry;
        // The first word numbers the line; of the others the first catalogue number counts.
        for (std::size_t i = 1; palette && i < words.size() && !entry.color; ++i) {
            for (const ThreadColor& thread : *palette) {
                // The comparison is between texts, not numeric values, so "0123" does not match
                // "123". If several threads share a number, the first in palette order wins.
                if (thread.number && *thread.number == words[i]) {
                    entry.color = "#" + toolkit::lower(thread.hex_digits());
                    break;
                }
            }
        }
        colors.push_back(std::move(entry));
    });
    return colors;
}

ThreadlistColors ApplyThreadlist::parse_color_format(const std::string& path) {
    std::optional<tormelay::EmbPattern> pattern;
    try {
        pattern = tormelay::read(path);
    } catch (const std::exception& e) {
        // Running out of memory says nothing about the file, so it is passed on instead of being
        // reported as an unreadable list.
        if (is_out_of_memory(std::current_exception())) throw;
        refuse(_("Korvanell cannot read this thread list:") + " " + path + "\n" + e.what());
    }
    ThreadlistColors colors;
    // An empty result is left for verify_colors to refuse.
    if (!pattern) return colors;
    for (const tormelay::ThreadPtr& thread : pattern->threadlist) {
        if (!thread) continue;
        ThreadlistEntry entry;
        entry.color = thread->hex_color();
        const std::string description = thread->description.value_or("");
        // The needle is the last character of the description. The prefix test guarantees at least
        // three characters, so the subtraction cannot wrap around.
        if (description.starts_with("Cut")) entry.needle = description.substr(description.size() - 1);
        colors.push_back(std::move(entry));
    }
    return colors;
}

void ApplyThreadlist::apply_colors(const ThreadlistColors& colors) {
    // The runs are those of the colours as they were: recolouring the fill of a shape must not
    // make its stroke, the next element, start a run of its own.
    std::vector<std::optional<host::Color>> element_colors;
    element_colors.reserve(elements.size());
    // Looked up by node only, never iterated.
    std::unordered_map<host::Node, OriginalPaints> originals;
    for (const auto& element : elements) {
        element_colors.push_back(plain_color(element->color()));
        // Elements made from the same node share one snapshot; try_emplace leaves the first in
        // place. All snapshots exist before the loop below changes a node.
        originals.try_emplace(element->node, element->node);
    }

    std::size_t next = 0;  // the entry the next colour run takes
    const ThreadlistEntry* entry = nullptr;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        const std::optional<host::Color>& color = element_colors[i];
        // Example: red, red, blue, red with two entries. Both first reds take entry 0, blue takes
        // entry 1, and the last red starts a third run, which finds the list used up and ends the
        // loop. Neighbouring elements without a plain colour compare equal, so they form a run too
        // and use up an entry, though only its needle can apply to them.
        if (i == 0 || element_colors[i - 1] != color) {
            if (next == colors.size()) break;
            entry = &colors[next++];
        }
        // A run whose line named no colour keeps its colour.
        if (entry->color && color) replace_color(element->node, originals.at(element->node), *color, *entry->color);
        if (entry->needle) element->node.set(KORVANELL_ATTRIBS.at("cutwork_needle"), *entry->needle);
    }
}

}  // namespace korvanell
