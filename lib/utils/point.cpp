/*
 * Formats a point as text, each coordinate rounded to three decimals.
 */
#include "lib/utils/point.h"

#include <cstdio>

namespace korvanell {

std::string Point::to_string() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f)", x, y);
    return buf;
}

}  // namespace korvanell
