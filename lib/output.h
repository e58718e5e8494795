#pragma once

// The one way a stitch plan leaves the program as a file of the embroidery file package:
// the plan becomes a pattern in user units, and the settings move its origin to (0, 0) and
// scale it to tenths of a millimetre while the package encodes it for the chosen writer.

#include <optional>
#include <string>

#include "host/document.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/utils/point.h"
#include "tormelay/emb_pattern.h"
#include "tormelay/value.h"

namespace korvanell {

// The address named at the end of the too-many-colour-changes message.
inline constexpr std::string_view TOO_MANY_COLOR_CHANGES_URL =
    "https://korvanell.github.io/docs/faq/#too-many-color-changes";

// The point of the document's origin command, else the centre of the box
// (min x, min y, max x, max y). More than one origin command ends the run (SystemExit 1).
Point get_origin(const host::Node& svg, const StitchBox& bounding_box);

// The record command of a stitch: JUMP, TRIM, COLOR_CHANGE, STOP (first flag set wins) or
// NEEDLE_AT for a plain stitch.
tormelay::Word get_command(const Stitch& stitch);

// The pattern in user units: one thread per colour block, one record per stitch (a jump to
// the stop position before every stop when the document has one), a closing END at the last
// stitch, and the document's name.
tormelay::EmbPattern plan_to_pattern(const StitchPlan& plan, const host::Node& svg);

// The settings of one write: a copy of the caller's (never changed) with translate, scale,
// full_jump, trims and encode set for the path, and for CSV no length limits and no explicit
// trims. `origin` is the design point that becomes (0, 0).
tormelay::Settings export_settings(const std::string& path, const Point& origin,
                                   const tormelay::Settings* settings = nullptr);

// Writes the plan to `path`; the writer is chosen by the path's extension. A file error or a
// format without writer writes "Error writing to ..." and throws SystemExit{1}; a PEC colour
// table overflow writes the too-many-colour-changes message and throws SystemExit{1}.
void write_embroidery_file(const std::string& path, const StitchPlan& plan, const host::Node& svg,
                           const tormelay::Settings* settings = nullptr);

}  // namespace korvanell
