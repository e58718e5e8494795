#pragma once

// What the simulator's canvas shows and how it moves, without the window toolkit: a stitch
// plan parsed into coloured runs of needle positions, the current stitch that the animation
// moves on the clock, the view (zoom and pan), the page colours and the scale bar. The
// canvas window (drawing_panel.h) paints from it, runs its timer and routes mouse events
// into it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/i18n.h"
#include "toolkit/color.h"

namespace korvanell {
class StitchPlan;
}

namespace korvanell::gui {

// Frames per second aimed at; the timer ticks every 1000 / TARGET_FPS ms (whole ms).
inline constexpr int TARGET_FPS = 30;
inline constexpr int FRAME_INTERVAL_MS = 1000 / TARGET_FPS;
// Drawing units per user unit: the stored points, pen widths and page sizes are in tenths of
// a user unit, and the drawing scale is zoom / PIXEL_DENSITY.
inline constexpr int PIXEL_DENSITY = 10;

// The canvas's own command codes of a stitch.
inline constexpr int STITCH = 0;
inline constexpr int JUMP = 1;
inline constexpr int TRIM = 2;
inline constexpr int STOP = 3;
inline constexpr int COLOR_CHANGE = 4;
inline constexpr std::array<std::string_view, 5> COMMAND_NAMES = {N_("STITCH"), N_("JUMP"), N_("TRIM"), N_("STOP"),
                                                                  N_("COLOR CHANGE")};
// The translated name of a command code.
std::string command_name(int command);

struct DrawPoint {
    double x = 0, y = 0;
    bool operator==(const DrawPoint&) const = default;
};

// One stretch of stitches between trims, stops and colour changes, drawn with one pen. It
// ends with the stitch that closed it.
struct StitchRun {
    toolkit::Rgb color;
    int pen_width = 1;                 // drawing units
    std::size_t first = 0;             // index of its first point in ParsedPlan::points
    std::size_t size = 0;              // number of points
    std::vector<std::uint32_t> jumps;  // indices within the run of its jump stitches
};

struct ParsedPlan {
    std::vector<DrawPoint> points;  // every stitch, in drawing units relative to the plan's minimum
    std::vector<StitchRun> runs;
    // A placeholder at 0, then the command code of stitch k at index k.
    std::vector<std::uint8_t> commands;
};

// The plan's runs, with points relative to (min_x, min_y). Pens: the block colour made
// visible on `background` (a colour text), `pen_width` drawing units wide.
ParsedPlan parse_stitch_plan(const StitchPlan& plan, double min_x, double min_y, std::string_view background,
                             int pen_width);

// The pen width of the line-width setting (mm), in drawing units.
int pen_width_of(double line_width_mm);

// The page behind the design, as the simulator command describes it.
struct PageSpecs {
    double width = 0, height = 0;  // page size in user units
    double x = 0, y = 0;           // the plan's bounding-box minimum
    std::string page_color = "#FFFFFF";
    std::string desk_color = "#FFFFFF";
    std::string border_color = "#000000";
    bool show_page_shadow = false;
};

// The scale bar in screen pixels: its length and its label number's text ("13", "0.5").
struct ScaleBar {
    double length = 0;
    std::string label;
};
// The bar for a zoom (screen pixels per user unit) on a canvas `client_width` pixels wide;
// absent when a millimetre is too large for any bar.
std::optional<ScaleBar> scale_bar(double zoom, double client_width);

// "Dimensions: 100.00 x 50.25", translated.
std::string dimensions_text(double width_mm, double height_mm);

class DrawingModel {
public:
    // What the canvas must do in the window system when the model changes.
    class Effects {
    public:
        virtual ~Effects() = default;
        virtual void start_timer(int interval_ms) = 0;
        virtual void stop_timer() = 0;
        virtual void repaint() = 0;
        // Field 1 of the status bar takes the dimensions, field 2 the current command.
        virtual void set_status(int field, const std::string& text) = 0;
        virtual void on_start() = 0;
        virtual void on_stop() = 0;
        virtual void on_current_stitch(int stitch, int command) = 0;
        virtual void design_loaded() {}
    };
    // Seconds on a clock that never goes back.
    using Clock = std::function<double()>;

