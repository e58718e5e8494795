#pragma once
// Writer of Singer XXX files.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule XxxWriter;

}  // namespace tormelay
