#pragma once

// The thread catalogue: the palettes the program knows, read once per process from the
// `palettes` folder of Inkscape's user configuration and then from the program's own, and the
// rules that name a plan's threads after one of them.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/threads/palette.h"

namespace korvanell {

// The thread of each colour block of a design, in order (StitchPlan::block_colors()): the
// catalogue reads them to match a palette and names them after it.
using BlockColors = std::vector<std::optional<ThreadColor>*>;

class ThreadCatalog {
public:
    // Reads the "Korvanell*.gpl" files of each folder in turn (a folder's files in name
    // order). A file name already loaded from an earlier folder is skipped; a file that is no
    // GIMP palette is skipped and does not count as loaded. Missing folders give nothing.
    explicit ThreadCatalog(const std::vector<std::filesystem::path>& folders);

    // The process's catalogue, read on first use from Inkscape's palettes folder and then the
    // installation's; never reloaded.
    static ThreadCatalog& instance();

    // The palette names in plain text order.
    std::vector<std::string> palette_names() const;
    std::size_t size() const { return palettes_.size(); }
    const ThreadPalette& operator[](std::size_t i) const { return *palettes_.at(i); }
    auto begin() const { return palettes_.begin(); }
    auto end() const { return palettes_.end(); }

    // The first palette with exactly that name, or nullptr.
    const ThreadPalette* get_palette_by_name(std::string_view name) const;
    // The palette that at least 80 % of a design's colour blocks match exactly, the largest
    // count winning and the first loaded among equals; nullptr when none qualifies.
    const ThreadPalette* match_palette(const BlockColors& colors) const;
    // Names every block thread without a chart after the palette's nearest thread; the block
    // keeps its own RGB.
    static void apply_palette(const BlockColors& colors, const ThreadPalette& palette);
    // With a name, that palette (nothing when no palette has it); without, the matching one.
    // The palette found is applied and returned.
    const ThreadPalette* match_and_apply_palette(const BlockColors& colors,
                                                 std::optional<std::string_view> palette_name = std::nullopt) const;

private:
    std::vector<std::unique_ptr<ThreadPalette>> palettes_;
};

// The process's catalogue (ThreadCatalog::instance()).
ThreadCatalog& thread_catalog();

// True for "Korvanell" + anything + ".gpl" (exact case).
bool is_catalog_palette_file_name(std::string_view file_name);

}  // namespace korvanell
