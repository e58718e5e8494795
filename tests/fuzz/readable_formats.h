#pragma once
// The extensions of the formats that the package can read, in table order. The read-by-name
// fuzz target picks one by its input's first byte, and the seed writer prefixes its seeds with
// the matching byte, so both must take the list from here.

#include <string>
#include <vector>

#include "tormelay/tormelay.h"

namespace korvanell_fuzz {

inline std::vector<std::string> readable_extensions() {
    std::vector<std::string> out;
    for (const tormelay::FormatEntry& format : tormelay::supported_formats()) {
        if (format.reader) out.push_back(format.extension);
    }
    return out;
}

}  // namespace korvanell_fuzz
