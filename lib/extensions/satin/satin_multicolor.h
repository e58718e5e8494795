#pragma once

// The command `satin_multicolor`: opens the multicolour satin designer on the chosen satin
// columns (all of the document's without a selection). The designer writes one group of
// coloured copies per satin; cancelling it ends the command without output. No window
// toolkit here: the designer comes from the window module.

#include "lib/extensions/base.h"

namespace korvanell {

class SatinMulticolor : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;
    // The designer's cancel hook: nothing of what it did may reach the editor.
    void cancel() { cancelled = true; }

    bool cancelled = false;
};

}  // namespace korvanell
