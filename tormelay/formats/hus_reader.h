#pragma once
// Reads Husqvarna HUS files: a header with the chart colours, then the commands, x steps and
// y steps of the stitches as three compressed streams.

#include "tormelay/format.h"

namespace tormelay {

// The most stitches a HUS file may claim; a larger count is refused before anything is decoded.
inline constexpr std::uint32_t kHusMaxStitches = 1u << 22;

extern const ReaderModule HusReader;

}  // namespace tormelay
