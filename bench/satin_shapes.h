#pragma once
// The satin the satin benchmarks work on, and the private settings they run with.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "lib/utils/settings.h"

namespace korvanell::bench {

// The path data of a wavy satin `length` px long and 10 px wide: both rails, then a rung every
// 40 px.
inline std::string wavy_satin_path(int length) {
    auto y = [](int x) { return 20.0 * std::sin(x / 50.0) + 30.0; };
    std::string rail0 = "M", rail1 = "M", rungs;
    for (int x = 0; x <= length; ++x) {
        rail0 += " " + std::to_string(x) + "," + std::to_string(y(x));
        rail1 += " " + std::to_string(x) + "," + std::to_string(y(x) + 10.0);
    }
    for (int x = 20; x < length; x += 40)
        rungs += " M " + std::to_string(x) + "," + std::to_string(y(x) - 2) + " L " + std::to_string(x) + "," +
                 std::to_string(y(x) + 12);
    rail0 += ' ';
    rail0 += rail1;
    rail0 += rungs;
    return rail0;
}

// A HOME of the run's own with the stitch cache off, so that every round stitches.
inline void use_private_home_without_cache() {
    static const bool done = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("korvanell-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("HOME", dir.c_str(), 1);
        global_settings().set("cache_size", 0);
        return true;
    }();
    (void)done;
}

}  // namespace korvanell::bench
