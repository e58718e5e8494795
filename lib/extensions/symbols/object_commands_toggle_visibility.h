#pragma once

// Hides every command group attached to an object, or shows them all again.

#include "lib/extensions/base.h"

namespace korvanell {

class ObjectCommandsToggleVisibility : public KorvanellExtension {
public:
    void effect() override;
};

}  // namespace korvanell
