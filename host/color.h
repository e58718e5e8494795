#pragma once

// Colour texts as SVG and CSS write them: "#rgb", "#rrggbb", the 147 colour keywords in any
// case, and rgb() with three numbers or percentages (decimals are rounded, values clamped to
// the channel range). Anything else throws ValueError; nothing is guessed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct Color {
    int red = 0, green = 0, blue = 0;

    constexpr Color() = default;
    constexpr Color(int r, int g, int b) : red(r), green(g), blue(b) {}

    // Throws ValueError naming the text when it is no colour.
    static Color parse(std::string_view text);
    // nullopt instead of an error.
    static std::optional<Color> try_parse(std::string_view text) noexcept;
    static constexpr Color from_rgb24(std::uint32_t v) {
        return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
    }

    std::uint32_t to_rgb24() const {
        return (static_cast<std::uint32_t>(red) << 16) | (static_cast<std::uint32_t>(green) << 8) |
               static_cast<std::uint32_t>(blue);
    }
    // "#rrggbb" in lower case.
    std::string to_hex() const;
    std::string to_string() const { return to_hex(); }
    // The colour's keyword when it has one (the first in alphabetical order: "aqua", not
    // "cyan"; "gray", not "grey"), else to_hex().
    std::string to_named() const;

    constexpr bool operator==(const Color&) const = default;
};

// The keyword's colour (any case), nullopt for a word that is no colour keyword.
std::optional<Color> color_keyword(std::string_view name);

}  // namespace host
