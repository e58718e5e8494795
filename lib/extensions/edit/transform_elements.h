#pragma once

// Rotates or mirrors the selected objects about the centre of the selection and turns their
// fill angles with them, so that the stitch directions follow the shapes. Path elements get
// the new placement written into their path data; other shapes keep it as their transform.

#include <string_view>

#include "lib/extensions/base.h"

namespace korvanell {

class TransformElements : public KorvanellExtension {
public:
    TransformElements();
    void effect() override;

    // Turns the fill angles of the node with a rotation by `rotation` degrees (when `factor`
    // is 1) or a mirror (`factor` -1, `rotation` 0). Nothing happens to a node without fill.
    static void adapt_angles(host::Node node, double rotation, double factor);
};

}  // namespace korvanell
