#pragma once
// Reads the moves of G-code written for CNC machines, plotters and lasers back into stitches.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tormelay/format.h"

namespace tormelay {

// What one line of G-code says: the last number given to each letter and the line's last
// comment.
struct GcodeWords {
    std::array<std::optional<double>, 26> letters{};
    std::optional<std::string> comment;

    std::optional<double> operator[](char letter) const { return letters[static_cast<std::size_t>(letter - 'a')]; }
    bool empty() const;
};

// The word map of every line that has words or a comment; a last line without a line end is
// not handed on. FormatError for a letter without a number or a number text that is none.
std::vector<GcodeWords> parse_gcode(std::string_view text);
void parse_gcode(std::string_view text, const std::function<void(const GcodeWords&)>& sink);

extern const ReaderModule GcodeReader;

}  // namespace tormelay
