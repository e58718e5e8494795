#pragma once

// What the `tartan` command hands the window module: the document, the outlines the designer
// edits, the two plan lengths of the document's metadata and the page colour. No window
// toolkit here, so that the command and its tests stay headless.

#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/gui/tartan_entry.h"
#include "lib/window_module.h"

namespace korvanell {

struct TartanRequest : WindowRequest {
    host::Document* document = nullptr;
    std::vector<host::Node> outlines;
    std::optional<double> collapse_len_mm;
    std::optional<double> min_stitch_len_mm;
    std::string background_color = "white";
    // The answer: the user cancelled, so nothing the window wrote may reach the host.
    bool cancelled = false;
};

}  // namespace korvanell
