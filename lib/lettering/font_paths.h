#pragma once

// Where fonts are searched: the bundled fonts, ~/.korvanell/fonts, the per-user fonts folder
// and the user's own font folder named in custom_dirs.json.

#include <string>
#include <vector>

namespace korvanell {

// The four search folders in search order; the last is "" when no custom folder is set.
std::vector<std::string> get_font_paths();

// The path of custom_dirs.json in the per-user folder.
std::string get_custom_font_cfg_file();

// Its key custom_font_dir, or "" when the file is missing, unreadable, no JSON object or
// lacks a text under that key.
std::string get_custom_font_dir();

}  // namespace korvanell
