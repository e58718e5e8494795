#pragma once

// The thread colour of a colour block: an RGB colour with the optional identity of a real
// thread. Equality and hashing look at the channels only, so two threads of the same colour
// are the same colour whatever their names.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "toolkit/color.h"

namespace tormelay {
class EmbThread;
class ValueMap;
}  // namespace tormelay

namespace korvanell {

// Hue, lightness and saturation, each on the scale 0 to 1.
struct Hls {
    double h = 0, l = 0, s = 0;
};
Hls rgb_to_hls(double r, double g, double b);
std::array<double, 3> hls_to_rgb(const Hls& hls);

class ThreadColor {
public:
    using Rgb = std::array<double, 3>;
    using Text = std::optional<std::string>;

    // Black without texts.
    ThreadColor() = default;

    // A colour text. "url(...)", "currentColor" and "context..." (any case) are black;
    // "rgb(...)" takes three (or four) whole numbers; anything else goes to the SVG colour
    // parser. Whatever cannot be read is black.
    explicit ThreadColor(std::string_view text, Text name = {}, Text number = {}, Text manufacturer = {},
                         Text description = {}, Text chart = {});
    explicit ThreadColor(const char* text, Text name = {}, Text number = {}, Text manufacturer = {},
                         Text description = {}, Text chart = {})
        : ThreadColor(std::string_view(text), std::move(name), std::move(number), std::move(manufacturer),
                      std::move(description), std::move(chart)) {}
    explicit ThreadColor(const std::string& text, Text name = {}, Text number = {}, Text manufacturer = {},
                         Text description = {}, Text chart = {})
        : ThreadColor(std::string_view(text), std::move(name), std::move(number), std::move(manufacturer),
                      std::move(description), std::move(chart)) {}
    explicit ThreadColor(const toolkit::Rgb& color, Text name = {}, Text number = {}, Text manufacturer = {},
                         Text description = {}, Text chart = {});
    // Channels as given (whole numbers).
    ThreadColor(int r, int g, int b, Text name = {}, Text number = {}, Text manufacturer = {}, Text description = {},
                Text chart = {});
    // Channels as given; fractional values stay unrounded.
    explicit ThreadColor(const Rgb& rgb, Text name = {}, Text number = {}, Text manufacturer = {},
                         Text description = {}, Text chart = {});
    // A list of exactly three numbers; any other list is black.
    explicit ThreadColor(const std::vector<double>& values, Text name = {}, Text number = {}, Text manufacturer = {},
                         Text description = {}, Text chart = {});
    // The thread record of the file package: its description names the thread, its catalogue
    // number, brand and chart go along.
    explicit ThreadColor(const tormelay::EmbThread& thread);

    const Rgb& rgb() const { return rgb_; }
    // True when the channels are whole numbers from text, a record, a palette or integers;
    // false for colours computed through a lightness change.
    bool integral() const { return integral_; }

    Text name, number, manufacturer, description, chart;

    // "#" and hex_digits().
    std::string to_hex_str() const;
    // Six upper-case hexadecimal digits, each channel cut toward zero first.
    std::string hex_digits() const;
    // The channels divided by 255.
    Rgb rgb_normalized() const;
    // Whole channels within 0-255: each rounded to the nearest, or cut toward zero.
    toolkit::Rgb rgb_rounded() const;
    toolkit::Rgb rgb_cut() const;
    // Lightness of the HLS model, 0 to 1.
    double lightness() const;

    // The thread as the file package takes it: name, id, manufacturer, description, chart, rgb.
    tormelay::ValueMap tormelay_thread() const;

    // Text colour on a swatch of this thread.
    Rgb font_color() const;
    // Lightness capped at 0.85, texts copied.
    ThreadColor visible_on_white() const;
    // Lightness moved by 0.1 away from the background's when the two are within 0.1.
    ThreadColor visible_on_background(const ThreadColor& background) const;
    // Lightness times 0.75, texts copied.
    ThreadColor darker() const;

    // name, number, manufacturer, description, chart, rgb, hex and visible_on_white.
    nlohmann::ordered_json to_json() const;

    // "ThreadColor(255, 0, 0)"
    std::string to_string() const;

    bool operator==(const ThreadColor& other) const { return rgb_ == other.rgb_; }
    // The text is read as the constructor reads it.
    bool operator==(std::string_view text) const { return *this == ThreadColor(text); }
    std::size_t hash() const;

    // Feeds the colour and its texts to a cache key.
    template <class Generator>
    void update_cache_key(Generator& g) const {
        g.update(std::string_view("ThreadColor"));
        for (double c : rgb_) g.update(c);
        g.update(name);
        g.update(number);
        g.update(manufacturer);
        g.update(description);
        g.update(chart);
    }

private:
    ThreadColor with_lightness(double lightness) const;
    void set_texts(Text name, Text number, Text manufacturer, Text description, Text chart);

    Rgb rgb_{0, 0, 0};
    bool integral_ = true;
};

}  // namespace korvanell

template <>
struct std::hash<korvanell::ThreadColor> {
    std::size_t operator()(const korvanell::ThreadColor& c) const { return c.hash(); }
};
