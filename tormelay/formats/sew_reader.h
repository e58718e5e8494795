#pragma once
// Reader of Janome SEW files: a colour list in a fixed 7544-byte header, then two-byte stitch
// records.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule SewReader;

// Decodes records from the current position to the end of the data or an end code and appends
// END.
void read_sew_stitches(ReadCursor& stream, EmbPattern& pattern);

}  // namespace tormelay
