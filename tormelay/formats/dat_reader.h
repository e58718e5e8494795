#pragma once
// Reader of DAT files, which come in a Barudan and a Sunstar record coding.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule DatReader;

// Barudan records from the current position; false when the data turns out not to be Barudan.
bool read_barudan_dat(ReadCursor& stream, EmbPattern& pattern);
// Sunstar records from offset 256 of the data that starts at `start`.
void read_sunstar_dat(ReadCursor& stream, EmbPattern& pattern, std::size_t start);
void read_sunstar_dat_stitches(ReadCursor& stream, EmbPattern& pattern);

}  // namespace tormelay
