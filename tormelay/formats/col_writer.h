#pragma once
// Writes the pattern's thread list as a COL colour list.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule ColWriter;

}  // namespace tormelay
