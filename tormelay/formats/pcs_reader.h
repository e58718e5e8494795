#pragma once
// Reads Pfaff PCS files, which share the layout of PCD files.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule PcsReader;

}  // namespace tormelay
