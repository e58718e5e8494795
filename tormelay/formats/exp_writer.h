#pragma once
// Writer of Melco EXP files.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule ExpWriter;

}  // namespace tormelay
