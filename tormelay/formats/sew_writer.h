#pragma once
// Writer of Janome SEW files: a fixed header with the colour list and the record count of every
// colour block, then two-byte stitch records.

#include <cstddef>

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule SewWriter;

namespace sew_writer {

inline constexpr std::size_t HEADER_SIZE = 7544;
inline constexpr std::size_t STITCH_COUNT_OFFSET = 50;
// The colour list ends where the block counts begin.
inline constexpr std::size_t MAX_COLORS = 12;

}  // namespace sew_writer

}  // namespace tormelay
