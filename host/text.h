#pragma once
// Whitespace handling shared by the SVG attribute readers (styles, colours, lengths, links).

#include <string_view>

namespace host {

// XML/CSS whitespace; locale-independent, unlike std::isspace.
constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

constexpr std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace host
