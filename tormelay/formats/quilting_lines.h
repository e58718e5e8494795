#pragma once
// What the quilting formats share: their unit and the line walk of their text readers.

#include <string_view>

#include "toolkit/text.h"

namespace tormelay::quilting {

// The files give inches; patterns are in tenths of a millimetre.
inline constexpr double kTenthMmPerInch = 254;

// Calls `line` with each line of the text, stripped of blanks at both ends, until it returns
// false.
template <class F>
void for_each_line(std::string_view text, F&& line) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view l = text.substr(0, end);
        if (!line(toolkit::trim(l))) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

}  // namespace tormelay::quilting
