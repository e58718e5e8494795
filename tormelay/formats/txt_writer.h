#pragma once
// Plain-text listing of the records, one line per record, for debugging.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule TxtWriter;

}  // namespace tormelay
