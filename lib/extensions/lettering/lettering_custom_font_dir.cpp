/*
 * Checks the folder given as an option and writes it as the single key of a JSON settings file. A
 * folder that fails the check and a file that cannot be written are both answered with a message.
 */
#include "lib/extensions/lettering/lettering_custom_font_dir.h"

#include <filesystem>

#include "host/errors.h"
#include "host/json.h"
#include "lib/i18n.h"
#include "lib/lettering/font_paths.h"
#include "lib/utils/replace_file.h"

namespace korvanell {

LetteringCustomFontDir::LetteringCustomFontDir() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("path", host::OptionType::String, std::string(),
                          {.label = "Custom font folder", .description = "The folder of your own fonts."});
    arg_parser.add_alias('d', "path");
}

void LetteringCustomFontDir::effect() {
    const std::string path = options.get_str("path");
    std::error_code ec;
    // With the error code argument, a path that cannot be examined counts as no directory instead
    // of throwing.
    if (path.empty() || !std::filesystem::is_directory(path, ec)) {
        host::errormsg(_("Please specify the directory of your custom fonts."));
        return;
    }
    const std::string file = get_custom_font_cfg_file();
    try {
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        settings["custom_font_dir"] = path;
        // The JSON text is complete before replace_file is called, so a path that cannot be dumped
        // leaves the old file alone.
        replace_file(file, host::json_dumps(settings, {.indent = 4, .ensure_ascii = false}));
    } catch (const host::ValueError& e) {
        host::errormsg(_("The folder cannot be recorded:") + " " + file + "\n" + e.what());
    } catch (const FileWriteError& e) {
        host::errormsg(_("The folder cannot be recorded:") + " " + file + "\n" + e.what());
    }
}

}  // namespace korvanell
