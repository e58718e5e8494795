/*
 * Turns colour text into Rgb values and Rgb values back into text. Rgb::try_parse trims the text
 * and lets its first characters choose one path: "#" leads to parse_hex, "rgb(" to
 * parse_rgb_function, and the rest to color_keyword. A path that refuses its text ends the attempt
 * with nullopt; no other path is tried. The keyword table serves both directions: color_keyword
 * searches it by name, while to_named walks it by value and falls back to to_hex.
 */
#include "toolkit/color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace toolkit {

namespace {

// A table row. The name must be lower case, because color_keyword lowers its input before
// comparing; rgb is packed as 0xRRGGBB, the layout from_rgb24 takes apart.
struct Keyword {
    std::string_view name;
    std::uint32_t rgb;
};

// Sorted by name for binary search.
constexpr Keyword kKeywords[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};
// Catches a row lost or added by accident, but not one out of order, which the binary search could
// then fail to find.
static_assert(std::size(kKeywords) == 147);

// Takes the digits after the "#"; one character that is no hex digit refuses the whole text.
std::optional<Rgb> parse_hex(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
    int v[6];
    // Fills only as many entries as there are digits, so v[3] to v[5] stay unset for the short
    // form and must not be read there.
    for (std::size_t i = 0; i < digits.size(); ++i)
        if ((v[i] = hex_digit_value(digits[i])) < 0) return std::nullopt;
    // Each digit is doubled, since d * 17 is d * 16 + d: "f80" gives 255, 136, 0, the same as
    // "ff8800".
    if (digits.size() == 3) return Rgb(v[0] * 17, v[1] * 17, v[2] * 17);
    if (digits.size() == 6) return Rgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    return std::nullopt;
}

// One rgb() component: a number (0..255) or a percentage (0%..100%).
std::optional<int> parse_component(std::string_view s) {
    s = trim(s);
    bool percent = false;
    if (!s.empty() && s.back() == '%') {
        percent = true;
        s.remove_suffix(1);
    }
    // The default syntax takes no blanks, so "50 %" is refused: the blank is still there once the
    // "%" is gone. An empty component fails here too.
    auto number = parse_number(s);
    if (!number) return std::nullopt;
    double v = *number;
    if (percent) v = v * 255.0 / 100.0;
    // Clamping first keeps the rounded value within a channel, so 300 becomes 255 and -5 becomes
    // 0. Halves round away from zero: 50% is 127.5 and gives 128.
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
}

std::optional<Rgb> parse_rgb_function(std::string_view s) {
    // s is what lies between "rgb(" and ")".
    std::array<int, 3> ch{};
    std::size_t n = 0;
    while (true) {
        const std::size_t comma = s.find(',');
        // Must come before the store below: with "1,2,3,4" the fourth pass stops here instead of
        // writing past the end of ch.
        if (n == 3) return std::nullopt;
        // Without a further comma the length is npos, and substr takes all that is left.
        auto v = parse_component(s.substr(0, comma));
        if (!v) return std::nullopt;
        ch[n++] = *v;
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    // Fewer than three components, as in "1,2", end the loop early and are refused here.
    if (n != 3) return std::nullopt;
    return Rgb(ch[0], ch[1], ch[2]);
}

}  // namespace

std::optional<Rgb> color_keyword(std::string_view name) {
    // The longest keyword has 20 characters, so longer texts are turned away before a lowered copy
    // is made. The limit must not fall below the longest name in the table.
    if (name.size() > 32) return std::nullopt;
    const std::string key = lower(name);
    auto it = std::lower_bound(std::begin(kKeywords), std::end(kKeywords), key,
                               [](const Keyword& k, const std::string& n) { return k.name < n; });
    // lower_bound gives the first name not less than the key, which may be a different word, so
    // equality still has to be checked.
    if (it == std::end(kKeywords) || it->name != key) return std::nullopt;
    return Rgb::from_rgb24(it->rgb);
}

std::optional<Rgb> Rgb::try_parse(std::string_view text) noexcept {
    const std::string_view s = trim(text);
    if (s.empty()) return std::nullopt;
    if (s.front() == '#') return parse_hex(s.substr(1));
    if (istarts_with(s, "rgb(")) {
        if (s.back() != ')') return std::nullopt;
        // The 5 characters taken off are "rgb(" and ")". The closing check above ensures that both
        // are there, so the length cannot wrap; "rgb()" passes an empty text on, which is refused
        // as a component.
        return parse_rgb_function(s.substr(4, s.size() - 5));
    }
    // color_keyword builds a std::string, which may throw when memory runs out; this function is
    // noexcept, so an escaping exception would end the program.
    try {
        return color_keyword(s);
    } catch (...) {
        return std::nullopt;
    }
}

std::string Rgb::to_named() const {
    const std::uint32_t rgb = to_rgb24();
    // to_rgb24 does not mask the channels, so one out of range spills into its neighbour: Rgb(0,
    // 65280, 0) packs to 0xff0000 and would be named "red" without this test.
    if (red >= 0 && red <= 255 && green >= 0 && green <= 255 && blue >= 0 && blue <= 255)
        for (const Keyword& k : kKeywords)
            if (k.rgb == rgb) return std::string(k.name);
    return to_hex();
}

std::string Rgb::to_hex() const {
    // Room for "#", six digits and the terminating null. The clamping keeps each channel at two
    // digits, so Rgb(300, -5, 16) gives "#ff0010".
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", std::clamp(red, 0, 255), std::clamp(green, 0, 255),
                  std::clamp(blue, 0, 255));
    return buf;
}

}  // namespace toolkit
