#pragma once

// The simulator's canvas: paints the sewn part of a stitch plan with the page, needle
// points, a crosshair on the needle and a scale bar, runs the animation timer, and lets the
// user pan with the mouse and zoom with the wheel. What it shows and how it moves is the
// toolkit-free DrawingModel; this window draws it and routes events into it.

#include <wx/colour.h>
#include <wx/geometry.h>
#include <wx/panel.h>
#include <wx/pen.h>
#include <wx/timer.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/gui/simulator/drawing_model.h"
#include "lib/gui/simulator/simulator_parts.h"

class wxGraphicsContext;

namespace korvanell::gui {

class DrawingPanel : public wxPanel, private DrawingModel::Effects {
public:
    // `listener` (the control strip) and `toggles` (the view panel) must outlive the canvas;
    // without toggles the stored show settings are read. A plan given here is loaded 50 ms
    // later.
    DrawingPanel(wxWindow* parent, CanvasListener* listener, ViewToggles* toggles,
                 std::shared_ptr<const StitchPlan> stitch_plan = nullptr);
    ~DrawingPanel() override;

    void load(const StitchPlan& plan);
    void clear();
    void go() { model_.go(); }
    void stop() { model_.stop(); }
    void set_speed(double stitches_per_second) { model_.set_speed(stitches_per_second); }
    void forward() { model_.forward(); }
    void reverse() { model_.reverse(); }
    void restart() { model_.restart(); }
    void one_stitch_forward() { model_.one_stitch_forward(); }
    void one_stitch_backward() { model_.one_stitch_backward(); }
    void set_current_stitch(double stitch) { model_.set_current_stitch(stitch); }
    void set_page_specs(PageSpecs specs);
    void set_background_color(const wxColour& colour);
    void set_show_page(bool show);
    void update_pen_size() { model_.update_pen_size(); }
    void choose_zoom_and_pan();

    void set_listener(CanvasListener* listener) { listener_ = listener; }
    void set_view_toggles(ViewToggles* toggles) { toggles_ = toggles ? toggles : &stored_toggles_; }

    bool animating() const { return model_.animating(); }
    bool loaded() const { return model_.loaded(); }
    const DrawingModel& model() const { return model_; }

    // Paints the current frame on a graphics context of `width` x `height` pixels, as a
    // paint request does (also for the benchmark and for pictures of the canvas).
    void draw(wxGraphicsContext& gc, int width, int height);

private:
    // DrawingModel::Effects
    void start_timer(int interval_ms) override;
    void stop_timer() override;
    void repaint() override;
    void set_status(int field, const std::string& text) override;
    void on_start() override;
    void on_stop() override;
    void on_current_stitch(int stitch, int command) override;
    void design_loaded() override;

    void on_paint(wxPaintEvent& event);
    void on_size(wxSizeEvent& event);
    void on_left_down(wxMouseEvent& event);
    void on_motion(wxMouseEvent& event);
    void on_left_up(wxMouseEvent& event);
    void on_capture_lost(wxMouseCaptureLostEvent& event);
    void on_wheel(wxMouseEvent& event);

    // Sets the panel background from the model's rule.
    void apply_background();
    void draw_page(wxGraphicsContext& gc);
    void draw_scale(wxGraphicsContext& gc, int width, int height);
    void release_mouse();

    DrawingModel model_;
    CanvasListener* listener_;
    StoredViewToggles stored_toggles_;
    ViewToggles* toggles_;
    wxTimer timer_;
    // Loads a plan given at construction once the window has its size.
    wxTimer load_timer_;
    std::shared_ptr<const StitchPlan> pending_plan_;
    wxPen black_pen_;
    // The model's points as the toolkit takes them, converted once per load.
    std::vector<wxPoint2DDouble> points_;
};

// A colour text as the toolkit reads it; absent when it cannot.
std::optional<wxColour> parse_colour(const std::string& text);

}  // namespace korvanell::gui
