#pragma once
// Reader of DSZ files: the DST header, then records of y, x and control bytes.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule DszReader;

// Decodes DSZ records from the current position until the data or an end code ends them,
// then appends END. The FXY and GT readers use it with their own start offsets.
void z_stitch_encoding_read(ReadCursor& stream, EmbPattern& pattern);

}  // namespace tormelay
