#pragma once
// Reads Pfaff KSM files: three-byte records (y, x, control) after a 512-byte header; the
// control byte gives the signs and a command code.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule KsmReader;

}  // namespace tormelay
