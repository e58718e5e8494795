#pragma once
// Writes a design's first points as a Brother PMV stitch pattern.

#include "tormelay/format.h"

namespace tormelay {

inline constexpr std::size_t PMV_MAX_PERMITTED_STITCHES = 100;

// The fixed length table (the same whatever the range) and the width table of a width range.
void write_length_lookup_table(ByteWriter& stream, double length_range);
void write_width_lookup_table(ByteWriter& stream, double width_range);

extern const WriterModule PmvWriter;

}  // namespace tormelay
