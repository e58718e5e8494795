#pragma once

#include <filesystem>
#include <string>

namespace korvanell {

// "Korvanell Version: " (translated) with the first line of the file VERSION of the
// installation folder, its line end included; "Korvanell Version: unknown" without it.
std::string get_korvanell_version();

// The text of the file LICENSE of the installation folder; empty when it cannot be read.
std::string get_korvanell_license();

// The same for a given VERSION file.
std::string korvanell_version_from(const std::filesystem::path& version_file);

}  // namespace korvanell
