/*
 * Copies palette and symbol files into Inkscape's configuration folder. One command copies bundled
 * folders through copy_files, which throws at the first problem; the other copies a single file
 * chosen by the user and works with error codes instead. Both turn failures into messages, and
 * both take the destination from the same guess of the configuration path.
 */
#include "lib/extensions/palette/install.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "lib/i18n.h"
#include "lib/utils/paths.h"

namespace fs = std::filesystem;

namespace korvanell {

void copy_files(const fs::path& from, const fs::path& to) {
    // An existing folder is no error here. The target is made before the source is read, so an
    // unreadable source can leave an empty folder behind.
    fs::create_directories(to);
    // Entries in name order, so that a failure leaves the same files behind every time.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        if (!entry.path().filename().string().starts_with(".")) entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        const fs::path target = to / entry.filename();
        // Files copied before the failure stay. With "a.gpl", a folder "b" and "c.gpl", the first
        // is copied, the folder throws and the last is not reached.
        if (fs::is_directory(entry))
            throw fs::filesystem_error("cannot copy a folder", entry, target,
                                       std::make_error_code(std::errc::is_a_directory));
        // Without this option a second installation would fail on the files of the first.
        fs::copy_file(entry, target, fs::copy_options::overwrite_existing);
    }
}

// "Pink.gpl" becomes "Korvanell Pink.gpl", while a file already called that keeps its name, so
// installing it again does not double the prefix.
std::string custom_palette_file_name(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with("Korvanell") ? name : "Korvanell " + name;
}

Install::Install() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("install-palettes", host::OptionType::Bool, false, {.label = "Install thread palettes"});
    arg_parser.add_option("install-symbol-libraries", host::OptionType::Bool, false,
                          {.label = "Install symbol libraries"});
}

void Install::effect() {
    const fs::path config = guess_inkscape_config_path();
    // Both copies share one handler: if the palettes fail, the symbols are not attempted and the
    // success message is not shown.
    try {
        if (options.get_bool("install-palettes")) copy_files(get_bundled_dir("palettes"), config / "palettes");
        if (options.get_bool("install-symbol-libraries"))
            copy_files(get_bundled_dir("addons") / "symbols", config / "symbols");
    } catch (const fs::filesystem_error& e) {
        host::errormsg(_("Could not install color palettes. Please file an issue on") + " " + ISSUE_TRACKER_URL +
                       "\n\n" + e.what());
        return;
    }
    host::errormsg(_("Successfully installed Addons.") + "\n\n" + _("Please restart Inkscape."));
}

InstallCustomPalette::InstallCustomPalette() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("filepath", host::OptionType::String, std::string(),
                          {.label = "Palette file", .description = "A GIMP palette (.gpl)."});
    arg_parser.add_alias('f', "filepath");
}

void InstallCustomPalette::effect() {
    const fs::path file = options.get_str("filepath");
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) {
        host::errormsg(_("File does not exist."));
        return;
    }
    if (!file.filename().string().ends_with(".gpl")) {
        host::errormsg(_("Wrong file type. Korvanell only accepts gpl color palettes."));
        return;
    }
    const fs::path folder = guess_inkscape_config_path() / "palettes";
    // Unlike copy_files, this command does not create the folder; a missing one is taken as a sign
    // that the guessed path is wrong.
    if (!fs::is_directory(folder, ec)) {
        host::errormsg(
            _("Korvanell cannot find your palette folder automatically. Please install your palette manually."));
        return;
    }
    const fs::path target = folder / custom_palette_file_name(file);
    // Copying a file onto itself is no error: it is already in place.
    bool copied = fs::equivalent(file, target, ec);
    // The comparison also gives false when the target does not exist yet, possibly with an error
    // set, so the code is cleared before the copy. The copy is skipped for the same file because
    // copy_file reports an error when source and target are one.
    if (!copied) {
        ec.clear();
        fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
        copied = !ec;
    }
    // Success is judged by the result as well: a regular file must be found at the target
    // afterwards.
    if (!copied || !fs::is_regular_file(target, ec)) {
        host::errormsg(
            "Something wwent wrong. Korvanell wasn't able to copy your palette file into the Inkscape palettes "
            "folder. Please do it manually.");
    }
}

}  // namespace korvanell
