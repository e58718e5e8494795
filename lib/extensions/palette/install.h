#pragma once

// The commands `install` and `install_custom_palette`: copy the palettes and the symbol
// library that come with the program, or one palette file of the user's, into Inkscape's
// user configuration folder, where Inkscape offers them and the thread catalogue reads them.

#include <filesystem>

#include "lib/extensions/base.h"

namespace korvanell {

inline constexpr const char* ISSUE_TRACKER_URL = "https://korvanell.org/issues";

class Install : public KorvanellExtension {
public:
    Install();
    void effect() override;
};

class InstallCustomPalette : public KorvanellExtension {
public:
    InstallCustomPalette();
    void effect() override;
};

// Copies every entry of `from` whose name does not begin with a point into `to` (created with
// its parents when missing), file by file with contents and permission bits, replacing files
// of the same name. Throws std::filesystem::filesystem_error, e.g. when an entry is a folder
// or the source folder cannot be read.
void copy_files(const std::filesystem::path& from, const std::filesystem::path& to);

// The name an installed palette gets: the file's name when it begins with "Korvanell", else
// "Korvanell " and the file's name.
std::string custom_palette_file_name(const std::filesystem::path& file);

}  // namespace korvanell
