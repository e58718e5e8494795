#pragma once
// The thread of one colour block: a 0xRRGGBB colour and optional texts that name it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/color.h"
#include "tormelay/value.h"

namespace tormelay {

class EmbThread {
public:
    EmbThread() = default;
    // Colour 0 and the texts; then, when a thread value is given, set() from it.
    explicit EmbThread(const Value& thread, std::optional<std::string> description = std::nullopt,
                       std::optional<std::string> catalog_number = std::nullopt,
                       std::optional<std::string> details = std::nullopt,
                       std::optional<std::string> brand = std::nullopt, std::optional<std::string> chart = std::nullopt,
                       std::optional<std::string> weight = std::nullopt);
    explicit EmbThread(std::int64_t color) : color_(color) {}

    // Higher bits than 0xFFFFFF stay as stored (a reader may keep an alpha byte there).
    std::int64_t color() const { return color_; }
    void set_color(std::int64_t color) { color_ = color; }
    // Three components through color_rgb; a list of fewer than three numbers fails.
    void set_color(const Numbers& rgb);
    // An integer, or a list of three components; any other kind fails with invalid_argument.
    void set_color(const Value& value);
    // The low 8 bits of each channel.
    void set_color(const toolkit::Rgb& rgb);

    // The low 24 bits as the system's colour value.
    toolkit::Rgb rgb() const { return toolkit::Rgb::from_rgb24(static_cast<std::uint32_t>(color_ & 0xFFFFFF)); }
    int red() const { return static_cast<int>((color_ >> 16) & 0xFF); }
    int green() const { return static_cast<int>((color_ >> 8) & 0xFF); }
    int blue() const { return static_cast<int>(color_ & 0xFF); }
    int get_red() const { return red(); }
    int get_green() const { return green(); }
    int get_blue() const { return blue(); }
    std::int64_t opaque_color() const { return 0xFF000000LL | color_; }
    std::int64_t get_opaque_color() const { return opaque_color(); }

    // "#rrggbb" of the low 24 bits.
    std::string hex_color() const;
    // Fails with invalid_argument for a text that color_hex cannot read.
    void set_hex_color(std::string_view text);

    std::optional<int> find_nearest_color_index(const std::vector<std::shared_ptr<EmbThread>>& chart) const;

    // Copies another thread, takes an integer colour, parses a colour text, or applies a
    // dictionary of thread data; other kinds change nothing.
    void set(const Value& value);
    void set(const EmbThread& other);
    void set(const ValueMap& dictionary);

    // "random", "#hex" or one of the 147 colour keywords; nothing for any other text.
    static std::optional<std::int64_t> parse_string_color(std::string_view text);

    std::string str() const;   // "EmbThread #rrggbb" or "EmbThread <description> #rrggbb"
    std::string repr() const;  // "EmbThread(thread='#rrggbb', description='...')"

    // Equal colours on their low 24 bits and equal texts.
    bool operator==(const EmbThread& other) const;
    bool operator!=(const EmbThread& other) const { return !(*this == other); }
    bool equals_color(std::int64_t color) const { return ((color ^ color_) & 0xFFFFFF) == 0; }
    // Equal to the colour the text names; never equal when the text is no colour. "random"
    // draws a fresh colour, so it practically never matches.
    bool equals_text(std::string_view text) const;
    std::size_t hash() const { return static_cast<std::size_t>(color_ & 0xFFFFFF); }

    std::optional<std::string> description;
    std::optional<std::string> catalog_number;
    std::optional<std::string> details;
    std::optional<std::string> brand;
    std::optional<std::string> chart;
    std::optional<std::string> weight;

private:
    std::int64_t color_ = 0;
};

using ThreadPtr = std::shared_ptr<EmbThread>;
using ThreadList = std::vector<ThreadPtr>;

// An absent thread text as the text formats write it.
inline std::string_view text_or_none(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view("None");
}

std::int64_t color_rgb(std::int64_t r, std::int64_t g, std::int64_t b);
// Leading '#' characters removed; 6 or 8 digits give the first six, 3 or 4 digits the first
// three doubled; any other length gives nothing; a non-hex character fails (invalid_argument).
std::optional<std::int64_t> color_hex(std::string_view text);
std::int64_t color_distance_red_mean(int r1, int g1, int b1, int r2, int g2, int b2);
// Ties go to the later entry; null entries are skipped; nothing for a chart with no entries.
std::optional<int> find_nearest_color_index(std::int64_t color, const ThreadList& chart);
std::vector<std::optional<int>> build_palette(const ThreadList& chart, const ThreadList& threads);
std::vector<std::optional<int>> build_nonrepeat_palette(ThreadList chart, const ThreadList& threads);
// Takes entries out of the given chart (it is the caller's scratch copy).
std::vector<std::optional<int>> build_unique_palette(ThreadList& chart, const ThreadList& threads);

// 24 bits from the process's random source (distinct on every call).
std::int64_t random_color();

}  // namespace tormelay
