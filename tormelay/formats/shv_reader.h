#pragma once
// Reads Husqvarna Viking SHV files: a header with the design name, a preview and the colour
// list (chart code and stitch count of each colour), then two-byte records.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule ShvReader;

}  // namespace tormelay
