#pragma once

// The running-stitch layer: every subpath sewn as a running stitch, with repeats, reversal
// and random offsets.

#include <vector>

#include "lib/sew_stack/stitch_layer.h"

namespace korvanell {

class RunningStitchLayer final : public RandomizationMixin, public PathMixin {
public:
    static const StitchLayerKind KIND;

    explicit RunningStitchLayer(const json& stored = json::object(), EmbroideryElement* element = nullptr);

    static json defaults();
    static std::string type_name();

    const StitchLayerKind* kind() const override { return &KIND; }

    // 1 when the first pass's stitches are repeated exactly, else `repeats`.
    long long get_num_copies() const;
    StitchGroup running_stitch(const std::vector<Point>& path) const;
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup* previous_stitch_group,
                                              const EmbroideryElement* next_element) override;
};

}  // namespace korvanell
