#pragma once
// Reads the thread list of a EDR colour list; no records are added.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule EdrReader;

}  // namespace tormelay
