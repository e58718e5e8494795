#pragma once
// Reader of STX files: a header of offsets in front of EXP records.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule StxReader;

}  // namespace tormelay
