#pragma once
// Reads the thread list of a INF colour list; no records are added.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule InfReader;

}  // namespace tormelay
