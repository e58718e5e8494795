#pragma once

// The command `density_map`: one small circle per stitch in a layer of its own, red where
// stitches crowd within the red radius, yellow where they reach the yellow threshold, green
// elsewhere. The layer carries the ignore_layer command, so the circles are never stitched.

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/document.h"
#include "lib/extensions/base.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "toolkit/point.h"

namespace korvanell {

inline constexpr std::string_view DENSITY_LAYER_ID = "__korvanell_density_plan__";

// A colour's rule: at least `threshold` stitches (the stitch itself included) within `radius`
// millimetres.
struct DensityOption {
    long long threshold = 0;
    double radius_mm = 0;
};

// The density layer, emptied (style "display:inline") or appended to the root as a new top
// layer, with the ignore_layer command as its first child.
host::Node reset_density_plan(const host::Node& svg);

// Appends the red, yellow and green groups to the layer and returns them in that order.
std::array<host::Node, 3> create_color_groups(host::Node layer);

// For every stitch of the plan in order (jumps, trims, stops and colour changes included), the
// number of stitches within `radius` user units of it, itself included, or `limit` when there
// are at least that many; and the stitches' points.
std::pair<std::vector<std::size_t>, std::vector<toolkit::Point>> get_stitch_density(
    const StitchPlan& plan, double radius, std::size_t limit = std::numeric_limits<std::size_t>::max());

// One marker circle per stitch in the group of its colour: red when the red count reaches its
// threshold, else yellow when the yellow count reaches its, else green.
void color_block_to_density_markers(const host::Node& svg, const std::array<host::Node, 3>& groups,
                                    const StitchPlan& plan, const DensityOption& red, const DensityOption& yellow,
                                    double indicator_size);

class DensityMap : public KorvanellExtension {
public:
    DensityMap();
    void effect() override;
};

}  // namespace korvanell
