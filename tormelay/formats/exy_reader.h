#pragma once
// Reader of EXY files: DST records from offset 256, without a header.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule ExyReader;

}  // namespace tormelay
