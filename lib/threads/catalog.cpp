/*
 * Loads the thread palettes found in a list of folders and links block colours to their threads.
 * The shared catalog is filled once, on first use, and its palettes then keep their load order,
 * which decides between equal names and equal matches. A caller either names a palette or lets the
 * best match be found, and the thread details are then written into the caller's own colours.
 */
#include "lib/threads/catalog.h"

#include <algorithm>
#include <set>

#include "lib/utils/paths.h"

namespace korvanell {

// Case matters; the shortest accepted name is "Korvanell.gpl", 9 + 4 characters.
bool is_catalog_palette_file_name(std::string_view name) {
    constexpr std::string_view prefix = "Korvanell";
    constexpr std::string_view suffix = ".gpl";
    return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

// Earlier folders win: a file name that was already loaded is skipped in later ones. A folder that
// cannot be listed sets `ec` and adds nothing instead of throwing.
ThreadCatalog::ThreadCatalog(const std::vector<std::filesystem::path>& folders) {
    std::set<std::string> loaded;
    for (const auto& folder : folders) {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (is_catalog_palette_file_name(name)) files.push_back(it->path());
        }
        // Listing order is whatever the file system gives; name order keeps ties in palette
        // matching the same on every machine.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            if (loaded.contains(name)) continue;
            auto palette = std::make_unique<ThreadPalette>(file);
            // The name is noted only after this test, so an unreadable file does not hide a good
            // one of the same name in a later folder.
            if (!palette->is_gimp_palette()) continue;
            loaded.insert(name);
            palettes_.push_back(std::move(palette));
        }
    }
}

// The user's folder goes first, so its files replace bundled ones of the same name. Files added
// after the first call are not seen by this catalog.
ThreadCatalog& ThreadCatalog::instance() {
    static ThreadCatalog catalog([] {
        std::vector<std::filesystem::path> folders;
        try {
            folders.push_back(guess_inkscape_config_path() / "palettes");
        } catch (const std::exception&) {
            // No Inkscape configuration folder: only the program's own palettes.
        }
        try {
            folders.push_back(get_bundled_dir("palettes"));
        } catch (const std::exception&) {}
        return folders;
    }());
    return catalog;
}

ThreadCatalog& thread_catalog() { return ThreadCatalog::instance(); }

std::vector<std::string> ThreadCatalog::palette_names() const {
    std::vector<std::string> names;
    names.reserve(palettes_.size());
    for (const auto& p : palettes_) names.push_back(p->name());
    // Sorts the copied names only; reordering `palettes_` would change which palette wins a tie.
    std::sort(names.begin(), names.end());
    return names;
}

const ThreadPalette* ThreadCatalog::get_palette_by_name(std::string_view name) const {
    for (const auto& p : palettes_) {
        if (p->name() == name) return p.get();
    }
    return nullptr;
}

// A later palette must match strictly more colours to replace an earlier one, and the winner needs
// at least 80 percent: of 10 blocks, 8 matches are enough and 7 are not. Blocks without a colour
// still count in the total.
const ThreadPalette* ThreadCatalog::match_palette(const BlockColors& colors) const {
    if (palettes_.empty()) return nullptr;
    const ThreadPalette* best = nullptr;
    std::size_t best_count = 0;
    for (const auto& p : palettes_) {
        std::size_t count = 0;
        for (const std::optional<ThreadColor>* color : colors) {
            // A block without a colour matches no palette thread.
            if (*color && p->contains(**color)) ++count;
        }
        if (!best || count > best_count) {
            best = p.get();
            best_count = count;
        }
    }
    if (static_cast<double>(best_count) < 0.8 * static_cast<double>(colors.size())) return nullptr;
    return best;
}

void ThreadCatalog::apply_palette(const BlockColors& colors, const ThreadPalette& palette) {
    for (std::optional<ThreadColor>* color : colors) {
        // Colours that carry a chart keep their thread details.
        if (!*color || (*color)->chart) continue;
        const auto nearest = palette.nearest_color(**color);
        if (!nearest) continue;
        (*color)->name = nearest->name;
        (*color)->number = nearest->number;
        (*color)->manufacturer = nearest->manufacturer;
        (*color)->description = nearest->description;
    }
}

// A given name skips the 80 percent test. An unknown name returns null and leaves the colours
// unchanged, with no fallback to matching.
const ThreadPalette* ThreadCatalog::match_and_apply_palette(const BlockColors& colors,
                                                            std::optional<std::string_view> palette_name) const {
    const ThreadPalette* palette = palette_name ? get_palette_by_name(*palette_name) : match_palette(colors);
    if (palette) apply_palette(colors, *palette);
    return palette;
}

}  // namespace korvanell
