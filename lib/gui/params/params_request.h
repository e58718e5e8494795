#pragma once

// What the parameter command hands the window module, and what it gets back. No window
// toolkit here, so that the command stays headless.

#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/gui/preview_request.h"

namespace korvanell {

inline constexpr std::string_view PARAMS_WINDOW = "params";

struct ParamsRequest : PreviewWindowRequest {
    // The nodes whose parameters the dialog edits.
    std::vector<host::Node> nodes;

    // The answer besides `cancelled`: no node offered anything to edit.
    bool no_valid_objects = false;
};

}  // namespace korvanell

namespace korvanell::gui {

// Shows the parameter dialog for a ParamsRequest until it closes; false when the toolkit
// cannot start here. Throws std::invalid_argument for a request of another type.
bool open_params_window(WindowRequest& request);

}  // namespace korvanell::gui
