/*
 * Turns each letter file into a hidden layer and adds all the layers to the document at the end.
 * effect() chooses the SVG or the machine-file import from the pattern; both give a group, which
 * glyph_layer() wraps and places. A null group means that the file could not be read and has been
 * reported, an empty one that it held nothing to import; effect() skips both and goes on with the
 * next file. The layers stay outside the document tree until they are sorted, since the order of
 * appending decides the stacking and which one is shown.
 */
#include "lib/extensions/lettering/letters_to_font.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "host/errors.h"
#include "host/html.h"
#include "host/shapes.h"
#include "lib/commands.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/input.h"
#include "lib/lettering/unicode.h"
#include "lib/svg/guides.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// The file name as text the document can hold: bytes that are no UTF-8 become U+FFFD.
std::string file_name_text(const fs::path& file) { return to_utf8(to_utf32(file.filename().string())); }

}  // namespace

// The paths are collected and sorted first because directory iteration has no fixed order. An
// error during the walk ends it but keeps the files found so far; an entry whose type cannot be
// read is left out.
std::vector<fs::path> find_letter_files(const fs::path& folder, const std::string& pattern) {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    std::vector<fs::path> found;
    std::set<fs::path> taken;
    // fnmatch tells upper from lower case here, hence the second pass. With *.DST, the files a.dst
    // and b.DST come out as b.DST, a.dst. For a pattern already in lower case the second pass adds
    // nothing, as taken refuses repeats.
    for (const std::string& p : {pattern, toolkit::lower(pattern)}) {
        for (const fs::path& file : files) {
            if (::fnmatch(p.c_str(), file.filename().c_str(), 0) == 0 && taken.insert(file).second)
                found.push_back(file);
        }
    }
    return found;
}

// References are decoded before the cut, and the last character is a whole code point, not a byte.
// "font_&#65;.dst" becomes "font_A.dst", then "font_A", then "A"; "A.1.dst" also gives "A", and
// ".dst" gives nothing.
std::string letter_of_file_name(const std::string& file_name) {
    const std::string name = host::html_unescape(file_name);
    const std::u32string stem = to_utf32(std::string_view(name).substr(0, name.find('.')));
    if (stem.empty()) return {};
    return to_utf8(stem.back());
}

LettersToFont::LettersToFont() {
    using host::OptionType;
    arg_parser.add_option("notebook", OptionType::String, std::string());
    arg_parser.add_option("font-dir", OptionType::String, std::string(),
                          {.label = "Letter folder",
                           .description = "The folder searched, with its sub-folders, for letter files."});
    arg_parser.add_alias('d', "font-dir");
    arg_parser.add_option("file-format", OptionType::String, std::string(),
                          {.label = "File name pattern",
                           .description = "With the usual wildcards, e.g. *.DST; a pattern ending in SVG imports SVG "
                                          "files."});
    arg_parser.add_alias('f', "file-format");
    arg_parser.add_option("margin-left", OptionType::Float, 0.0,
                          {.label = "Left margin (mm)", .min = -100, .max = 100, .precision = 2});
    arg_parser.add_alias('m', "margin-left");
    // Read in three places: the machine-file import passes it on, glyph_layer() drops the groups
    // for "none", and effect() adds the trim symbol for "symbols".
    arg_parser.add_option("import-commands", OptionType::String, std::string("params"),
                          {.label = "Import commands",
                           .description = "How trims and stops of machine files arrive.",
                           .choices = {{"params", "As parameters"},
                                       {"symbols", "As command symbols"},
                                       {"none", "None"}}});
    arg_parser.add_alias('c', "import-commands");
}

host::Node LettersToFont::import_svg(const fs::path& file) {
    std::unique_ptr<host::Document> letter;
    try {
        letter = load(file.string());
    } catch (const host::XMLSyntaxError& e) {
        host::errormsg(_("This letter file cannot be read:") + " " + file.string() + "\n" + e.what());
        return {};
    } catch (const host::OSError& e) {
        host::errormsg(_("This letter file cannot be read:") + " " + file.string() + "\n" + e.what());
        return {};
    }
    host::Node group = document->create_element(SVG_GROUP_TAG);
    // Only groups and shapes directly under the root are taken; other children, such as defs, are
    // left behind.
    for (const host::Node& child : letter->root().children()) {
        if (child.has_tag(SVG_GROUP_TAG) || host::is_shape(child)) group.append(child);
    }
    return group;
}

