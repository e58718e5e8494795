/*
 * Holds the list of stitch-layer kinds, built at first use, and finds a kind by comparing ids in
 * turn.
 */
#include "lib/sew_stack/stitch_layers.h"

#include "lib/sew_stack/running_stitch_layer.h"

namespace korvanell::stitch_layers {

const std::vector<const StitchLayerKind*>& all() {
    static const std::vector<const StitchLayerKind*> kinds{&RunningStitchLayer::KIND};
    return kinds;
}

const StitchLayerKind* by_id(std::string_view layer_id) {
    for (const StitchLayerKind* kind : all())
        if (kind->layer_id == layer_id) return kind;
    return nullptr;
}

}  // namespace korvanell::stitch_layers
