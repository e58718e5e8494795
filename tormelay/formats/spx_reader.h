#pragma once
// Reads Pfaff SPX files: nine-byte stitch records after a 286-byte header. No END is appended.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule SpxReader;

}  // namespace tormelay
