#pragma once
// Reader of Singer XXX files: a 256-byte header, records with 0x7D-0x7F escapes and a colour
// table after the records.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule XxxReader;

}  // namespace tormelay
