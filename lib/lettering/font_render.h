#pragma once

// Helpers of the text renderer (Font::render_text in lib/lettering/font.h) that other
// lettering tools call on glyph copies they place themselves.

#include "host/document.h"

namespace korvanell {

// Scales the cross-stitch pattern size of every stitchable shape inside `node` whose fill
// method is cross stitch by `scale` percent: each value of its pattern size (3 mm by 3 mm
// when unset or unreadable) is raised to at least 0.1 mm first, and the result is written
// as one number when both values are equal, else as the two numbers.
void scale_cross_stitch_pattern(host::Node node, double scale);

}  // namespace korvanell
