#pragma once

// Runs the document update again from a version the user picks, on the selection (each
// selected object with everything inside it) or on the whole document.

#include "lib/extensions/base.h"

namespace korvanell {

class UpdateSvg : public KorvanellExtension {
public:
    UpdateSvg();
    void effect() override;
};

}  // namespace korvanell
