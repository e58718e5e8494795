#pragma once
// Reader of Brother PEC files and of the PEC block that ends every PES file.

#include <cstdint>
#include <span>

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule PecReader;

namespace pec_reader {

inline constexpr int JUMP_CODE = 0x10;
inline constexpr int TRIM_CODE = 0x20;
inline constexpr int FLAG_LONG = 0x80;

// One PEC block from the current position. `pes_chart` holds the threads that a PES header
// supplied (null or empty: the PEC chart's colours are used).
void read_pec(ReadCursor& stream, EmbPattern& pattern, const ThreadList* pes_chart = nullptr);
// Decodes a stitch stream up to its end code (or the end of the data) and appends END.
void read_pec_stitches(ReadCursor& stream, EmbPattern& pattern);
// Reads `count` icons of `size` bytes (fewer at the end of the data) as icon records
// "pec_graphic_<i>"; icon i > 0 carries values[i - 1].
void read_pec_graphics(ReadCursor& stream, EmbPattern& pattern, std::size_t size, int stride, std::size_t count,
                       const ThreadList& values);

// Turns the colour bytes into threads, added to the pattern and to `values` alike.
void map_pec_colors(std::span<const std::uint8_t> colour_bytes, EmbPattern& pattern, const ThreadList* chart,
                    ThreadList& values);
void process_pec_colors(std::span<const std::uint8_t> colour_bytes, EmbPattern& pattern, ThreadList& values);
void process_pec_table(std::span<const std::uint8_t> colour_bytes, EmbPattern& pattern, const ThreadList& chart,
                       ThreadList& values);

int signed7(int b);
int signed12(int b);

}  // namespace pec_reader

}  // namespace tormelay
