/*
 * Draws uniform numbers from one generator per thread, seeded on first use.
 */
#include "lib/utils/list.h"

#include <random>

namespace korvanell {

double unseeded_uniform() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace korvanell
