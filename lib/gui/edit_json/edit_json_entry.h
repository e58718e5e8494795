#pragma once

// What the font JSON editor command hands the window module: the document with the temporary
// layer the preview draws into, the plan lengths and the page colour. No window toolkit here,
// so that the command stays headless; the editor's package sits above the module's own layer,
// so the module's table reaches it through this.

#include <string_view>

#include "host/document.h"
#include "lib/gui/preview_request.h"

namespace korvanell {

inline constexpr std::string_view EDIT_JSON_WINDOW = "lettering_edit_json";

struct LetteringEditJsonRequest : PreviewWindowRequest {
    // The empty layer, last child of the document's root, that the preview draws into.
    host::Node layer;
};

namespace gui {
// Shows the editor until it is applied or cancelled; false when the toolkit cannot start
// here. Throws std::invalid_argument for a request of another type.
bool open_edit_json_window(WindowRequest& request);
}  // namespace gui

}  // namespace korvanell