    // Speed from the stored setting, the page shown as the setting says.
    explicit DrawingModel(Effects& effects, Clock clock = {});

    // Parses the plan, fits the view, shows stitch 1 and starts playing. A plan without a
    // single stitch cannot be shown: the canvas is cleared instead and false returned.
    bool load(const StitchPlan& plan);
    void clear();

    void go();
    void stop();
    // One frame: advances by speed x elapsed time. Called on every timer tick.
    void animate();
    void set_speed(double stitches_per_second);
    void forward();
    void reverse();
    void restart();
    void one_stitch_forward();
    void one_stitch_backward();
    void set_current_stitch(double stitch);

    void set_page_specs(PageSpecs specs);
    // A colour text, or absent to go back to the page's own colour.
    void set_background_color(std::optional<std::string> color);
    void set_show_page(bool show);
    // New pen widths from the line-width setting.
    void update_pen_size();

    // View.
    void set_client_size(int width, int height);
    void choose_zoom_and_pan();
    // A wheel step at pointer (x, y): in by 3 % for a positive rotation, else out by 3 %.
    void zoom_at(int rotation, double x, double y);
    void begin_pan(double x, double y);
    void pan_to(double x, double y);
    void end_pan();
    bool panning() const { return panning_; }

    // The panel background by the page rule (and remembered as the one pens are made against).
    const std::string& update_background();
    const std::string& panel_background() const { return panel_background_; }

    // What a paint shows: calls `draw` for each run with at least 2 sewn points, with their
    // number, and returns the point for the crosshair (the last point of the last such run).
    std::optional<DrawPoint> for_each_sewn_run(
        const std::function<void(const StitchRun& run, std::size_t sewn)>& draw) const;
    // The stretches of a run's first `sewn` points that are stroked as one line each, as
    // (first, count) within the run: the whole stretch when jumps are shown, else cut before
    // every jump stitch, pieces of fewer than 2 points left out.
    static std::vector<std::pair<std::size_t, std::size_t>> line_pieces(const StitchRun& run, std::size_t sewn,
                                                                        bool show_jumps);
    // A drawing point in screen pixels.
    DrawPoint to_screen(DrawPoint p) const;

    bool loaded() const { return loaded_; }
    bool animating() const { return animating_; }
    int direction() const { return direction_; }
    double speed() const { return speed_; }
    double current_stitch() const { return current_stitch_; }
    int num_stitches() const { return num_stitches_; }
    int num_trims() const { return num_trims_; }
    int num_stops() const { return num_stops_; }
    int num_jumps() const { return num_jumps_; }
    int num_color_changes() const { return num_color_changes_; }
    std::pair<double, double> dimensions_mm() const { return dimensions_mm_; }
    double zoom() const { return zoom_; }
    DrawPoint pan() const { return pan_; }
    const ParsedPlan& plan() const { return parsed_; }
    const std::optional<PageSpecs>& page_specs() const { return page_specs_; }
    bool show_page() const { return show_page_; }
    const std::optional<std::string>& background_color() const { return background_color_; }
    double width() const { return width_; }
    double height() const { return height_; }

private:
    bool at_end() const;

    Effects& effects_;
    Clock clock_;

    bool animating_ = false;
    std::optional<double> last_frame_start_;
    int direction_ = 1;
    double speed_;
    double current_stitch_ = 0;

    bool loaded_ = false;
    int num_stitches_ = 1;
    int num_trims_ = 0, num_stops_ = 0, num_jumps_ = 0, num_color_changes_ = 0;
    double min_x_ = 0, min_y_ = 0, width_ = 0, height_ = 0;
    std::pair<double, double> dimensions_mm_{0, 0};
    ParsedPlan parsed_;

    int client_width_ = 0, client_height_ = 0;
    double zoom_ = 1;
    DrawPoint pan_;
    bool panning_ = false;
    DrawPoint press_, press_pan_;

    std::optional<PageSpecs> page_specs_;
    bool show_page_;
    std::optional<std::string> background_color_;
    std::string panel_background_ = "#FFFFFF";
};

}  // namespace korvanell::gui
