#pragma once

// What a command hands every split preview window besides its own inputs: the document, the
// two plan lengths of its metadata and the page colour; and the answer all of them give. No
// window toolkit here, so that the commands stay headless.

#include <optional>
#include <string>

#include "host/document.h"
#include "lib/window_module.h"

namespace korvanell {

struct PreviewWindowRequest : WindowRequest {
    // The command's document. The window writes into it while it is open; the command
    // decides afterwards whether it goes back to the host.
    host::Document* document = nullptr;
    // The document settings the preview's stitch plan uses.
    std::optional<double> collapse_len_mm;
    std::optional<double> min_stitch_len_mm;
    // The simulator's background: the page colour.
    std::string background_color = "white";

    // The answer: the window was cancelled or closed, so nothing it wrote may reach the host.
    bool cancelled = false;
};

}  // namespace korvanell
