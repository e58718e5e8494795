#pragma once
// Writer of Janome JEF files: a header with date, hoop, edge distances and palette, then
// two-byte stitch records.

#include <cstdint>

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule JefWriter;

namespace jef_writer {

inline constexpr int HOOP_110X110 = 0;
inline constexpr int HOOP_50X50 = 1;
inline constexpr int HOOP_140X200 = 2;
inline constexpr int HOOP_126X110 = 3;
inline constexpr int HOOP_200X200 = 4;

// The hoop code for a design of this size (0.1 mm): the first of 50 x 50, 126 x 110, 140 x 200
// and 200 x 200 mm that takes it, else HOOP_110X110.
int get_jef_hoop_size(std::int64_t width, std::int64_t height);

// One group of four edge distances (x, y, x, y); a design that overhangs the hoop on either axis
// gives four times -1.
void write_hoop_edge_distance(ByteWriter& stream, std::int64_t x_hoop_edge, std::int64_t y_hoop_edge);

}  // namespace jef_writer

}  // namespace tormelay
