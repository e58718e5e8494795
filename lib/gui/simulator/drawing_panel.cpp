/*
 * Puts the drawing model in a window. Mouse, size and timer events go into the model, which calls
 * back through the effect methods here to run the timer, request repaints, fill the status bar and
 * inform the listener. Painting reads the model's state together with points_, a copy of its
 * points in the toolkit's type, so the two must stay in step. Page and stitches are drawn in
 * drawing units, crosshair and scale bar afterwards in screen pixels.
 */
#include "lib/gui/simulator/drawing_panel.h"

#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "lib/debug/debug.h"
#include "lib/gui/simulator/simulator_settings.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"

namespace korvanell::gui {

namespace {

// What the page is drawn in when a colour of its specification cannot be read.
const wxColour DEFAULT_PAGE_COLOUR(255, 255, 255);
const wxColour DEFAULT_BORDER_COLOUR(0, 0, 0);

wxColour colour_or(const std::string& text, const wxColour& fallback) {
    if (auto colour = parse_colour(text)) return *colour;
    KORVANELL_DEBUG(log, "simulator: cannot read the colour \"" + text + "\"; the page is drawn in default colours");
    return fallback;
}

}  // namespace

// Absent for an empty or unreadable text, so each caller picks its own fallback.
std::optional<wxColour> parse_colour(const std::string& text) {
    wxColour colour;
    wxLogNull quiet;  // an unreadable text is answered here, not by a toolkit message
    if (text.empty() || !colour.Set(to_wx(text)) || !colour.IsOk()) return std::nullopt;
    return colour;
}

DrawingPanel::DrawingPanel(wxWindow* parent, CanvasListener* listener, ViewToggles* toggles,
                           std::shared_ptr<const StitchPlan> stitch_plan)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN),
      model_(*this),
      listener_(listener),
      toggles_(toggles ? toggles : &stored_toggles_),
      timer_(this),
      load_timer_(this),
      pending_plan_(std::move(stitch_plan)),
      black_pen_(wxColour(128, 128, 128), 1) {
    SetMinSize(wxSize(300, 300));
    // The buffered paint DC requires this style. It also keeps the system from erasing the window
    // before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxColour(255, 255, 255));
    model_.set_client_size(GetClientSize().x, GetClientSize().y);

    Bind(wxEVT_PAINT, &DrawingPanel::on_paint, this);
    Bind(wxEVT_SIZE, &DrawingPanel::on_size, this);
    Bind(wxEVT_LEFT_DOWN, &DrawingPanel::on_left_down, this);
    Bind(wxEVT_MOTION, &DrawingPanel::on_motion, this);
    Bind(wxEVT_LEFT_UP, &DrawingPanel::on_left_up, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &DrawingPanel::on_capture_lost, this);
    Bind(wxEVT_MOUSEWHEEL, &DrawingPanel::on_wheel, this);
    // Both timers send their events to this panel; the ids keep animation ticks apart from the
    // delayed load.
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { model_.animate(); }, timer_.GetId());
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            // Moving the pointer out empties the member, so the panel gives up its share of the
            // plan once the load is done.
            if (auto plan = std::move(pending_plan_)) load(*plan);
        },
        load_timer_.GetId());
    // The timer fires from the event loop, so this load runs only after the constructor has
    // returned.
    if (pending_plan_) load_timer_.StartOnce(50);
}

// A tick must not reach a panel that is being destroyed, and the toolkit does not allow a window
// to die while it holds the mouse capture.
DrawingPanel::~DrawingPanel() {
    timer_.Stop();
    load_timer_.Stop();
    if (HasCapture()) ReleaseMouse();
}

void DrawingPanel::load(const StitchPlan& plan) {
    // Read afresh because the model fits the view to this size during the load.
    model_.set_client_size(GetClientSize().x, GetClientSize().y);
    // The model has cleared itself when this is false. The old points_ may stay, since on_paint
    // draws nothing while no plan is loaded.
    if (!model_.load(plan)) return;
    points_.clear();
    points_.reserve(model_.plan().points.size());
    // Same order and indices as the model's points, because draw() looks them up by run.first. The
    // model has already asked for a repaint by now, but that only queues a paint event, so the
    // copy is complete before it is used.
    for (const DrawPoint& p : model_.plan().points) points_.emplace_back(p.x, p.y);
}

void DrawingPanel::clear() {
    model_.clear();
    points_.clear();
    // Clearing alone would keep the memory of a large design reserved.
    points_.shrink_to_fit();
}

void DrawingPanel::set_page_specs(PageSpecs specs) {
    model_.set_page_specs(std::move(specs));
    apply_background();
}

void DrawingPanel::set_background_color(const wxColour& colour) {
    // The model knows no toolkit types, so the colour travels as #RRGGBB text and is parsed again
    // when it is applied.
    model_.set_background_color(from_wx(colour.GetAsString(wxC2S_HTML_SYNTAX)));
    apply_background();
}

