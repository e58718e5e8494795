#pragma once

// The command `stitch_plan_preview_undo`: takes the stitch-plan preview out of the document and
// gives the layers back the visibility they had before the preview hid or dimmed them.

#include "host/document.h"
#include "lib/extensions/base.h"

namespace korvanell {

// Finds the preview (the element with the stitch-plan id); without one nothing happens. With
// `delete_stitch_plan` it is removed. Unless the preview left the layers unchanged, every
// top-level layer that is hidden or at opacity 0.4, and was not hidden before the preview,
// gets opacity 1 and display inline.
void reset_stitch_plan(const host::Node& svg, bool delete_stitch_plan = true);

class StitchPlanPreviewUndo : public KorvanellExtension {
public:
    void effect() override;
};

}  // namespace korvanell
