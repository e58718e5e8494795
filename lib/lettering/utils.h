#pragma once

// The fonts of the search folders (lib/lettering/font_paths.h). Every call reads the folders
// and the font descriptions anew.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lettering/font.h"
#include "lib/lettering/font_paths.h"

namespace korvanell {

// Every font of the search folders (sub-folders not beginning with "."), each folder's fonts
// in name order; fonts whose marked name or id is empty are left out.
std::vector<Font> get_font_list(bool show_font_path_warning = true);

// The first font in search order whose id or marked id (name or marked name) matches.
std::optional<Font> get_font_by_id(std::string_view font_id, bool show_font_path_warning = true);
std::optional<Font> get_font_by_name(std::string_view font_name, bool show_font_path_warning = true);

}  // namespace korvanell
