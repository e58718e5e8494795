#include "lib/extensions/export/export_plan.h"

#include <string>
#include <utility>
#include <vector>

#include "lib/elements/element.h"
#include "lib/threads/catalog.h"
#include "toolkit/parse.h"

namespace korvanell {

std::optional<StitchPlan> export_stitch_plan(KorvanellExtension& extension) {
    // The metadata first: building the view fills in missing defaults, and a change after the
    // elements were read would have their styles computed again when they are stitched.
    KorvanellMetadata metadata = extension.get_korvanell_metadata();
    std::optional<std::vector<StitchGroup>> groups = extension.design_stitch_groups();
    if (!groups) return std::nullopt;
    // The elements hold parsed paths and shapes that the plan no longer needs.
    extension.elements.clear();

    StitchPlan plan = stitch_plan_with_lengths(std::move(*groups), metadata);

    std::optional<std::string> palette_name;
    if (const auto palette = metadata["thread-palette"]; palette && palette->is_string())
        palette_name = palette->get<std::string>();
    thread_catalog().match_and_apply_palette(plan.block_colors(), palette_name);
    return plan;
}

StitchPlan stitch_plan_with_lengths(std::vector<StitchGroup>&& groups, KorvanellMetadata& metadata) {
    const std::optional<double> collapse_len_mm = metadata.number("collapse_len_mm");
    const std::optional<double> min_stitch_len_mm = metadata.number("min_stitch_len_mm");
    return stitch_groups_to_stitch_plan(std::move(groups), collapse_len_mm, min_stitch_len_mm);
}

StitchPlan elements_stitch_plan(KorvanellExtension& extension, KorvanellMetadata& metadata) {
    std::vector<StitchGroup> groups = extension.elements_to_stitch_groups(extension.elements);
    extension.elements.clear();
    return stitch_plan_with_lengths(std::move(groups), metadata);
}

}  // namespace korvanell
