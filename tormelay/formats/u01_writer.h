#pragma once
// Writer of Barudan U01 files.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule U01Writer;

}  // namespace tormelay
