#pragma once
// Reader of Barudan U01 files, and the Barudan record decoder that the DAT reader shares.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule U01Reader;

// Decodes Barudan records from the current position until the data or an end code ends them,
// then appends END.
void read_u01_stitches(ReadCursor& stream, EmbPattern& pattern);

// The same, but a record whose control byte lacks bit 7 stops the decoding at once without END:
// the data is not Barudan. Returns false then (the records decoded before it stay).
bool read_barudan_stitches(ReadCursor& stream, EmbPattern& pattern, bool require_control_bit);

}  // namespace tormelay
