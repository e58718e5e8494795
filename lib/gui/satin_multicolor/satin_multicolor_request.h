#pragma once

// What the multicolour satin command hands the window module: the document and the chosen
// satin columns; the window answers whether the user cancelled. No window toolkit here, so that the command stays
// headless.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/window_module.h"

namespace korvanell {

class SatinColumn;

inline constexpr std::string_view SATIN_MULTICOLOR_WINDOW = "satin_multicolor";

// The documentation page of multicolour satins, offered by the designer's help page and by the
// message shown when nothing can be coloured.
inline constexpr std::string_view SATIN_MULTICOLOR_URL =
    "https://korvanell.github.io/docs/stitches/satin-column/#multicolor-satin";

struct SatinMulticolorRequest : WindowRequest {
    host::Document* document = nullptr;
    // The chosen satins in document order; never empty.
    std::vector<std::shared_ptr<SatinColumn>> satins;
    std::string background_color = "white";
    // The answer: the window was cancelled or closed, and nothing it did may reach the editor.
    bool cancelled = false;
};

namespace gui {
// Shows the designer until the user applies or cancels; false when the toolkit cannot start
// here. Throws std::invalid_argument for a request of another type.
bool open_satin_multicolor_window(WindowRequest& request);
}  // namespace gui

}  // namespace korvanell
