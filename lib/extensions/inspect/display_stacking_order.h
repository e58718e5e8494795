#pragma once

// Writes the stitching order into the document: the numbers 1, 2, 3 ... at the first point
// of each stitchable node, in a layer that is never stitched.

#include "lib/extensions/base.h"

namespace korvanell {

class DisplayStackingOrder : public KorvanellExtension {
public:
    DisplayStackingOrder();
    void effect() override;
};

}  // namespace korvanell
