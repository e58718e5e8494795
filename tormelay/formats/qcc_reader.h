#pragma once
// Reads the point list of a QuiltEZ file (QCC): inch coordinates, y upwards.

#include <string_view>
#include <vector>

#include "tormelay/format.h"

namespace tormelay {

// The numbers written after an "X", a "Y" or a "," as sign, digits, a decimal point and
// optional digits; other number texts are not coordinates.
std::vector<double> qcc_coords(std::string_view line);

extern const ReaderModule QccReader;

}  // namespace tormelay
