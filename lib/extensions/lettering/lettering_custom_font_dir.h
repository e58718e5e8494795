#pragma once

// Records the folder of the user's own fonts in custom_dirs.json, where the font search
// looks for it. The document is handed back unchanged.

#include "lib/extensions/base.h"

namespace korvanell {

class LetteringCustomFontDir : public KorvanellExtension {
public:
    LetteringCustomFontDir();
    void effect() override;
};

}  // namespace korvanell
