#pragma once

// Copies every embroidery parameter of the first selected object onto the other selected
// objects, whose own parameters are replaced.

#include "lib/extensions/base.h"

namespace korvanell {

class DuplicateParams : public KorvanellExtension {
public:
    void effect() override;
};

}  // namespace korvanell
