#pragma once

// The command `params`: the embroidery parameter dialog for the selected objects (or every
// stitchable object when nothing is selected). The dialog writes every change into the
// nodes at once; "Apply and Quit" lets the command return, so the changed document goes
// back to the host, while "Cancel" and closing the window end the process with status 0 and
// nothing on standard output, so the host keeps its document. No window toolkit here: the
// dialog comes from the window module.

#include "lib/extensions/base.h"

namespace korvanell {

class Params : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;

    // Set when the dialog was cancelled or closed.
    bool cancelled = false;
};

}  // namespace korvanell
