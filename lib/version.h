#pragma once

#include <filesystem>
#include <string>

namespace korvanell {

// "Korvanell Version: " (translated) with the first line of the file VERSION of the
// installation folder, its line end included; "Korvanell Version: unknown" without it.
std::string get_korvanell_version();

// The same for a given VERSION file.
std::string korvanell_version_from(const std::filesystem::path& version_file);

}  // namespace korvanell
