#pragma once

// Classification makes the stitch-layer element of every stitchable shape. That element is
// built on the element base in lib/sew_stack, so classification reaches it through this one
// function (defined there) instead of including the folder that builds on this one.

#include "host/document.h"
#include "lib/elements/element.h"

namespace korvanell {

struct StitchLayerElement {
    ElementPtr element;
    // The shape's flag `sew_stack_only`: the layers alone stitch it.
    bool sew_stack_only = false;
};

StitchLayerElement make_stitch_layer_element(const host::Node& node);

}  // namespace korvanell
