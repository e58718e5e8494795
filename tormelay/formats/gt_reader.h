#pragma once
// Reader of GT files: DSZ records from offset 512, without a header.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule GtReader;

}  // namespace tormelay
