#pragma once
// Reader of FXY files: DSZ records from offset 256, without a header.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule FxyReader;

}  // namespace tormelay
