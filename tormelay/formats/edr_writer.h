#pragma once
// Writes the pattern's thread list as a EDR colour list.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule EdrWriter;

}  // namespace tormelay
