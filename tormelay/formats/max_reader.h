#pragma once
// Reads Pfaff MAX files: a record count at offset 213, then eight-byte records of absolute
// positions in the format's own unit.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule MaxReader;

// One MAX unit in 0.1 mm.
inline constexpr double MAX_SIZE_CONVERSION_RATIO = 1.235;

}  // namespace tormelay
