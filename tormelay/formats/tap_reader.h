#pragma once
// Reader of TAP files: DST records from the start of the data.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule TapReader;

}  // namespace tormelay
