#pragma once
// Writes the pattern's thread list as a INF colour list.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule InfWriter;

}  // namespace tormelay

namespace tormelay {

// Writes at `offset` the 32-bit big-endian count of bytes from the end of that field to the
// current position, and returns to the current position.
void patch_byte_offset(ByteWriter& stream, std::size_t offset);

}  // namespace tormelay
