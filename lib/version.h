#pragma once

#include <filesystem>
#include <string>

namespace korvanell {

// "Korvanell Version: " (translated) with the first line of the file VERSION of the
// installation folder, its line end included; "Korvanell Version: unknown" without it.
std::string get_korvanell_version();

// The text of the file LICENSE of the installation folder; when it cannot be read, a
// two-line notice that names the licence, so that the about window never shows an empty page.
std::string get_korvanell_license();

// The same for a given VERSION file.
std::string korvanell_version_from(const std::filesystem::path& version_file);
// The same for a given LICENSE file.
std::string korvanell_license_from(const std::filesystem::path& license_file);

}  // namespace korvanell
