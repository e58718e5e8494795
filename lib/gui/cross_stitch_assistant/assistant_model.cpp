/*
 * Converts between three forms of the same options: the remembered global settings, the command's
 * settings dictionary, and a plain Controls value that holds what the window shows. Loading and
 * resetting pass each raw value through a tolerant reader that replaces a missing or mistyped one
 * with a fallback and limits the numbers, then finish with the layout step that makes the box
 * sizes and stitch length agree. Storing and applying write a Controls out again under two
 * different sets of key names. Nothing here keeps state between calls, and the small functions at
 * the end derive widget state and the preview kind from the values they are given.
 */
#include "lib/gui/cross_stitch_assistant/assistant_model.h"

#include <algorithm>
#include <cmath>

#include "lib/elements/fill_stitch.h"

namespace korvanell::gui::cross_stitch_assistant {

namespace {

using json = nlohmann::ordered_json;

// Only a real JSON boolean counts; a stored 1 or "true" gives the fallback.
bool read_bool(const json& value, bool fallback) { return value.is_boolean() ? value.get<bool>() : fallback; }

// Takes integers and floating-point numbers alike. NaN and infinity give the fallback, so the
// clamps and casts that follow get a finite value.
double read_number(const json& value, double fallback) {
    if (!value.is_number()) return fallback;
    const double v = value.get<double>();
    return std::isfinite(v) ? v : fallback;
}

// Cuts toward zero, then limits to low..high while still a double, because casting an out-of-range
// double to int is undefined. With limits 0 and 100, 42.9 gives 42 and 1e12 gives 100. The
// fallback is limited the same way.
int read_int(const json& value, int fallback, int low, int high) {
    const double v = read_number(value, fallback);
    return static_cast<int>(std::clamp(std::trunc(v), double(low), double(high)));
}

std::string read_text(const json& value, const std::string& fallback) {
    return value.is_string() ? value.get<std::string>() : fallback;
}

// One missing or non-numeric channel rejects the whole colour, so stored and fallback channels are
// never mixed. Elements after the third are ignored, and channels are cut to whole numbers within
// 0..255: [300, 12.7, -5] gives 255, 12, 0.
Rgb read_rgb(const json& value, const Rgb& fallback) {
    if (!value.is_array() || value.size() < 3) return fallback;
    int channels[3];
    for (std::size_t i = 0; i < 3; ++i) {
        if (!value[i].is_number()) return fallback;
        channels[i] = static_cast<int>(std::clamp(std::trunc(read_number(value[i], 0)), 0.0, 255.0));
    }
    return {channels[0], channels[1], channels[2]};
}

// Writes the three-element array form that read_rgb accepts.
json rgb_json(const Rgb& rgb) { return json::array({rgb.red, rgb.green, rgb.blue}); }

double spacing(double value) { return std::clamp(value, SPACING_MIN, SPACING_MAX); }

// A factor as its slider holds it: the factor times 100, cut to a whole number.
int slider_of_stored_factor(const json& value) {
    // A missing or non-numeric value counts as factor 1, which is slider position 100. A stored
    // 1.239 gives 123.
    return static_cast<int>(std::clamp(std::trunc(read_number(value, 1) * 100), 0.0, double(FACTOR_SLIDER_MAX)));
}

// Turns the out_of_range exception for a key into a null value. The readers see null as the wrong
// type and use their fallback, so loading needs no separate check for absent keys.
json stored(const GlobalSettings& settings, std::string_view key) {
    try {
        return settings.get(key);
    } catch (const std::out_of_range&) {
        return json();
    }
}

}  // namespace

// Pairs of id and display name, in the order of the fill stitch options. Options without an id are
// left out, since the id is what gets stored, and an option without a name shows its id.
std::vector<std::pair<std::string, std::string>> cross_stitch_methods() {
    std::vector<std::pair<std::string, std::string>> methods;
    for (const ParamOption& option : FillStitch::cross_stitch_options()) {
        if (option.id) methods.emplace_back(*option.id, option.name.value_or(*option.id));
    }
    return methods;
}

// An unknown id gives 0, the first method. An empty list gives 0 as well, so callers must check
// for that before they use the result as an index.
std::size_t method_index(std::string_view id) {
    const auto methods = cross_stitch_methods();
    for (std::size_t i = 0; i < methods.size(); ++i) {
        if (methods[i].first == id) return i;
    }
    return 0;
}

// The default-constructed Controls supplies most fallbacks; the three factors fall back to 1
// instead.
Controls controls_from_global_settings(const GlobalSettings& settings) {
    const Controls d;
    Controls c;
    auto get = [&](std::string_view key) { return stored(settings, key); };
    c.square = read_bool(get("square"), d.square);
    c.box_x = spacing(read_number(get("cross_assist_box_x"), d.box_x));
    c.box_y = spacing(read_number(get("cross_assist_box_y"), d.box_y));
    c.set_params = read_bool(get("cross_assist_set_params"), d.set_params);
    const auto methods = cross_stitch_methods();
    const std::string method = read_text(get("cross_assist_cross_method"), d.cross_method);
    // A stored id that is no longer offered is replaced by the first method. With no methods at
    // all the text is kept as read, because there is nothing to index.
    c.cross_method = methods.empty() ? method : methods[method_index(method)].first;
    c.pixelize = read_bool(get("cross_assist_pixelize"), d.pixelize);
    c.remove_overlaps = read_bool(get("cross_assist_remove_overlaps"), d.remove_overlaps);
    c.nodes = read_bool(get("cross_assist_nodes"), d.nodes);
    c.coverage = read_int(get("cross_assist_coverage"), d.coverage, 0, 100);
    c.grid_offset = read_text(get("cross_assist_grid_offset"), d.grid_offset);
    c.align_with_canvas = read_bool(get("cross_assist_align_with_canvas"), d.align_with_canvas);
    c.set_grid = read_bool(get("cross_assist_set_grid"), d.set_grid);
    c.grid_color = read_rgb(get("cross_assist_grid_color"), d.grid_color);
    c.remove_grids = read_bool(get("cross_assist_remove_grids"), d.remove_grids);
    c.convert_bitmap = read_bool(get("cross_assist_convert_bitmap"), d.convert_bitmap);
    c.pixel_by_pixel = read_bool(get("cross_assist_pixel_by_pixel"), d.pixel_by_pixel);
    c.color_method = read_int(get("cross_assist_color_method"), d.color_method, 0, 3);
    c.num_colors = read_int(get("cross_bitmap_num_colors"), d.num_colors, 1, 100);
    c.quantize_method = read_int(get("cross_bitmap_quantize_method"), d.quantize_method, 0, 2);
    c.rgb_colors = read_text(get("cross_bitmap_rgb_colors"), d.rgb_colors);
    c.gimp_palette = read_text(get("cross_bitmap_gimp_palette"), d.gimp_palette);
    c.saturation = slider_of_stored_factor(get("cross_bitmap_saturation"));
    c.brightness = slider_of_stored_factor(get("cross_bitmap_brightness"));
    c.contrast = slider_of_stored_factor(get("cross_bitmap_contrast"));
    c.transparency_threshold =
        read_int(get("cross_bitmap_transparency_threshold"), d.transparency_threshold, 0, THRESHOLD_MAX);
    c.background_color = read_rgb(get("cross_bitmap_background_color"), d.background_color);
    c.remove_background = read_int(get("cross_bitmap_remove_background"), d.remove_background, 0, 2);
    // Not among the remembered settings, so it starts switched off with each load.
    c.display_svg_image = false;
    // Must come last: it needs square and both box sizes already read, and it fills in
    // stitch_length, which is not stored.
    update_layout(c);
    return c;
}

// The keys must match those read by controls_from_global_settings, or a choice is lost at the next
// load. The stitch length is left out because it is derived from the box sizes.
void store_global_settings(const Controls& c, GlobalSettings& settings) {
    settings.set("square", c.square);
    settings.set("cross_assist_box_x", c.box_x);
    settings.set("cross_assist_box_y", c.box_y);
    settings.set("cross_assist_set_params", c.set_params);
    settings.set("cross_assist_cross_method", c.cross_method);
    settings.set("cross_assist_pixelize", c.pixelize);
    settings.set("cross_assist_remove_overlaps", c.remove_overlaps);
    settings.set("cross_assist_nodes", c.nodes);
    settings.set("cross_assist_coverage", c.coverage);
    settings.set("cross_assist_grid_offset", c.grid_offset);
    settings.set("cross_assist_align_with_canvas", c.align_with_canvas);
    settings.set("cross_assist_set_grid", c.set_grid);
    settings.set("cross_assist_grid_color", rgb_json(c.grid_color));
    settings.set("cross_assist_remove_grids", c.remove_grids);
    settings.set("cross_assist_convert_bitmap", c.convert_bitmap);
    settings.set("cross_assist_pixel_by_pixel", c.pixel_by_pixel);
    settings.set("cross_assist_color_method", c.color_method);
    settings.set("cross_bitmap_num_colors", c.num_colors);
    settings.set("cross_bitmap_quantize_method", c.quantize_method);
    settings.set("cross_bitmap_rgb_colors", c.rgb_colors);
    settings.set("cross_bitmap_gimp_palette", c.gimp_palette);
    // Stored as a factor, not a slider position: 125 is saved as 1.25, and loading multiplies by
    // 100 again.
    settings.set("cross_bitmap_saturation", factor_of_slider(c.saturation));
    settings.set("cross_bitmap_brightness", factor_of_slider(c.brightness));
    settings.set("cross_bitmap_contrast", factor_of_slider(c.contrast));
    settings.set("cross_bitmap_transparency_threshold", c.transparency_threshold);
    settings.set("cross_bitmap_background_color", rgb_json(c.background_color));
    settings.set("cross_bitmap_remove_background", c.remove_background);
}

// Overwrites only the keys named here and leaves other entries in the dictionary alone. These keys
// differ from the global ones, for example box_x instead of cross_assist_box_x.
void apply_settings(const Controls& c, CrossStitchSettings& s) {
    s["square"] = c.square;
    s["box_x"] = c.box_x;
    s["box_y"] = c.box_y;
    s["set_params"] = c.set_params;
    s["cross_method"] = c.cross_method;
    s["pixelize"] = c.pixelize;
    s["remove_overlaps"] = c.remove_overlaps;
    s["coverage"] = c.coverage;
    s["grid_offset"] = c.grid_offset;
    s["align_with_canvas"] = c.align_with_canvas;
    s["nodes"] = c.nodes;
    s["set_grid"] = c.set_grid;
    s["grid_color"] = rgb_json(c.grid_color);
    s["remove_grids"] = c.remove_grids;
    s["color_method"] = c.color_method;
    s["convert_bitmap"] = c.convert_bitmap;
    s["pixel_by_pixel"] = c.pixel_by_pixel;
    s["bitmap_num_colors"] = c.num_colors;
    s["bitmap_quantize_method"] = c.quantize_method;
    s["bitmap_rgb_colors"] = c.rgb_colors;
    s["bitmap_gimp_palette"] = c.gimp_palette;
    s["bitmap_saturation"] = factor_of_slider(c.saturation);
    s["bitmap_brightness"] = factor_of_slider(c.brightness);
    s["bitmap_contrast"] = factor_of_slider(c.contrast);
    s["bitmap_transparency_threshold"] = c.transparency_threshold;
    s["bitmap_background_color"] = rgb_json(c.background_color);
    s["bitmap_remove_background"] = c.remove_background;
    // Goes only into this dictionary, where preview_kind reads it.
    s["bitmap_display_svg_image"] = c.display_svg_image;
}

// Goes back to the command's defaults, not the remembered choices. Square, convert_bitmap,
// pixelize and the other switches keep their state; align_with_canvas is the one checkbox value
// that is reset.
void reset_values(Controls& c, const CrossStitchSettings& defaults) {
    const Controls d;
    auto get = [&](std::string_view key) {
        // Defaults that are not a JSON object behave like an empty one, so every lookup yields
        // null and the readers fall back.
        auto it = defaults.is_object() ? defaults.find(key) : defaults.end();
        return it == defaults.end() ? json() : *it;
    };
    c.box_x = spacing(read_number(get("box_x"), d.box_x));
    c.box_y = spacing(read_number(get("box_y"), d.box_y));
    const auto methods = cross_stitch_methods();
    const std::string method = read_text(get("cross_method"), d.cross_method);
    c.cross_method = methods.empty() ? method : methods[method_index(method)].first;
    c.color_method = read_int(get("color_method"), d.color_method, 0, 3);
    c.coverage = read_int(get("coverage"), d.coverage, 0, 100);
    c.grid_offset = read_text(get("grid_offset"), d.grid_offset);
    c.align_with_canvas = read_bool(get("align_with_canvas"), d.align_with_canvas);
    c.grid_color = read_rgb(get("grid_color"), d.grid_color);
    c.num_colors = read_int(get("bitmap_num_colors"), d.num_colors, 1, 100);
    c.quantize_method = read_int(get("bitmap_quantize_method"), d.quantize_method, 0, 2);
    c.saturation = slider_of_stored_factor(get("bitmap_saturation"));
    c.brightness = slider_of_stored_factor(get("bitmap_brightness"));
    c.contrast = slider_of_stored_factor(get("bitmap_contrast"));
    c.transparency_threshold =
        read_int(get("bitmap_transparency_threshold"), d.transparency_threshold, 0, THRESHOLD_MAX);
    c.rgb_colors = read_text(get("bitmap_rgb_colors"), d.rgb_colors);
    c.gimp_palette = read_text(get("bitmap_gimp_palette"), d.gimp_palette);
    c.background_color = read_rgb(get("bitmap_background_color"), d.background_color);
    c.remove_background = read_int(get("bitmap_remove_background"), d.remove_background, 0, 2);
    // Square was not reset, so while it is on, the default box_y just read is replaced by box_x.
    update_layout(c);
}

// The stitch length is the diagonal of one box: sides 3 and 4 give 5. The copy to box_y has to
// come first, or the diagonal would be computed from the old height.
void update_layout(Controls& c) {
    if (c.square) c.box_y = c.box_x;
    c.stitch_length = std::hypot(c.box_x, c.box_y);
}

// The reverse of update_layout for a square box, whose side is the diagonal divided by the square
// root of 2. The typed length is kept as entered even when the side is limited to the spacing
// range.
void update_by_stitch_length(Controls& c, double stitch_length) {
    c.stitch_length = stitch_length;
    c.box_x = c.box_y = spacing(stitch_length / std::sqrt(2.0));
}

// Dividing by 100.0 keeps the fraction: 125 gives 1.25, where integer division would give 1.
double factor_of_slider(int slider) { return slider / 100.0; }

// Rounds to the nearest position, so a typed 0.29 gives 29 even if the product falls just below
// it. Non-finite input is caught first because lround has no defined result for it, and gives the
// neutral 100.
int slider_of_factor(double factor) {
    if (!std::isfinite(factor)) return 100;
    return static_cast<int>(std::clamp(std::lround(factor * 100), 0L, long(FACTOR_SLIDER_MAX)));
}

// Box height and stitch length are never editable together: a square box takes its height from the
// width, and only then does the length alone determine both sides.
Enabled enabled(const Controls& c) {
    Enabled e;
    e.box_y = !c.square;
    e.stitch_length = c.square;
    e.nodes = c.pixelize;
    e.grid_options = c.set_grid;
    e.bitmap_options = c.convert_bitmap;
    return e;
}

// At most one of the three inputs shows; colour method 1 shows none of them.
Visible visible(int color_method) {
    Visible v;
    v.num_colors = color_method == 0;
    v.rgb_colors = color_method == 2;
    v.gimp_palette = color_method == 3;
    return v;
}

// The order sets the priority: with both switches on, the SVG preview wins over the converted
// image. With neither on, the preview is cleared.
PreviewKind preview_kind(const CrossStitchSettings& settings) {
    if (cross_setting_bool(settings, "bitmap_display_svg_image")) return PreviewKind::svg;
    if (cross_setting_bool(settings, "convert_bitmap")) return PreviewKind::image;
    return PreviewKind::clear;
}

}  // namespace korvanell::gui::cross_stitch_assistant
