/*
 * Keeps the slider's range, value, colour sections and marker lists, and converts between stitch
 * numbers and pixels. Painting and hit testing share the tab through tab_: hits_tab tests the
 * rectangle last handed to remember_tab, not one worked out from the current value. The setters
 * store what they are given, so the methods that use the range cope with a value below it or an
 * inverted range.
 */
#include "lib/gui/simulator/slider_model.h"

#include <algorithm>
#include <cmath>

namespace korvanell::gui {

SliderModel::SliderModel(int minimum, int maximum)
    : min_(minimum),
      max_(maximum),
      markers_{MarkerList{"stop", 0.34, {}, false}, MarkerList{"color_change", 0.34, {}, false},
               MarkerList{"jump", 0.17, {}, false}, MarkerList{"trim", 0, {}, false}} {}

int SliderModel::value_for_painting() {
    if (value_ < min_) value_ = min_;
    return value_;
}

void SliderModel::clear() {
    sections_.clear();
    min_ = 1;
    max_ = 2;
    // This lies below the new minimum, so the next value_for_painting raises it to 1.
    value_ = 0;
    tab_.reset();
    for (MarkerList& list : markers_) list.stitches.clear();
}

void SliderModel::add_color_section(const toolkit::Rgb& color, int start, int end) {
    sections_.push_back({color, start, end});
}

MarkerList* SliderModel::marker_list(std::string_view kind) {
    for (MarkerList& list : markers_) {
        if (list.icon_name == kind) return &list;
    }
    return nullptr;
}

void SliderModel::add_marker(std::string_view kind, int stitch) {
    if (MarkerList* list = marker_list(kind)) list->stitches.push_back(stitch);
}

void SliderModel::enable_marker_list(std::string_view kind, bool enabled) {
    if (MarkerList* list = marker_list(kind)) list->enabled = enabled;
}

void SliderModel::toggle_marker_list(std::string_view kind) {
    if (MarkerList* list = marker_list(kind)) list->enabled = !list->enabled;
}

double SliderModel::value_to_x(double value, double width) const {
    // An empty range puts every value at the start rather than dividing by zero.
    if (max_ == min_) return SLIDER_MARGIN;
    // With a margin of 15, width 230 and range 1 to 101, value 51 gives 50 * 200 / 100 + 15 = 115.
    return (value - min_) * (width - 2 * SLIDER_MARGIN) / (max_ - min_) + SLIDER_MARGIN;
}

int SliderModel::x_to_value(double x, double width) const {
    const double axis = width - 2 * SLIDER_MARGIN;
    // set_min and set_max don't check each other, and std::clamp needs its bounds in order.
    const int low = std::min(min_, max_), high = std::max(min_, max_);
    if (!(axis > 0) || !std::isfinite(x)) return low;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const double step = std::nearbyint((x - SLIDER_MARGIN) * (max_ - min_) / axis);
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    const double value = std::clamp(min_ + step, static_cast<double>(low), static_cast<double>(high));
    return static_cast<int>(value);
}

PixelRect SliderModel::tab_rect(double width, double height) const {
    // Raises a low value for this calculation only; value_ stays as it is.
    const double x = value_to_x(std::max(value_, min_), width);
    const double size = TAB_SIZE * height;
    return {static_cast<int>(std::lround(x - size / 2)), 0, static_cast<int>(std::lround(size)),
            static_cast<int>(std::lround(size))};
}

bool SliderModel::hits_tab(double x, double y) const {
    if (!tab_) return false;
    const PixelRect grown{tab_->x - 2, tab_->y - 2, tab_->width + 4, tab_->height + 4};
    return grown.contains(x, y);
}

bool SliderModel::hits_color_bar(double y, double height) {
    if (!(height > 0)) return false;
    const double at = y / height;
    // At height 100, y = 22 misses and y = 23 hits.
    return at > COLOR_BAR_START && at - COLOR_BAR_START < COLOR_BAR_THICKNESS;
}

}  // namespace korvanell::gui
