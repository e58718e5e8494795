#pragma once
// Reads Pfaff VP3 files: a design block of colour blocks, each with its thread and its stitches
// as steps of 0.1 mm (y downwards); block headers place each colour block in 0.001 mm.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule Vp3Reader;

}  // namespace tormelay
