/*
 * Turns a stitch plan into points, command codes and coloured runs, and moves one fractional
 * stitch position over them. A load fills the arrays, fits the view and starts playing; from then
 * on a timer tick leads to animate and on to set_current_stitch, which clamps the position,
 * reports it, stops at the end of travel and asks for a repaint. The painter then asks which part
 * of each run lies behind that position. Client size and background must be set before a load,
 * because the fit and the pen colours are computed from them. Whatever touches the window system
 * goes through effects_.
 */
#include "lib/gui/simulator/drawing_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "lib/gui/simulator/simulator_settings.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"
#include "toolkit/number_text.h"

namespace korvanell::gui {

namespace {

// Steady rather than wall time, so that a change of the system clock cannot make a frame's elapsed
// time negative.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Fills the first `placeholder` of a translated template.
std::string fill(std::string text, std::string_view placeholder, std::string_view value) {
    // A translation without the placeholder comes back unchanged. Only one occurrence is replaced,
    // so repeated calls fill equal placeholders from left to right.
    if (const auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

// The order decides when several flags are set: a stitch that is both trim and jump counts as
// TRIM, and so is not listed among its run's jumps.
int command_of(const Stitch& stitch) {
    if (stitch.trim) return TRIM;
    if (stitch.jump) return JUMP;
    if (stitch.stop) return STOP;
    if (stitch.color_change) return COLOR_CHANGE;
    return STITCH;
}

}  // namespace

std::string command_name(int command) {
    if (command < 0 || command >= static_cast<int>(COMMAND_NAMES.size())) return {};
    return _(COMMAND_NAMES[static_cast<std::size_t>(command)]);
}

int pen_width_of(double line_width_mm) {
    const double width = line_width_mm * PIXELS_PER_MM * PIXEL_DENSITY;
    // A broken setting must not give a pen the toolkit cannot make.
    if (!(width >= 0)) return 0;
    // The cap keeps the conversion to int in range, even for an infinite width. NaN and negative
    // widths have already left as 0.
    return static_cast<int>(std::min(width, 1e6));
}

// Runs end at a terminator stitch or at the end of a colour block. A block of 5 stitches whose
// third is a trim gives, at the start of a plan, the runs (first 0, size 3) and (first 3, size 2).
ParsedPlan parse_stitch_plan(const StitchPlan& plan, double min_x, double min_y, std::string_view background,
                             int pen_width) {
    ParsedPlan parsed;
    parsed.points.reserve(plan.num_stitches());
    parsed.commands.reserve(plan.num_stitches() + 1);
    // The filler shifts the codes by one, so the 1-based current stitch indexes commands directly,
    // while its point sits at index k - 1.
    parsed.commands.push_back(STITCH);
    const ThreadColor background_color(background);

    for (const ColorBlock& block : plan) {
        const ThreadColor visible = block.color.value_or(ThreadColor()).visible_on_background(background_color);
        const toolkit::Rgb color = visible.rgb_cut();
        StitchRun run{color, pen_width, parsed.points.size(), 0, {}};
        for (const Stitch& stitch : block) {
            parsed.points.push_back({PIXEL_DENSITY * (stitch.x - min_x), PIXEL_DENSITY * (stitch.y - min_y)});
            const int command = command_of(stitch);
            parsed.commands.push_back(static_cast<std::uint8_t>(command));
            // run.size has not yet counted this stitch, so it is the stitch's own index within the
            // run. The indices come out ascending, which line_pieces relies on.
            if (command == JUMP) run.jumps.push_back(static_cast<std::uint32_t>(run.size));
            ++run.size;
            if (stitch.is_terminator()) {
                parsed.runs.push_back(std::move(run));
                // The terminator's point is already stored, so points.size() is the index of the
                // next run's first point.
                run = StitchRun{color, pen_width, parsed.points.size(), 0, {}};
            }
        }
        // A block that closes with a terminator leaves an empty run behind; dropping it means that
        // no stored run has size 0.
        if (run.size) parsed.runs.push_back(std::move(run));
    }
    return parsed;
}

// Starts from one millimetre in screen pixels and halves it or multiplies it to get a usable
// length. At 3.7 pixels per mm the bar shows floor(50 / 3.7) = 13 mm and is 48.1 pixels long.
std::optional<ScaleBar> scale_bar(double zoom, double client_width) {
    const double mm = PIXELS_PER_MM * zoom;
    double length = mm;
    double label = 1;
    bool whole = true;
    const double max_width = std::min(client_width * 0.5, 300.0);
    constexpr double min_width = 50;
    if (mm > max_width) {
        // The largest power of two that fits. With 400 pixels per mm and a limit of 300,
        // log2(0.75) floors to -1, giving a 200 pixel bar labelled 0.5. A canvas of width 0 gives
        // minus infinity and so no bar.
        const double k = std::floor(std::log2(max_width / mm));
        if (k < -6) return std::nullopt;
        length = mm * std::exp2(k);
        label = toolkit::round_half_even(std::exp2(k), 2);
        whole = false;
    }
    if (length < min_width) {
        label = std::floor(min_width / mm);
        length = mm * label;
        whole = true;
    }
    // A zoom of 0 makes the division above infinite and the length NaN; this must leave before the
    // label is converted to an integer.
    if (!std::isfinite(length)) return std::nullopt;
    std::string text = whole ? std::to_string(static_cast<long long>(label)) : toolkit::shortest_text(label);
    return ScaleBar{length, std::move(text)};
}

std::string dimensions_text(double width_mm, double height_mm) {
    std::string text = _("Dimensions: {:.2f} x {:.2f}");
    // The width goes in first because each call takes the leftmost placeholder still present.
    text = fill(std::move(text), "{:.2f}", toolkit::fixed_text(width_mm, 2));
    return fill(std::move(text), "{:.2f}", toolkit::fixed_text(height_mm, 2));
}

DrawingModel::DrawingModel(Effects& effects, Clock clock)
    : effects_(effects),
      clock_(clock ? std::move(clock) : Clock(&steady_seconds)),
      speed_(simulator_number_setting("simulator_speed")),
      show_page_(simulator_flag_setting("toggle_page_button_status")) {}

// The steps depend on each other: the box sets the origin for parsing and the size for the fit,
// and the stitch can be reported only once the commands exist.
bool DrawingModel::load(const StitchPlan& plan) {
    if (plan.num_stitches() == 0) {
        clear();
        return false;
    }
    current_stitch_ = 1;
    direction_ = 1;

    const Box box = plan.bounding_box();
    min_x_ = box.left;
    min_y_ = box.top;
    width_ = box.right - box.left;
    height_ = box.bottom - box.top;
    dimensions_mm_ = plan.dimensions_mm();
    num_stitches_ = static_cast<int>(plan.num_stitches());
    num_trims_ = static_cast<int>(plan.num_trims());
    num_stops_ = static_cast<int>(plan.num_stops());
    num_color_changes_ = static_cast<int>(plan.num_color_blocks()) - 1;
    // Every plan built here begins with a jump to its first stitch, which is no jump the
    // user made; a plan read from a file may not, and must not show -1.
    num_jumps_ = std::max(static_cast<int>(plan.num_jumps()) - 1, 0);

    // Pen colours are fixed here against the background remembered at this moment. A later
    // background change leaves them as they are until the next load.
    parsed_ = parse_stitch_plan(plan, min_x_, min_y_, panel_background_,
                                pen_width_of(simulator_number_setting("simulator_line_width")));
    choose_zoom_and_pan();
    // 0 is clamped to 1, so this reports the first stitch and its command to the listener.
    set_current_stitch(0);
    effects_.set_status(1, dimensions_text(dimensions_mm_.first, dimensions_mm_.second));
    // Must precede go(), which refuses to start while nothing is loaded.
    loaded_ = true;
    go();
    effects_.design_loaded();
    return true;
}

void DrawingModel::clear() {
    stop();
    // The parsed runs stay in memory; this flag is what tells the canvas not to paint them.
    loaded_ = false;
    effects_.repaint();
}

void DrawingModel::go() {
    // A second call while playing changes nothing, so forward and reverse can turn the direction
    // in mid-play without restarting the timer.
    if (!loaded_ || animating_) return;
    animating_ = true;
    // Without the reset the first frame would count the whole pause as elapsed time and leap
    // ahead.
    last_frame_start_.reset();
    effects_.start_timer(FRAME_INTERVAL_MS);
    // The strip hears of the start before the first frame, which may already reach the end
    // and stop: its play button must end up released then, not pressed.
    effects_.on_start();
    animate();
}

// Reports the stop even when nothing was playing, for example when a single step lands on the last
// stitch, so listeners must accept repeated calls.
void DrawingModel::stop() {
    animating_ = false;
    effects_.stop_timer();
    effects_.on_stop();
}

void DrawingModel::animate() {
    if (!animating_) return;
    const double now = clock_();
    const double frame_time = last_frame_start_ ? now - *last_frame_start_ : 1.0 / TARGET_FPS;
    last_frame_start_ = now;
    // The position keeps its fraction, so slow speeds add up over frames: 16 stitches per second
    // over 0.05 s moves 0.8 of a stitch. A late frame moves correspondingly farther.
    set_current_stitch(current_stitch_ + direction_ * speed_ * frame_time);
}

void DrawingModel::set_speed(double stitches_per_second) {
    speed_ = stitches_per_second;
    store_simulator_speed(stitches_per_second);
}

bool DrawingModel::at_end() const {
    // Exact comparison works because the clamp in set_current_stitch returns the bound itself. The
    // direction matters: playing forward from stitch 1 is not an end.
    return (direction_ == -1 && current_stitch_ == 1) || (direction_ == 1 && current_stitch_ == num_stitches_);
}

void DrawingModel::forward() {
    direction_ = 1;
    if (current_stitch_ < num_stitches_) go();
}

void DrawingModel::reverse() {
    direction_ = -1;
    if (current_stitch_ > 1) go();
}

void DrawingModel::restart() {
    // Starts from the end that the direction leads away from. The new position is reported by the
    // next frame, not here.
    current_stitch_ = direction_ == 1 ? 1 : num_stitches_;
    go();
}

void DrawingModel::one_stitch_forward() { set_current_stitch(current_stitch_ + 1); }
void DrawingModel::one_stitch_backward() { set_current_stitch(current_stitch_ - 1); }

void DrawingModel::set_current_stitch(double stitch) {
    // NaN would pass through the clamp, and converting it to an index is undefined.
    if (std::isnan(stitch)) return;
    current_stitch_ = std::clamp(stitch, 1.0, static_cast<double>(num_stitches_));
    const auto index = static_cast<std::size_t>(current_stitch_);
    // Before the first load there are no commands, so nothing is reported.
    if (index >= parsed_.commands.size()) return;
    const int command = parsed_.commands[index];
    effects_.on_current_stitch(static_cast<int>(index), command);
    effects_.set_status(2, fill(_("Command: %s"), "%s", command_name(command)));
    // Stops after reporting, so the listener has the final stitch before it hears of the stop.
    if (at_end()) stop();
    effects_.repaint();
}

void DrawingModel::set_page_specs(PageSpecs specs) {
    // The colour is copied before specs is moved from.
    panel_background_ = specs.desk_color;
    page_specs_ = std::move(specs);
}

void DrawingModel::set_background_color(std::optional<std::string> color) {
    background_color_ = std::move(color);
    update_background();
}

void DrawingModel::set_show_page(bool show) {
    show_page_ = show;
    update_background();
}

// While the page is shown, the panel around it takes the desk colour and a chosen background
// colours the page itself; with the page hidden, the chosen colour fills the panel.
const std::string& DrawingModel::update_background() {
    if (!page_specs_) {
        panel_background_ = background_color_.value_or("#FFFFFF");
    } else if (show_page_) {
        panel_background_ = page_specs_->desk_color;
    } else {
        panel_background_ = background_color_.value_or(page_specs_->page_color);
    }
    return panel_background_;
}

void DrawingModel::update_pen_size() {
    const int width = pen_width_of(simulator_number_setting("simulator_line_width"));
    for (StitchRun& run : parsed_.runs) run.pen_width = width;
}

void DrawingModel::set_client_size(int width, int height) {
    client_width_ = width;
    client_height_ = height;
}

void DrawingModel::choose_zoom_and_pan() {
    const double w = client_width_, h = client_height_;
    // The added 10 units leave a margin and avoid dividing by zero for a flat design. A 300 x 200
    // design on a 620 x 420 canvas gets zoom 2 and a pan of 10 on both axes.
    zoom_ = std::max(std::min(w / (width_ + 10), h / (height_ + 10)), 0.01);
    pan_ = {(w - zoom_ * width_) / 2, (h - zoom_ * height_) / 2};
}

void DrawingModel::zoom_at(int rotation, double x, double y) {
    const double factor = rotation > 0 ? 1.03 : 0.97;
    zoom_ *= factor;
    // Keeps the drawing point under the pointer in place: with the pointer at 100, pan 40 and
    // factor 1.03, the pan becomes 100 - 60 * 1.03 = 38.2.
    pan_ = {x - (x - pan_.x) * factor, y - (y - pan_.y) * factor};
    effects_.repaint();
}

void DrawingModel::begin_pan(double x, double y) {
    if (!loaded_) return;
    panning_ = true;
    press_ = {x, y};
    press_pan_ = pan_;
}

void DrawingModel::pan_to(double x, double y) {
    if (!panning_) return;
    // Measured from the press rather than from the previous move, so rounding does not build up
    // during a long drag.
    pan_ = {press_pan_.x + x - press_.x, press_pan_.y + y - press_.y};
    effects_.repaint();
}

void DrawingModel::end_pan() { panning_ = false; }

// With runs of 5 and 6 stitches and the position at 7.8, the first run is drawn whole and the
// second with 2 points, which puts the crosshair on stitch 7. While a new run has only one sewn
// point, the crosshair waits at the end of the last run drawn.
std::optional<DrawPoint> DrawingModel::for_each_sewn_run(
    const std::function<void(const StitchRun& run, std::size_t sewn)>& draw) const {
    std::optional<DrawPoint> last;
    double before = 0;  // stitches of the runs before this one
    for (const StitchRun& run : parsed_.runs) {
        const double size = static_cast<double>(run.size);
        std::size_t sewn = run.size;
        const bool whole = before + size < current_stitch_;
        if (!whole) sewn = static_cast<std::size_t>(std::clamp(current_stitch_ - before, 0.0, size));
        if (sewn >= 2) {
            draw(run, sewn);
            last = parsed_.points[run.first + sewn - 1];
        }
        if (!whole) break;
        before += size;
    }
    return last;
}

std::vector<std::pair<std::size_t, std::size_t>> DrawingModel::line_pieces(const StitchRun& run, std::size_t sewn,
                                                                           bool show_jumps) {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    sewn = std::min(sewn, run.size);
    if (show_jumps) {
        if (sewn >= 2) pieces.emplace_back(0, sewn);
        return pieces;
    }
    std::size_t start = 0;
    for (const std::uint32_t jump : run.jumps) {
        if (jump >= sewn) break;
        if (jump - start >= 2) pieces.emplace_back(start, jump - start);
        // The next piece begins at the jump stitch itself, so only the line leading to it is left
        // out. Jumps {3, 4} with 8 sewn points give (0, 3) and (4, 4); the lone point 3 is
        // dropped.
        start = jump;
    }
    if (sewn - start >= 2) pieces.emplace_back(start, sewn - start);
    return pieces;
}

// The same mapping as the translate and scale set up for painting, needed for marks drawn outside
// that transform.
DrawPoint DrawingModel::to_screen(DrawPoint p) const {
    const double scale = zoom_ / PIXEL_DENSITY;
    return {pan_.x + p.x * scale, pan_.y + p.y * scale};
}

}  // namespace korvanell::gui
