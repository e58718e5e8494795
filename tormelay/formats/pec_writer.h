#pragma once
// Writer of Brother PEC files; `write_pec` also writes the PEC block at the end of PES files.

#include <array>
#include <cstdint>
#include <vector>

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule PecWriter;

namespace pec_writer {

inline constexpr int MASK_07_BIT = 0x7F;
inline constexpr int JUMP_CODE = 0x10;
inline constexpr int TRIM_CODE = 0x20;
inline constexpr int FLAG_LONG = 0x80;

// What a PES file repeats of the PEC colour table: the number of colour changes followed by
// the chart index of each thread, and the colours of the threads in order. Both are empty for a
// pattern without threads.
struct ColorInfo {
    Bytes color_bytes;
    std::vector<std::int64_t> thread_colors;
};

// Writes one PEC block at the current position. Without `threadlist` the pattern's colour count
// is fixed first and its thread list gives the colours of the result; the chart indices always
// come from the pattern's thread list. TooManyColorChangesError beyond 256 threads.
ColorInfo write_pec(EmbPattern& pattern, ByteWriter& stream, const ThreadList* threadlist = nullptr);
// The same for a caller that has fixed the colour count and knows the extents of the records,
// (min x, min y, max x, max y), zeros without records: nothing is worked out twice.
ColorInfo write_pec(const EmbPattern& pattern, ByteWriter& stream, const ThreadList& colours,
                    const std::array<double, 4>& extents);

// Room that write_pec takes for a pattern in all but odd cases (a reserve, not a limit).
std::size_t pec_size_bound(const EmbPattern& pattern, std::size_t colours);

// Label, icon size and colour table up to offset 512 of the block; gives the colour bytes.
Bytes write_pec_header(const EmbPattern& pattern, ByteWriter& stream);
// Extents are (min x, min y, max x, max y).
void write_pec_block(const EmbPattern& pattern, ByteWriter& stream, const std::array<double, 4>& extents);
void write_pec_graphics(const EmbPattern& pattern, ByteWriter& stream, const std::array<double, 4>& extents);
void pec_encode(const EmbPattern& pattern, ByteWriter& stream);

// Short form for -63..62 unless `long_form`; the long form carries `flag` (JUMP_CODE, TRIM_CODE).
void write_value(ByteWriter& stream, std::int64_t value, bool long_form = false, int flag = 0);
void write_jump(ByteWriter& stream, std::int64_t dx, std::int64_t dy);
void write_trimjump(ByteWriter& stream, std::int64_t dx, std::int64_t dy);
void write_stitch(ByteWriter& stream, std::int64_t dx, std::int64_t dy);

}  // namespace pec_writer

}  // namespace tormelay
