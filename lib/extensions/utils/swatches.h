#pragma once

// Test swatches: each selected object becomes a grid of copies in which one embroidery
// parameter rises from copy to copy, so that the copies sewn side by side show the best
// value. No window toolkit here; the test-swatch window only asks for the settings.

#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/gui/small_window_requests.h"
#include "lib/utils/param.h"

namespace korvanell {

// The parameter the Param box names: the id of the first choice shown under that text;
// otherwise the text itself, less a leading "korvanell:".
std::string swatch_parameter(std::string_view text, const std::vector<ParamOption>& choices);

// Replaces each object of `selection`, in order, by rows x columns copies placed right after
// it, each moved by its column and row times the object's bounding box size plus the spacing
// (in the parent's coordinates, before its own transform), the parameter written as the
// shortest decimal text of the running value onto the copy, or onto every embroiderable
// shape inside a copied group. The value starts at the start value for each object and
// rises by the step from copy to copy, row after row.
//
// A parameter that is no valid attribute name throws KorvanellException before anything
// is copied.
void generate_swatches(const std::vector<host::Node>& selection, const SwatchSettings& settings,
                       const std::vector<ParamOption>& choices);

}  // namespace korvanell
