#pragma once
// Reads the pen moves of an HPGL plot file (PLT) of a long-arm quilting machine.

#include <string_view>
#include <vector>

#include "tormelay/format.h"

namespace tormelay {

// The signed whole numbers of a line ("+" or "-" and digits), in order.
std::vector<double> plt_coords(std::string_view line);

extern const ReaderModule PltReader;

}  // namespace tormelay