void DrawingPanel::set_show_page(bool show) {
    model_.set_show_page(show);
    apply_background();
}

void DrawingPanel::choose_zoom_and_pan() {
    model_.set_client_size(GetClientSize().x, GetClientSize().y);
    model_.choose_zoom_and_pan();
}

// Call after the model has settled its background, since this only copies the model's choice to
// the window.
void DrawingPanel::apply_background() {
    SetBackgroundColour(colour_or(model_.panel_background(), DEFAULT_PAGE_COLOUR));
}

void DrawingPanel::start_timer(int interval_ms) { timer_.Start(interval_ms); }
void DrawingPanel::stop_timer() { timer_.Stop(); }
// No erase is needed because on_paint fills the whole canvas. Requests are merged, so several in
// one frame cost one paint.
void DrawingPanel::repaint() { Refresh(false); }

void DrawingPanel::set_status(int field, const std::string& text) {
    // Whatever window holds the canvas at this moment: a split window may move it.
    auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    // Fields count from 0, so field 2 needs a bar with at least three. Without a frame or such a
    // field the text is dropped.
    if (bar && bar->GetFieldsCount() > field) bar->SetStatusText(to_wx(text), field);
}

void DrawingPanel::on_start() {
    if (listener_) listener_->on_start();
}
void DrawingPanel::on_stop() {
    if (listener_) listener_->on_stop();
}
void DrawingPanel::on_current_stitch(int stitch, int command) {
    if (listener_) listener_->on_current_stitch(stitch, command);
}
void DrawingPanel::design_loaded() { toggles_->design_loaded(); }

void DrawingPanel::on_paint(wxPaintEvent&) {
    // Created even when nothing is loaded, since a paint handler must always make a paint DC. It
    // is declared before the graphics context so that it is destroyed after it, when the finished
    // picture is copied to the screen.
    wxAutoBufferedPaintDC dc(this);
    if (model_.loaded()) {
        model_.update_background();
        apply_background();
    }
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    // Comes before the check for a plan, so that a cleared canvas turns blank instead of keeping
    // the old picture.
    dc.Clear();
    if (!model_.loaded()) return;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxSize size = GetClientSize();
    try {
        draw(*gc, size.x, size.y);
    } catch (const std::exception& e) {
        // A failure must not leave the paint handler: the canvas keeps working.
        KORVANELL_DEBUG(log, std::string("simulator: painting failed: ") + e.what());
    }
}

void DrawingPanel::draw(wxGraphicsContext& gc, int width, int height) {
    gc.PushState();
    // Translating before scaling keeps the pan in screen pixels. At zoom 2 the scale is 0.2, so a
    // point 100 drawing units from the origin lands 20 pixels from the pan position.
    gc.Translate(model_.pan().x, model_.pan().y);
    gc.Scale(model_.zoom() / PIXEL_DENSITY, model_.zoom() / PIXEL_DENSITY);
    try {
        draw_page(gc);
    } catch (const std::exception& e) {
        // A broken page must not end the program from inside a paint handler.
        KORVANELL_DEBUG(log, std::string("simulator: drawing the page failed: ") + e.what());
    }

    const bool jumps = toggles_->jumps_shown();
    const bool needle_points = toggles_->needle_points_shown();
    // Millimetres to drawing units, so the dots grow with the zoom as the thread does. A negative
    // setting counts as 0.
    const double diameter =
        std::max(simulator_number_setting("simulator_npp_size"), 0.0) * PIXELS_PER_MM * PIXEL_DENSITY;
    const auto crosshair = model_.for_each_sewn_run([&](const StitchRun& run, std::size_t sewn) {
        const wxColour colour(run.color.red, run.color.green, run.color.blue);
        gc.SetPen(wxPen(colour, run.pen_width));
        for (const auto& [start, count] : DrawingModel::line_pieces(run, sewn, jumps)) {
            // Passes count consecutive points straight out of points_, which works because a run's
            // points are stored next to each other.
            gc.StrokeLines(count, &points_[run.first + start]);
        }
        if (needle_points) {
            // The run's circles are gathered in one path and painted with a single call. They
            // cover every sewn point, jump stitches included, whether or not jump lines are shown.
            wxGraphicsPath circles = gc.CreatePath();
            for (std::size_t i = 0; i < sewn; ++i) {
                const wxPoint2DDouble& p = points_[run.first + i];
                circles.AddCircle(p.m_x, p.m_y, diameter / 2);
            }
            gc.SetBrush(wxBrush(colour));
            gc.DrawPath(circles);
        }
    });
    // Back to screen pixels, so crosshair and scale bar keep their size and line width at any
    // zoom.
    gc.PopState();

    if (crosshair && toggles_->crosshair_shown()) {
        const DrawPoint at = model_.to_screen(*crosshair);
        // The length of one arm: the cross spans twice this value in each direction.
        const double r = simulator_number_setting("simulator_crosshair_radius");
        const double thickness = std::max(simulator_number_setting("simulator_crosshair_thickness"), 0.0);
        const wxColour colour =
            parse_colour(simulator_text_setting("simulator_crosshair_colour")).value_or(wxColour(128, 128, 128));
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour).Width(thickness)));
        gc.StrokeLine(at.x - r, at.y, at.x + r, at.y);
        gc.StrokeLine(at.x, at.y - r, at.x, at.y + r);
    }
    draw_scale(gc, width, height);
}

