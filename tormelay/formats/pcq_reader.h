#pragma once
// Reads Pfaff PCQ files, which share the layout of PCD files.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule PcqReader;

}  // namespace tormelay
