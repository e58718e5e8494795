#pragma once
// Opaque colours the raster tests paint with.

#include "lib/utils/raster.h"

namespace korvanell::test {

inline constexpr Rgba RED{255, 0, 0, 255};
inline constexpr Rgba BLUE{0, 0, 255, 255};

}  // namespace korvanell::test
