#pragma once

// The values of the cross-stitch assistant's controls and the rules that tie them together,
// without the window toolkit: the square grid and the stitch length, the slider and number
// pairs, which controls are enabled, what the global settings hold, what goes into the
// settings dictionary, and what Reset restores. The window only shows these values.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/elements/utils/pixelate.h"
#include "lib/utils/settings.h"
#include "toolkit/color.h"

namespace korvanell::gui::cross_stitch_assistant {

using toolkit::Rgb;

// Limits of the number fields.
inline constexpr double SPACING_MIN = 0.1, SPACING_MAX = 100;
inline constexpr int FACTOR_SLIDER_MAX = 200;
inline constexpr int THRESHOLD_MAX = 99;

struct Controls {
    // Settings tab
    bool square = true;
    double box_x = 3;
    double box_y = 3;
    double stitch_length = 0;
    std::string cross_method = "simple_cross";  // the method id
    int coverage = 50;
    bool align_with_canvas = true;
    std::string grid_offset = "0";
    // Output options tab
    bool set_params = true;
    bool pixelize = false;
    bool nodes = false;
    bool remove_overlaps = true;
    bool set_grid = false;
    Rgb grid_color{0, 153, 229};
    bool remove_grids = true;
    // Bitmap settings tab
    bool convert_bitmap = false;
    bool pixel_by_pixel = false;
    int color_method = 0;
    int num_colors = 5;
    int quantize_method = 1;
    std::string rgb_colors;
    std::string gimp_palette;
    // Factors as their sliders hold them: the factor times 100.
    int saturation = 100;
    int brightness = 100;
    int contrast = 100;
    int transparency_threshold = 50;
    Rgb background_color{0, 0, 0};
    int remove_background = 0;
    // Preview column; never stored.
    bool display_svg_image = false;
};

// The cross-stitch methods as (id, translated name), in the parameter's order.
std::vector<std::pair<std::string, std::string>> cross_stitch_methods();
// The position of a method id in that list; a stored id that is no method gives the first.
std::size_t method_index(std::string_view id);

// The controls as the user left them, read from the global settings (with the SVG preview off).
Controls controls_from_global_settings(const GlobalSettings& settings);
// Stores the 27 remembered controls.
void store_global_settings(const Controls& controls, GlobalSettings& settings);

// Copies every control into the dictionary; `applied` is left as it is.
void apply_settings(const Controls& controls, CrossStitchSettings& settings);

// Restores the grid, method, coverage, offset, alignment, grid colour and every bitmap value
// but the switches from the command's defaults; the switches keep their state. Ends with the
// layout refresh.
void reset_values(Controls& controls, const CrossStitchSettings& defaults);

// Square grid: the vertical spacing follows the horizontal one. The stitch length becomes the
// diagonal of a grid box.
void update_layout(Controls& controls);
// A typed stitch length: both spacings become the side of a square with that diagonal; the
// length keeps the typed value.
void update_by_stitch_length(Controls& controls, double stitch_length);

// Slider and number pairs: a factor slider shows the factor times 100.
double factor_of_slider(int slider);
// The slider position of a typed factor, within the slider's range. Rounded to the nearest
// position: the factor's decimal text times 100 does not always land on a whole number in
// binary (1.15 gives 114.999...), and the slider must not then stop one short.
int slider_of_factor(double factor);

struct Enabled {
    bool box_y = false;
    bool stitch_length = true;
    bool nodes = false;
    bool grid_options = false;  // grid colour and remove previous
    bool bitmap_options = false;
};
Enabled enabled(const Controls& controls);

struct Visible {
    bool num_colors = true;  // and the colour reduction method
    bool rgb_colors = false;
    bool gimp_palette = false;
};
Visible visible(int color_method);

// What the debounce timer starts.
enum class PreviewKind { svg, image, clear };
PreviewKind preview_kind(const CrossStitchSettings& settings);

}  // namespace korvanell::gui::cross_stitch_assistant
