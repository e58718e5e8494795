#pragma once

// The whole design as the machine will sew it: colour blocks with jumps, tie-ins, tie-offs,
// trims, stops and colour changes written out as flagged stitches, and the one place where
// the elements' stitch groups become such a plan.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/stitch_plan/color_block.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitch_plan/stitch_group.h"

namespace korvanell {

class StitchPlan {
public:
    StitchPlan() = default;

    std::vector<ColorBlock> color_blocks;

    // Appends a new block and returns it (valid until the next block is added).
    ColorBlock& new_color_block(std::optional<ThreadColor> color = std::nullopt, std::vector<Stitch> stitches = {});
    void add_color_block(ColorBlock block) { color_blocks.push_back(std::move(block)); }
    void delete_empty_color_blocks();
    void filter_duplicate_stitches(std::optional<double> min_stitch_len_mm = 0.1);
    StitchPlan make_offsets(const std::vector<Point>& offsets) const;

    // The colour slot of every block, in order, for the thread catalogue to match and name.
    std::vector<std::optional<ThreadColor>*> block_colors() {
        std::vector<std::optional<ThreadColor>*> colors;
        colors.reserve(color_blocks.size());
        for (ColorBlock& block : color_blocks) colors.push_back(&block.color);
        return colors;
    }

    std::size_t size() const { return color_blocks.size(); }
    bool empty() const { return color_blocks.empty(); }
    auto begin() { return color_blocks.begin(); }
    auto end() { return color_blocks.end(); }
    auto begin() const { return color_blocks.begin(); }
    auto end() const { return color_blocks.end(); }
    ColorBlock& operator[](std::size_t i) { return color_blocks.at(i); }
    const ColorBlock& operator[](std::size_t i) const { return color_blocks.at(i); }

    // Distinct block colours (equal RGB counts once; blocks without colour count as one).
    std::size_t num_colors() const;
    std::size_t num_color_blocks() const { return color_blocks.size(); }
    std::size_t num_stops() const;
    std::size_t num_trims() const;
    std::size_t num_stitches() const;
    std::size_t num_jumps() const;

    // The box of every stitch; throws std::out_of_range for a plan without stitches.
    Box bounding_box() const;
    // (width, height) of the box in px, and in mm.
    std::pair<double, double> dimensions() const;
    std::pair<double, double> dimensions_mm() const;
    // The largest distance from the document origin along each axis.
    std::pair<double, double> extents() const;
    // Metres of thread, rounded to two decimals (empty blocks add nothing).
    double estimated_thread() const;

    // nullptr for a plan without blocks.
    ColorBlock* last_color_block() { return color_blocks.empty() ? nullptr : &color_blocks.back(); }
    const ColorBlock* last_color_block() const { return color_blocks.empty() ? nullptr : &color_blocks.back(); }

    // "StitchPlan(ColorBlock(...), ...)"
    std::string to_string() const;
};

// Builds the plan. `collapse_len_mm`: the distance to the next group of the same colour above
// which the builder ties off and jumps (3.0 when absent); `min_stitch_len_mm`: stitches shorter
// than this are dropped (0.1 when absent); `disable_ties` leaves out every tie-in and tie-off.
// An empty list writes the "no stitchable element" message to the error stream and throws
// SystemExit{1}. A cancelled worker's stop flag throws ExitThread between groups.
StitchPlan stitch_groups_to_stitch_plan(const std::vector<StitchGroup>& stitch_groups,
                                        std::optional<double> collapse_len_mm = std::nullopt,
                                        std::optional<double> min_stitch_len_mm = 0.1, bool disable_ties = false);
// The same plan from groups that are not needed afterwards: each group's stitches are freed
// once the plan holds them, so that a large design is not held twice.
StitchPlan stitch_groups_to_stitch_plan(std::vector<StitchGroup>&& stitch_groups,
                                        std::optional<double> collapse_len_mm = std::nullopt,
                                        std::optional<double> min_stitch_len_mm = 0.1, bool disable_ties = false);

}  // namespace korvanell