host::Node LettersToFont::import_embroidery_file(const fs::path& file) {
    std::unique_ptr<host::Document> letter;
    try {
        letter = generate_stitch_plan(file.string(), options.get_str("import-commands"));
    } catch (const std::exception& e) {
        // Running out of memory is not a fault of this one file, so it goes on to the caller
        // instead of being reported and skipped.
        if (is_out_of_memory(std::current_exception())) throw;
        host::errormsg(_("This letter file cannot be read:") + " " + file.string() + "\n" + e.what());
        return {};
    }
    // The import labels the layer of the stitches with the file's name.
    const std::string label = file.filename().string();
    host::Node group = document->create_element(SVG_GROUP_TAG);
    for (const host::Node& child : letter->root().children()) {
        if (!child.has_tag(SVG_GROUP_TAG) || child.get(INKSCAPE_LABEL) != label) continue;
        // Taken as a plain group: everything of the layer but its layer mode.
        for (const auto& [name, value] : child.attributes()) {
            if (name != INKSCAPE_GROUPMODE) group.set(name, value);
        }
        for (const host::Node& content : child.children()) group.append(content);
        break;
    }
    return group;
}

host::Node LettersToFont::glyph_layer(host::Node group, const std::string& letter) {
    host::Node root = svg();
    host::Node layer = document->create_element(SVG_GROUP_TAG);
    layer.set(INKSCAPE_LABEL, std::string(GLYPH_LAYER_PREFIX) + letter);
    layer.set(INKSCAPE_GROUPMODE, "layer");
    layer.set("transform", get_correction_transform(root, true));
    if (options.get_str("import-commands") == "none") {
        // Only the stitches: command symbols and their groups stay out. Each path keeps where
        // the groups it leaves had put it.
        for (host::Node path : group.descendants()) {
            if (!path.has_tag(SVG_PATH_TAG)) continue;
            // Must come before the append: the composed transform depends on the groups around the
            // path, and the append takes the path out of them.
            path.set_transform(path.composed_transform());
            layer.append(path);
        }
    } else {
        layer.append(group);
    }

    // Left edge on the margin, bottom edge on the page's bottom edge (user units of the root).
    const toolkit::Box box = host::bounding_box(layer);
    if (!box.empty()) {
        const std::optional<std::array<double, 4>> view_box = document->view_box();
        const double left = (view_box ? (*view_box)[0] : 0) +
                            document->viewport_to_uu(options.get_float("margin-left") * PIXELS_PER_MM);
        const double bottom = (view_box ? (*view_box)[1] : 0) + document->page_height();
        layer.set_transform(host::Transform::translate(left - box.left, bottom - box.bottom) * layer.transform());
    }
    layer.set("style", "display:none");
    return layer;
}

void LettersToFont::effect() {
    const fs::path folder = options.get_str("font-dir");
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        host::errormsg(_("Font directory not found. Please specify an existing directory."));
        return;
    }
    const std::string pattern = options.get_str("file-format");
    // No machine-file reader takes SVG files, so a pattern for them selects the SVG import
    // however its extension is written.
    const bool svg_files = toolkit::lower(pattern).ends_with("svg");

    std::vector<host::Node> layers;
    for (const fs::path& file : find_letter_files(folder, pattern)) {
        host::Node group = svg_files ? import_svg(file) : import_embroidery_file(file);
        if (!group || !group.first_child()) continue;
        const std::string name = file_name_text(file);
        group.set(INKSCAPE_LABEL, name);
        const std::string letter = letter_of_file_name(name);
        if (letter.empty()) {
            host::errormsg(_("This file name names no letter:") + " " + file.string());
            continue;
        }
        layers.push_back(glyph_layer(group, letter));
    }
    // With nothing imported, no symbol or guide is added; layers.back() below also needs at least
    // one layer.
    if (layers.empty()) return;

    host::Node root = svg();
    if (options.get_str("import-commands") == "symbols") ensure_symbol(root, "trim");
    // Descending by label, so the lowest letter is appended last: A, B, C go in as C, B, A. Two
    // files for the same letter each keep a layer, in the order they were found.
    std::stable_sort(layers.begin(), layers.end(), [](const host::Node& a, const host::Node& b) {
        return a.get(INKSCAPE_LABEL, "") > b.get(INKSCAPE_LABEL, "");
    });
    for (const host::Node& layer : layers) {
        root.append(layer);
        // Stops arrive as symbols too; their symbols must be in the document as well.
        ensure_command_symbols(layer);
    }
    // glyph_layer() hid each layer; this shows the last one, A in the example above. The style it
    // set holds nothing but the display setting, so the whole attribute can go.
    layers.back().remove_attribute("style");
    add_horizontal_guide(*document, document->page_height(), "baseline");
}

}  // namespace korvanell
