/*
 * Finds fonts by walking the search folders in the order get_font_paths() gives and building a
 * Font from each sub-folder. The full list and the two lookups share the sorted folder scan, but a
 * lookup stops at its first match, so an earlier search folder hides an equal font in a later one.
 */
#include "lib/lettering/utils.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// The font folders of one search folder in name order, so that the list is the same on
// every file system.
std::vector<fs::path> font_folders_in(const std::string& search_folder) {
    std::vector<fs::path> folders;
    if (search_folder.empty()) return folders;
    std::error_code ec;
    // With an error code, a missing or unreadable folder ends the loop instead of throwing, and
    // the entries found so far are kept.
    for (fs::directory_iterator it(search_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A separate error code lets one unreadable entry be skipped without ending the walk. A
        // symbolic link to a folder counts as a folder.
        std::error_code type_ec;
        if (name.starts_with(".") || !it->is_directory(type_ec)) continue;
        folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

template <class Match>
std::optional<Font> find_font(bool show_font_path_warning, const Match& match) {
    for (const std::string& search_folder : get_font_paths()) {
        for (const fs::path& folder : font_folders_in(search_folder)) {
            Font font(folder, show_font_path_warning);
            if (match(font)) return font;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<Font> get_font_list(bool show_font_path_warning) {
    std::vector<Font> fonts;
    for (const std::string& search_folder : get_font_paths()) {
        for (const fs::path& folder : font_folders_in(search_folder)) {
            Font font(folder, show_font_path_warning);
            // Only the list has this filter: find_font() can still return a font whose marked name
            // or id is empty.
            if (font.marked_custom_font_name().empty() || font.marked_custom_font_id().empty()) continue;
            fonts.push_back(std::move(font));
        }
    }
    return fonts;
}

std::optional<Font> get_font_by_id(std::string_view font_id, bool show_font_path_warning) {
    return find_font(show_font_path_warning,
                     [&](const Font& font) { return font.id() == font_id || font.marked_custom_font_id() == font_id; });
}

std::optional<Font> get_font_by_name(std::string_view font_name, bool show_font_path_warning) {
    return find_font(show_font_path_warning, [&](const Font& font) {
        return font.name() == font_name || font.marked_custom_font_name() == font_name;
    });
}

}  // namespace korvanell
