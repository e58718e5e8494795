#pragma once

// Moves the selected objects, in the order they were selected, to directly after the first
// selected object: their stitching order becomes the selection order.

#include "lib/extensions/base.h"

namespace korvanell {

class Reorder : public KorvanellExtension {
public:
    void effect() override;
};

}  // namespace korvanell
