#pragma once
// Reads the thread list of a COL colour list; no records are added.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule ColReader;

}  // namespace tormelay
