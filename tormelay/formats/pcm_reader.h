#pragma once
// Reads Pfaff PCM files: a table of indices into 16 fixed colours, then nine-byte records of
// absolute positions in the unit of the PCD family.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule PcmReader;

}  // namespace tormelay
