#pragma once
// Reader of Tajima DST files, and the header and record decoders that the related formats share.

#include <cstdint>

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule DstReader;

// Reads the 512-byte text header from the current position (fewer bytes when the data is
// shorter) into the pattern's metadata and thread list.
void dst_read_header(ReadCursor& stream, EmbPattern& pattern);

// Decodes three-byte records from the current position to the end of the data or an end record,
// appends END and turns runs of jumps into trims as the settings `trim_at`, `trim_distance`
// (millimetres) and `clipping` say.
void dst_read_stitches(ReadCursor& stream, EmbPattern& pattern, const Settings& settings);

// The movement of one record in file orientation (y upwards).
struct DstMove {
    int dx;
    int dy;
};
DstMove dst_decode_move(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);

}  // namespace tormelay
