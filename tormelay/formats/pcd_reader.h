#pragma once
// Reads Pfaff PCD files, and holds the decoding that PCQ and PCS share with them: a colour
// table, then nine-byte records of absolute positions in the format's own unit.

#include <cstdint>

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule PcdReader;

// One unit of the PCD, PCQ, PCS and PCM formats in 0.1 mm.
inline constexpr double PC_SIZE_CONVERSION_RATIO = 5.0 / 3.0;

// The header (version, hoop size, colour table, stitch count) and the records of a PCD, PCQ or
// PCS file.
void read_pc_file(ReadCursor& stream, EmbPattern& pattern);

namespace pc_records {

// One nine-byte record's absolute position (already scaled, y downwards) and control byte:
// control 0 stitches there, bit 0 changes colour where the needle is, bit 2 jumps there, and
// anything else ends the records. Returns false at the end.
bool apply(EmbPattern& pattern, double x, double y, std::uint8_t control);

}  // namespace pc_records

}  // namespace tormelay
