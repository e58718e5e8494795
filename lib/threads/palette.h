#pragma once

// A thread palette read from a GIMP palette file, with the nearest-thread search in CIE Lab
// (CIE94 difference).

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/threads/color.h"

namespace korvanell {

// CIE L*a*b* of an sRGB colour (channels 0 to 255), D65 white point.
std::array<double, 3> rgb_to_lab(const ThreadColor::Rgb& rgb);

// CIE94 colour difference of a sample from a reference colour (whose chroma sets the chroma
// and hue weights), graphic-arts weights with kL = 2.
double delta_e_cie94(const std::array<double, 3>& reference, const std::array<double, 3>& sample);

class ThreadPalette {
public:
    // Reads the file; a file that is missing, unreadable, not UTF-8 or not a GIMP palette
    // gives a palette without threads and with is_gimp_palette() false.
    explicit ThreadPalette(const std::filesystem::path& path);
    // Reads palette text held in memory (the file's bytes).
    static ThreadPalette from_text(std::string_view text);

    const std::string& name() const { return name_; }
    bool is_gimp_palette() const { return is_gimp_palette_; }

    // The threads in file order; a colour that came again later kept its first line.
    const std::vector<ThreadColor>& threads() const { return threads_; }
    auto begin() const { return threads_.begin(); }
    auto end() const { return threads_.end(); }
    std::size_t size() const { return threads_.size(); }
    bool empty() const { return threads_.empty(); }
    bool contains(const ThreadColor& color) const { return index_.contains(color); }

    // The thread nearest to the colour; ties go to the earliest line. Nothing when the palette
    // holds no threads.
    std::optional<ThreadColor> nearest_color(const ThreadColor& color) const;
    std::optional<ThreadColor> nearest_color(const ThreadColor::Rgb& rgb) const;

private:
    ThreadPalette() = default;
    void parse(std::string_view text);

    std::string name_;
    bool is_gimp_palette_ = false;
    std::vector<ThreadColor> threads_;
    std::vector<std::array<double, 3>> lab_;
    // Position of each colour in threads_; only looked up, never iterated.
    std::unordered_map<ThreadColor, std::size_t> index_;
};

}  // namespace korvanell
