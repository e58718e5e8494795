#pragma once

// The command `tartan`: fills the filled shapes of the selection with a tartan, designed in a
// live-preview window. No window toolkit here: the window comes from the window module.

#include <vector>

#include "host/document.h"
#include "lib/extensions/base.h"

namespace korvanell {

class Tartan : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;

    // The outlines the designer edits, each once, in selection order.
    std::vector<host::Node> nodes;
    bool cancelled = false;
};

}  // namespace korvanell
