#pragma once

// What the parameter command hands the window module, and what it gets back. No window
// toolkit here, so that the command stays headless.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/window_module.h"

namespace korvanell {

inline constexpr std::string_view PARAMS_WINDOW = "params";

struct ParamsRequest : WindowRequest {
    // The command's document and the nodes whose parameters the dialog edits. The dialog
    // writes into the nodes while it is open; the command decides afterwards whether the
    // document goes back to the host.
    host::Document* document = nullptr;
    std::vector<host::Node> nodes;
    // The document settings the preview's stitch plan uses.
    std::optional<double> collapse_len_mm;
    std::optional<double> min_stitch_len_mm;
    // The simulator's background: the page colour.
    std::string background_color = "white";

    // The answers: the dialog was cancelled or closed, or no node offered anything to edit.
    bool cancelled = false;
    bool no_valid_objects = false;
};

}  // namespace korvanell

namespace korvanell::gui {

// Shows the parameter dialog for a ParamsRequest until it closes; false when the toolkit
// cannot start here. Throws std::invalid_argument for a request of another type.
bool open_params_window(WindowRequest& request);

}  // namespace korvanell::gui
