#pragma once

// The registry of stitch-layer kinds, by the `layer_id` stored with each layer.

#include <string_view>
#include <vector>

#include "lib/sew_stack/stitch_layer.h"

namespace korvanell::stitch_layers {

// Every kind, in the order they are offered.
const std::vector<const StitchLayerKind*>& all();
// The kind of that id; null when there is none.
const StitchLayerKind* by_id(std::string_view layer_id);

}  // namespace korvanell::stitch_layers
