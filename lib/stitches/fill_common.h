#pragma once

// What the fill methods read of the fill element alike (cross stitch, which lays a grid of its
// own, aside): the rows, the running stitch that travels between them and the randomness of
// stitch lengths. Each method's parameters build on it, so the element fills it once and each
// method adds only its own fields; a method reads the shared fields it needs and leaves the
// others. Lengths px, angles radians.

#include <algorithm>
#include <cmath>
#include <string>

namespace korvanell {

struct FillCommon {
    double angle = 0;  // of the rows; orients the travel graph of fills without straight rows
    double row_spacing = 0;
    double max_stitch_length = 0;
    double staggers = 4;  // the stagger cycle; fractions are kept for the methods that use them
    bool skip_last = false;
    bool underpath = true;
    double running_stitch_length = 0;
    double running_stitch_tolerance = 0;
    bool enable_random_stitch_length = false;
    double random_sigma = 0;  // the jitter of random stitch lengths, a fraction
    std::string random_seed;

    // The stagger cycle in whole rows, as straight rows stagger them; huge values behave like
    // no staggering at all.
    int stagger_cycles() const {
        if (!std::isfinite(staggers)) return 1;
        return static_cast<int>(std::clamp(staggers, -1e6, 1e6));
    }
};

}  // namespace korvanell
