/*
 * Hands over groups sewn ahead only if their foreseen start proves right; a wrong one stops the
 * sewing and yields nothing.
 */
#include "lib/elements/sewn_ahead.h"

#include <cstring>

namespace korvanell {

bool same_start(const std::optional<Point>& a, const std::optional<Point>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Two absent starts count as equal.
    return !a || (std::memcmp(&a->x, &b->x, sizeof(double)) == 0 && std::memcmp(&a->y, &b->y, sizeof(double)) == 0);
}

std::optional<std::vector<StitchGroup>> SewnAhead::take(const std::optional<Point>& actual) {
    if (from_start_ && !same_start(actual, start_)) {
        stop();
        return std::nullopt;
    }
    return sewn_.get();
}

}  // namespace korvanell
