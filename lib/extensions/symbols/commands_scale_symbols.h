#pragma once

// Scales the definitions of every command symbol and marker of the document, so that all
// their uses grow or shrink together.

#include "lib/extensions/base.h"

namespace korvanell {

class CommandsScaleSymbols : public KorvanellExtension {
public:
    CommandsScaleSymbols();
    void effect() override;
};

}  // namespace korvanell
