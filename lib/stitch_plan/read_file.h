#pragma once

// A machine embroidery file read into a stitch plan as it stands, without drawing it.

#include <string>

#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell {

// One block per colour block of the file and one stitch per record (at x and y converted to
// user units), JUMP records flagged as jumps and TRIM records as trims; empty blocks stay.
// A file type without reader gives an empty plan; a missing file throws tormelay::IoError.
StitchPlan stitch_plan_from_file(const std::string& path);

}  // namespace korvanell
