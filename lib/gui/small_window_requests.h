#pragma once

// What the commands and tools hand the small windows of the window module, and what the
// windows answer. No window toolkit here: callers and their tests stay headless, and the
// work a window's answer asks for (metadata, settings, swatches) is done by the caller.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/gui/list_item.h"
#include "lib/utils/param.h"
#include "lib/window_module.h"

namespace korvanell {

// --- Preferences -------------------------------------------------------------------------

inline constexpr std::string_view PREFERENCES_WINDOW = "preferences";

// The values of the preference boxes: the document's lengths and export rotation, then the
// global defaults and the cache size in MB.
struct PreferenceValues {
    double collapse_len_mm = 3.0;
    double min_stitch_len_mm = 0.1;
    double min_satin_stroke_width_mm = 1.0;
    int rotate_on_export = 0;  // degrees: 0, -90 or 90
    double default_collapse_len_mm = 3.0;
    double default_min_stitch_len_mm = 0.1;
    double default_min_satin_stroke_width_mm = 1.0;
    int cache_size = 100;
};

struct PreferencesRequest : WindowRequest {
    PreferenceValues values;  // shown when the window opens; after OK, what the boxes held
    bool ok = false;          // the answer: OK was pressed
    // "Clear Stitch Plan Cache": acts at once, whatever the window is left with.
    std::function<void()> clear_cache;
};

// --- About ---------------------------------------------------------------------------------

inline constexpr std::string_view ABOUT_WINDOW = "about";

struct AboutRequest : WindowRequest {
    std::string logo_file;  // a PNG file; the page shows no image when it cannot be read
    std::string version;
    std::string license;
};

// --- Palette chooser -----------------------------------------------------------------------

inline constexpr std::string_view APPLY_PALETTE_WINDOW = "apply_palette";

struct ApplyPaletteRequest : WindowRequest {
    std::vector<std::string> palette_names;  // in the order shown
    std::string last_applied_palette;        // selected when the list holds it
    std::optional<std::string> palette;      // the answer: the name applied, if any
};

// --- Element information -------------------------------------------------------------------

inline constexpr std::string_view ELEMENT_INFO_WINDOW = "element_info";

struct ElementInfoRequest : WindowRequest {
    std::vector<ListItem> list_items;
    std::string export_txt;  // what Copy puts on the clipboard
};

// --- Pattern marker ------------------------------------------------------------------------

inline constexpr std::string_view SELECTION_TO_PATTERN_WINDOW = "selection_to_pattern";

struct SelectionToPatternRequest : WindowRequest {
    // The caller's mapping: "interval" and "start_offset" (lists of the selected strokes'
    // texts), "remove" and "apply" (false). Apply replaces the four values with the answer:
    // "interval" a text, "start_offset" a whole number, "remove" and "apply" booleans.
    nlohmann::ordered_json* settings = nullptr;
};

// --- Test swatches -------------------------------------------------------------------------

inline constexpr std::string_view GENERATE_SWATCHES_WINDOW = "generate_swatches";

struct SwatchSettings {
    std::string param;  // the text of the Param box
    double start_value = 2.5;
    double step = 0.5;
    int columns = 1;
    int rows = 1;
    double spacing = 5;
};

struct GenerateSwatchesRequest : WindowRequest {
    std::vector<ParamOption> choices;
    std::optional<SwatchSettings> answer;  // set by Apply; absent when the window was closed
};

// --- Print preview info --------------------------------------------------------------------

inline constexpr std::string_view PRINT_INFO_WINDOW = "print_info";

// The running print server as the info window sees it.
struct PrintInfoRequest : WindowRequest {
    std::function<bool()> started;   // the server has listened
    std::function<bool()> is_alive;  // its thread still runs
    std::function<void()> stop;      // ends its request loop and returns when it has ended
};

}  // namespace korvanell
