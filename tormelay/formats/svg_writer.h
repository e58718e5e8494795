#pragma once
// A drawing of the stitches as a minimal SVG 1.1 document: one stroked path per run of stitches,
// in its thread's colour, in pattern units (0.1 mm after the export's scale).

#include <string>

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule SvgWriter;

// The whole document for a pattern, as the writer writes it.
std::string create_svg_dom(const EmbPattern& pattern);

}  // namespace tormelay
