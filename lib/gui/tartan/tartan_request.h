#pragma once

// What the `tartan` command hands the window module: the document, the outlines the designer
// edits, the two plan lengths of the document's metadata and the page colour. No window
// toolkit here, so that the command and its tests stay headless.

#include <vector>

#include "host/document.h"
#include "lib/gui/preview_request.h"
#include "lib/gui/tartan/tartan_entry.h"

namespace korvanell {

struct TartanRequest : PreviewWindowRequest {
    std::vector<host::Node> outlines;
};

}  // namespace korvanell
