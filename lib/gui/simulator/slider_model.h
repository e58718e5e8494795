#pragma once

// The stitch slider of the simulator without the window toolkit: its range and value, the
// colour sections of the thread blocks, the marker lists of command stitches, and the
// mapping between stitch numbers and positions that painting and the mouse share.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/color.h"

namespace korvanell::gui {

// The slider's margin at both ends of the value axis, in pixels.
#ifdef __APPLE__
inline constexpr double SLIDER_MARGIN = 8;
#else
inline constexpr double SLIDER_MARGIN = 15;
#endif

// Vertical geometry, as fractions of the slider's height.
inline constexpr double TAB_SIZE = 0.15;         // the tab is this wide and high, its top at 0
inline constexpr double COLOR_BAR_START = 0.22;  // top of the colour bar
inline constexpr double COLOR_BAR_THICKNESS = 0.17;
inline constexpr double MARKER_ICON_START = 0.5;  // plus the marker list's offset
inline constexpr int VALUE_LINE_WIDTH = 3;        // pixels

// One thread colour block over the stitches it covers.
struct ColorSection {
    toolkit::Rgb color;
    int start = 0, end = 0;
    bool operator==(const ColorSection&) const = default;
};

// The stitches of one kind of command, drawn as marker lines with the kind's icon.
struct MarkerList {
    std::string icon_name;
    double offset = 0;
    std::vector<int> stitches;
    bool enabled = false;
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const PixelRect&) const = default;
};

class SliderModel {
public:
    // The marker kinds in the order they are painted.
    static constexpr std::array<std::string_view, 4> MARKER_KINDS = {"stop", "color_change", "jump", "trim"};

    SliderModel(int minimum = 1, int maximum = 2);

    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int value() const { return value_; }
    void set_min(int v) { min_ = v; }
    void set_max(int v) { max_ = v; }
    void set_value(int v) { value_ = v; }
    // A value below the minimum is raised to it (and kept), as painting does.
    int value_for_painting();

    // No sections, range 1 ... 2, value 0, no tab; the marker lists are emptied but stay
    // enabled or disabled.
    void clear();
    void add_color_section(const toolkit::Rgb& color, int start, int end);
    const std::vector<ColorSection>& color_sections() const { return sections_; }

    // Kinds outside MARKER_KINDS are ignored.
    void add_marker(std::string_view kind, int stitch);
    void enable_marker_list(std::string_view kind, bool enabled = true);
    void disable_marker_list(std::string_view kind) { enable_marker_list(kind, false); }
    void toggle_marker_list(std::string_view kind);
    MarkerList* marker_list(std::string_view kind);
    const std::array<MarkerList, 4>& marker_lists() const { return markers_; }

    // The x position of a value on a slider `width` pixels wide.
    double value_to_x(double value, double width) const;
    // The value at x: the nearest whole step (ties to even), within the range.
    int x_to_value(double x, double width) const;

    // The tab around the current value as last painted, in whole pixels.
    PixelRect tab_rect(double width, double height) const;
    void remember_tab(PixelRect rect) { tab_ = rect; }
    const std::optional<PixelRect>& last_tab() const { return tab_; }
    // Inside the last painted tab grown by 2 pixels.
    bool hits_tab(double x, double y) const;
    // Strictly inside the colour bar of a slider `height` pixels high.
    static bool hits_color_bar(double y, double height);

private:
    int min_, max_, value_ = 0;
    std::vector<ColorSection> sections_;
    std::array<MarkerList, 4> markers_;
    std::optional<PixelRect> tab_;
};

}  // namespace korvanell::gui
