#pragma once

// Colour texts as SVG and CSS write them, read into the system's colour value (toolkit/color.h),
// which the host layer calls Color.

#include <string_view>

#include "toolkit/color.h"

namespace host {

using Color = toolkit::Rgb;
using toolkit::color_keyword;

// The colour of a colour text; throws ValueError naming the text when it is no colour.
Color parse_color(std::string_view text);

}  // namespace host