// Stitch points are relative to the plan's minimum, so the page corner lies at minus that minimum:
// for a plan starting at (30, 20) it is drawn at (-300, -200).
void DrawingPanel::draw_page(wxGraphicsContext& gc) {
    const auto& specs = model_.page_specs();
    if (!specs || !model_.show_page()) return;
    const wxColour border = colour_or(specs->border_color, DEFAULT_BORDER_COLOUR);
    const wxColour page = colour_or(model_.background_color().value_or(specs->page_color), DEFAULT_PAGE_COLOUR);
    const double d = PIXEL_DENSITY;
    if (specs->show_page_shadow) {
        gc.SetPen(*wxTRANSPARENT_PEN);
        // The border colour at 65 of 255 opacity. The shadow is drawn first and shifted by 4 user
        // units, so the page covers all but its right and lower edges.
        gc.SetBrush(wxBrush(wxColour(border.Red(), border.Green(), border.Blue(), 65)));
        gc.DrawRoundedRectangle((-specs->x + 4) * d, (-specs->y + 4) * d, specs->width * d, specs->height * d, 10);
    }
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(border).Width(d).Join(wxJOIN_MITER)));
    gc.SetBrush(wxBrush(page));
    gc.DrawRectangle(-specs->x * d, -specs->y * d, specs->width * d, specs->height * d);
}

void DrawingPanel::draw_scale(wxGraphicsContext& gc, int width, int height) {
    const auto bar = scale_bar(model_.zoom(), width);
    if (!bar) return;
    const double b = bar->length;
    const double x0 = 20, y0 = height - 30;
    // One continuous line: down the left tick, along to the middle, up the short tick and back,
    // then along to the right end and up. Going back over the middle tick avoids a second stroke.
    const wxPoint2DDouble line[] = {{x0, y0 - 6},     {x0, y0},     {x0 + b / 2, y0}, {x0 + b / 2, y0 - 3},
                                    {x0 + b / 2, y0}, {x0 + b, y0}, {x0 + b, y0 - 6}};
    gc.SetPen(black_pen_);
    gc.StrokeLines(std::size(line), line);
    std::string label = _("%s mm");
    if (const auto at = label.find("%s"); at != std::string::npos) label.replace(at, 2, bar->label);
    gc.SetFont(wxFont(wxFontInfo(12)), *wxBLACK);
    gc.DrawText(to_wx(label), x0, y0 + 5);
}

void DrawingPanel::on_size(wxSizeEvent& event) {
    // Fits the design to the new size, which discards any zoom and pan the user had set.
    choose_zoom_and_pan();
    Refresh(false);
    event.Skip();
}

void DrawingPanel::on_left_down(wxMouseEvent& event) {
    if (model_.loaded()) {
        // With the capture, moves and the release still arrive when the pointer leaves the canvas.
        // Capturing twice is a toolkit error, hence the check.
        if (!HasCapture()) CaptureMouse();
        model_.begin_pan(event.GetX(), event.GetY());
    }
    // Skipping leaves the toolkit its default handling of the click, such as setting the focus.
    event.Skip();
}

void DrawingPanel::on_motion(wxMouseEvent& event) {
    if (HasCapture() && event.Dragging() && model_.panning()) model_.pan_to(event.GetX(), event.GetY());
    event.Skip();
}

void DrawingPanel::on_left_up(wxMouseEvent& event) {
    release_mouse();
    event.Skip();
}

// The capture is already gone here, so this only ends the pan and must not release the mouse. The
// toolkit expects any window that captures the mouse to handle this event.
void DrawingPanel::on_capture_lost(wxMouseCaptureLostEvent&) { model_.end_pan(); }

void DrawingPanel::release_mouse() {
    if (HasCapture()) ReleaseMouse();
    model_.end_pan();
}

void DrawingPanel::on_wheel(wxMouseEvent& event) {
    // The event is not skipped, so the wheel zooms here and is not passed on for scrolling.
    model_.zoom_at(event.GetWheelRotation(), event.GetX(), event.GetY());
}

}  // namespace korvanell::gui
