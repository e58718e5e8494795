#pragma once
// Reader of Janome JEF files: a header with the palette, then two-byte stitch records.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule JefReader;

// Decodes records from the current position to the end of the data or an end code, appends END
// and turns jumps into trims as the settings `trims`, `trim_at`, `trim_distance` (millimetres,
// 3 when not given) and `clipping` say. A colour-change record whose palette slot is empty (a
// stop entry) gives a STOP and takes that slot out of the thread list.
void read_jef_stitches(ReadCursor& stream, EmbPattern& pattern, const Settings& settings);

}  // namespace tormelay
