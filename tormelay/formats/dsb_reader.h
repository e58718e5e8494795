#pragma once
// Reader of DSB files: the DST header, then Barudan-style records of control, y and x bytes.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule DsbReader;

}  // namespace tormelay
