#pragma once

// What the export commands (thread list, PNG renders, bundle) do before they write anything:
// the elements of the selection or of the whole document, their stitch plan with the
// document's collapse and minimum stitch lengths, and threads named after the document's
// palette or the catalogue palette that matches the plan.

#include <optional>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell {

// The named stitch plan, or nothing when there is nothing to embroider (the no-elements
// messages have then been written and the command goes on as an ordinary command).
std::optional<StitchPlan> export_stitch_plan(KorvanellExtension& extension);

// The plan of the groups with the collapse and minimum stitch lengths of the metadata.
StitchPlan stitch_plan_with_lengths(std::vector<StitchGroup>&& groups, KorvanellMetadata& metadata);

// The plan of the extension's elements (as get_elements set them) with the lengths of the
// metadata; the elements are let go once stitched.
StitchPlan elements_stitch_plan(KorvanellExtension& extension, KorvanellMetadata& metadata);

}  // namespace korvanell
