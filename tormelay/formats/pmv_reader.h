#pragma once
// Reads Brother PMV stitch patterns: a short line of stitches for a sewing machine, as blocks
// of (step, sideways position) byte pairs.

#include "tormelay/format.h"

namespace tormelay {

// Decodes PMV blocks from the current position; a file cut short gets no END record.
void read_pmv_stitches(ReadCursor& stream, EmbPattern& pattern);

extern const ReaderModule PmvReader;

}  // namespace tormelay
