#pragma once

// Sets one attribute, by default an embroidery parameter, on every element of the selection
// (or of the whole document), or removes it.

#include "lib/extensions/base.h"

namespace korvanell {

class ApplyAttribute : public KorvanellExtension {
public:
    ApplyAttribute();
    void effect() override;
};

}  // namespace korvanell
