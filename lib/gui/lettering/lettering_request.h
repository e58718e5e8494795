#pragma once

// What the lettering commands hand the window module: for the lettering window the document,
// the lettering group and what every preview window takes; for the font sample the choices
// the window answers with. No window toolkit here, so that the commands stay headless.

#include <optional>
#include <string>
#include <string_view>

#include "host/document.h"
#include "lib/gui/preview_request.h"
#include "lib/window_module.h"

namespace korvanell {

inline constexpr std::string_view LETTERING_WINDOW = "lettering";
inline constexpr std::string_view LETTERING_FONT_SAMPLE_WINDOW = "lettering_font_sample";

// The documentation pages the lettering windows point at.
inline constexpr std::string_view LETTERING_TOOL_URL = "https://korvanell.github.io/docs/lettering/#lettering-tool";
inline constexpr std::string_view FONT_LIBRARY_URL = "https://korvanell.github.io/fonts/font-library/";
inline constexpr std::string_view FONT_SAMPLING_URL = "https://korvanell.github.io/docs/font-tools/#font-sampling";

struct LetteringRequest : PreviewWindowRequest {
    // The lettering group in `document`: the window re-renders it and, on Apply, stores the
    // settings on it.
    host::Node group;
};

// The font sample window's answer: what the user chose when Apply was pressed.
struct FontSampleRequest : WindowRequest {
    bool applied = false;
    // The chosen font's marked name and stitch direction.
    std::string font;
    std::string variant;
    int scale = 100;
    int max_line_width = 180;
    bool color_sort = false;
};

namespace gui {
// Show the windows until they are closed; false when the toolkit cannot start here. Throw
// std::invalid_argument for a request of another type.
bool open_lettering_window(WindowRequest& request);
bool open_lettering_font_sample_window(WindowRequest& request);
}  // namespace gui

}  // namespace korvanell
