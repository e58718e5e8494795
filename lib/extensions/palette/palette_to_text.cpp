/*
 * Registers its options in the constructor, of which effect() reads only "file", then checks that
 * file in two steps before walking its threads once and adding one text element for each to a
 * single new group.
 */
#include "lib/extensions/palette/palette_to_text.h"

#include <filesystem>

#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "lib/threads/palette.h"
#include "toolkit/number_text.h"

namespace korvanell {

PaletteToText::PaletteToText() {
    arg_parser.add_option("notebook:options", host::OptionType::String, std::string());
    arg_parser.add_option("info", host::OptionType::String, std::string());
    arg_parser.add_option("file", host::OptionType::String, std::string(),
                          {.label = "Palette file", .description = "A GIMP palette (.gpl)."});
    arg_parser.add_alias('o', "notebook:options");
    arg_parser.add_alias('i', "info");
    arg_parser.add_alias('f', "file");
}

void PaletteToText::effect() {
    const std::string path = options.get_str("file");
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined counts as no file instead of
    // throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        host::errormsg(_("File does not exist."));
        return;
    }
    const ThreadPalette palette(path);
    if (!palette.is_gimp_palette()) {
        host::errormsg(_("Cannot read palette: invalid GIMP palette header"));
        return;
    }

    // Added only after both checks, so a refused file leaves no empty layer behind.
    host::Node layer = svg().add_child(SVG_GROUP_TAG);
    layer.set_id(PALETTE_LAYER_ID);
    layer.set("inkscape:groupmode", "layer");
    layer.set_label(_("Thread Palette") + ": " + palette.name());

    double y = 0;
    for (const ThreadColor& thread : palette) {
        host::Node text = layer.add_child(SVG_TEXT_TAG);
        // The space stays when a part is missing: a thread with only the number 12 gives " 12".
        text.set_text(thread.name.value_or("") + " " + thread.number.value_or(""));
        text.set("style", "fill:" + thread.to_hex_str() + ";font-size:4px;");
        text.set("x", "0");
        // Rows stand at 0, 5, 10 and so on.
        text.set("y", y == 0 ? std::string("0") : toolkit::shortest_text(y));
        y += 5;
    }
}

}  // namespace korvanell
