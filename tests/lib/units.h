#pragma once

// The figures of the tests are drawn in millimetres: `3 * MM` is 3 mm in user units.

#include "lib/svg/units.h"
#include "tests/lib/units.h"

namespace korvanell::test {

inline constexpr double MM = PIXELS_PER_MM;

}  // namespace korvanell::test
