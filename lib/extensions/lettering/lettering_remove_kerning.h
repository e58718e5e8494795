#pragma once

// Removes the SVG font (its glyph definitions and kerning pairs) from finished glyph files,
// which then carry only their glyph layers. The document is handed back unchanged.

#include "lib/extensions/base.h"

namespace korvanell {

class LetteringRemoveKerning : public KorvanellExtension {
public:
    LetteringRemoveKerning();
    void effect() override;
};

}  // namespace korvanell
