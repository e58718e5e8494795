#pragma once
// Reader of Janome JPX files: colour entries without colours, then JEF-coded stitch records.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule JpxReader;

// Decodes records from the current position to the end of the data or an end code and appends
// END.
void read_jpx_stitches(ReadCursor& stream, EmbPattern& pattern);

}  // namespace tormelay
