#pragma once
// Writer of Tajima DST files: a 512-byte text header and three-byte balanced-ternary records.

#include <array>
#include <cstdint>

#include "tormelay/format.h"

namespace tormelay {

inline constexpr std::size_t DSTHEADERSIZE = 512;

extern const WriterModule DstWriter;

// The three bytes of one record: a movement in pattern orientation (y downwards) and a command
// number. std::invalid_argument when a step lies beyond 121 on an axis.
std::array<std::uint8_t, 3> encode_record(std::int64_t x, std::int64_t y, Word command);

// The 512-byte header of a pattern (the extended lines when `extended`).
void dst_write_header(const EmbPattern& pattern, ByteWriter& stream, bool extended);

}  // namespace tormelay
