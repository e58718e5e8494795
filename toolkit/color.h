#pragma once
// The one colour value of the system: whole red, green and blue channels, and the colour texts
// of SVG and CSS: "#rgb", "#rrggbb", the 147 colour keywords in any case, and rgb() with three
// numbers or percentages (decimals are rounded, values clamped to the channel range). Nothing
// else is a colour; nothing is guessed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

struct Rgb {
    int red = 0, green = 0, blue = 0;

    constexpr Rgb() = default;
    constexpr Rgb(int r, int g, int b) : red(r), green(g), blue(b) {}

    // The colour of a colour text; nullopt when it is none.
    static std::optional<Rgb> try_parse(std::string_view text) noexcept;
    static constexpr Rgb from_rgb24(std::uint32_t v) {
        return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
    }

    constexpr std::uint32_t to_rgb24() const {
        return (static_cast<std::uint32_t>(red) << 16) | (static_cast<std::uint32_t>(green) << 8) |
               static_cast<std::uint32_t>(blue);
    }
    // "#rrggbb" in lower case, each channel clamped to 0-255 first.
    std::string to_hex() const;
    std::string to_string() const { return to_hex(); }
    // The colour's keyword when it has one (the first in alphabetical order: "aqua", not
    // "cyan"; "gray", not "grey"), else to_hex().
    std::string to_named() const;

    constexpr bool operator==(const Rgb&) const = default;
};

// The keyword's colour (any case), nullopt for a word that is no colour keyword.
std::optional<Rgb> color_keyword(std::string_view name);

}  // namespace toolkit
