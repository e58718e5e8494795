#pragma once
// Reads Brother PHB files: a colour list, then a chain of stored offsets down to a PEC stitch
// stream.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule PhbReader;

}  // namespace tormelay
