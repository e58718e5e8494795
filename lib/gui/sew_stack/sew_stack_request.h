#pragma once

// What the `sew_stack_editor` command hands the window module: the stitch-layer stacks of the
// chosen shapes besides what every preview window gets. No window toolkit here, so that the
// command stays headless.

#include <memory>
#include <string_view>
#include <vector>

#include "lib/gui/preview_request.h"

namespace korvanell {

class SewStack;

inline constexpr std::string_view SEW_STACK_EDITOR_WINDOW = "sew_stack_editor";

struct SewStackEditorRequest : PreviewWindowRequest {
    // One stack per chosen shape, in document order, all with the same layer kinds in the
    // same order. The window edits them; "Apply and Quit" saves them into their shapes.
    std::vector<std::shared_ptr<SewStack>> stacks;
    // The answer: the stacks were saved.
    bool applied = false;
};

namespace gui {
// Shows the editor until the user applies or leaves it; false when the toolkit cannot start
// here. Throws std::invalid_argument for a request of another type.
bool open_sew_stack_editor_window(WindowRequest& request);
}  // namespace gui

}  // namespace korvanell
