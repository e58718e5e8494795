/*
 * Goes through the listed glyph files and deletes the first svg:font element of each, with
 * everything inside it, then writes the file back. Each file is handled on its own: a read or
 * write error is reported with its path and the loop goes on to the next.
 */
#include "lib/extensions/lettering/lettering_remove_kerning.h"

#include <filesystem>

#include "host/errors.h"
#include "lib/i18n.h"
#include "lib/utils/replace_file.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

LetteringRemoveKerning::LetteringRemoveKerning() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("font-files", host::OptionType::String, std::string(),
                          {.label = "Font files", .description = "Paths of glyph files separated by vertical bars."});
    arg_parser.add_alias('p', "font-files");
}

void LetteringRemoveKerning::effect() {
    for (std::string_view piece : toolkit::split(options.get_str("font-files"), "|")) {
        const fs::path path{std::string(piece)};
        std::error_code ec;
        // Paths that name no file are passed over: the list may hold stale entries.
        if (piece.empty() || !fs::is_regular_file(path, ec)) continue;
        try {
            const std::unique_ptr<host::Document> glyphs = host::Document::load_file(path.string());
            host::Node font;
            // The test for an earlier find comes first, so later calls can't replace the node and
            // the first font in walk order is kept. It is removed after the walk, not during it.
            glyphs->root().walk([&](host::Node n) {
                if (font) return false;
                if (n.has_tag("svg:font")) font = n;
                return !font;
            });
            // A file without a font element is not rewritten, so running this twice leaves a file
            // with a single font untouched the second time.
            if (!font) continue;
            font.remove();
            replace_file(path, glyphs->root().to_string());
        } catch (const host::XMLSyntaxError& e) {
            host::errormsg(_("This file cannot be read and stays as it is:") + " " + path.string() + "\n" + e.what());
        } catch (const host::OSError& e) {
            host::errormsg(_("This file cannot be read and stays as it is:") + " " + path.string() + "\n" + e.what());
        } catch (const FileWriteError& e) {
            host::errormsg(_("This file cannot be written and stays as it is:") + " " + path.string() + "\n" +
                           e.what());
        }
    }
}

}  // namespace korvanell
