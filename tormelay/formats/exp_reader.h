#pragma once
// Reader of Melco EXP files: a bare stream of two-byte records with 0x80 escapes.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule ExpReader;

// Decodes EXP records from the current position to the end of the data or an end escape,
// then appends END. The STX reader uses it after its header.
void read_exp_stitches(ReadCursor& stream, EmbPattern& pattern);

}  // namespace tormelay
