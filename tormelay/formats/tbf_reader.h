#pragma once
// Reader of Tajima TBF files.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule TbfReader;

}  // namespace tormelay
