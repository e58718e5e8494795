/*
 * Paints the simulator's slider, with its coloured sections, position line, draggable tab and
 * marker icons, and turns mouse input into slider events. The model keeps range, value, sections
 * and markers and converts between pixels and values, while the window passes changes to it and
 * requests repaints. Painting also records where the tab lies, which the next mouse press relies
 * on. A change by mouse sends wxEVT_SLIDER; SetValue only repaints, so setting the position from
 * code raises no event.
 */
#include "lib/gui/simulator/simulator_slider.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/slider.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "lib/debug/debug.h"
#include "lib/gui/window_utils.h"
#include "lib/utils/paths.h"

namespace korvanell::gui {

namespace {
// Empty selects the icons resource folder. It is read when an icon is loaded, so a slider that
// already exists keeps its bitmaps after a change.
std::optional<std::filesystem::path> icon_folder;
}  // namespace

std::filesystem::path simulator_icon_folder() { return icon_folder ? *icon_folder : get_resource_dir("icons"); }

void set_simulator_icon_folder(std::optional<std::filesystem::path> folder) { icon_folder = std::move(folder); }

bool simulator_dark_theme() {
#ifdef __WXMSW__
    return false;
#else
    return is_dark_theme();
#endif
}

// With dark set, the name "stop" leads to "stop_dark.png". A side below 1 is raised to 1, so the
// loader is not asked for an empty picture.
wxBitmap load_simulator_icon(std::string_view name, int side, bool dark) {
    const std::string file = std::string(name) + (dark ? "_dark.png" : ".png");
    try {
        return load_icon_file(simulator_icon_folder() / file, nullptr, std::max(side, 1), std::max(side, 1), false);
    } catch (const std::exception& e) {
        // A missing icon leaves its place empty; the simulator works without it.
        KORVANELL_DEBUG(log, std::string("simulator: ") + e.what());
        return wxBitmap();
    }
}

SimulatorSlider::SimulatorSlider(wxWindow* parent, int minimum, int maximum)
    : wxPanel(parent, wxID_ANY), model_(minimum, maximum), dark_(simulator_dark_theme()) {
    // wxAutoBufferedPaintDC requires this background style; on_paint then has to clear the whole
    // area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Six text lines high, with icons one line high: a text height of 16 gives 96 pixels and icons
    // of 16.
    const int h = 6 * GetTextExtent("M").y;
    SetMinSize(wxSize(h, h));
    icon_side_ = h / 6;
    // Icons and marker lists share their index, which draw() relies on to pair them.
    for (std::size_t i = 0; i < icons_.size(); ++i) {
        icons_[i] = load_simulator_icon(model_.marker_lists()[i].icon_name, icon_side_, dark_);
    }
    marker_pen_ = dark_ ? wxPen(wxColour(155, 155, 155)) : *wxBLACK_PEN;

    Bind(wxEVT_PAINT, &SimulatorSlider::on_paint, this);
    Bind(wxEVT_LEFT_DOWN, &SimulatorSlider::on_left_down, this);
    Bind(wxEVT_MOTION, &SimulatorSlider::on_motion, this);
    Bind(wxEVT_LEFT_UP, &SimulatorSlider::on_left_up, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &SimulatorSlider::on_capture_lost, this);
}

void SimulatorSlider::SetMin(int v) {
    model_.set_min(v);
    Refresh(false);
}

void SimulatorSlider::SetMax(int v) {
    model_.set_max(v);
    Refresh(false);
}

void SimulatorSlider::SetValue(int v) {
    model_.set_value(v);
    Refresh(false);
}

// Requests no repaint, unlike add_marker, so a new section appears with the next one.
void SimulatorSlider::add_color_section(const wxColour& colour, int start, int end) {
    model_.add_color_section({colour.Red(), colour.Green(), colour.Blue()}, start, end);
}

void SimulatorSlider::add_marker(std::string_view kind, int stitch) {
    model_.add_marker(kind, stitch);
    Refresh(false);
}

void SimulatorSlider::enable_marker_list(std::string_view kind, bool enabled) {
    model_.enable_marker_list(kind, enabled);
    Refresh(false);
}

void SimulatorSlider::toggle_marker_list(std::string_view kind) {
    model_.toggle_marker_list(kind);
    Refresh(false);
}

void SimulatorSlider::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
#ifdef __WXMSW__
    dc.SetBackground(wxBrush(GetBackgroundColour()));
#else
    // Areas that nothing is drawn on take the top-level window's colour; the panel's own serves
    // only when there is no such window.
    const wxWindow* top = wxGetTopLevelParent(this);
    dc.SetBackground(wxBrush(top ? top->GetBackgroundColour() : GetBackgroundColour()));
#endif
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxSize size = GetClientSize();
    draw(*gc, size.x, size.y);
}

// Vertical measures are fractions of the height and horizontal positions come from the model, so
// the picture follows the size it is given. Later steps cover earlier ones: sections, then
// position line and tab, then markers.
void SimulatorSlider::draw(wxGraphicsContext& gc, int width, int height) {
    const double h = height;
    const double bar_top = COLOR_BAR_START * h, bar_height = COLOR_BAR_THICKNESS * h;

    const int value = model_.value_for_painting();
    gc.SetPen(*wxTRANSPARENT_PEN);
    for (const ColorSection& section : model_.color_sections()) {
        const double start = model_.value_to_x(section.start, width);
        const double end = model_.value_to_x(section.end, width);
        gc.SetBrush(wxBrush(wxColour(section.color.red, section.color.green, section.color.blue)));
        gc.DrawRectangle(start, bar_top, end - start, bar_height);
    }

    const double x = model_.value_to_x(value, width);
    // The outline is the opposite of the fill, which keeps the line visible on a section of the
    // same colour.
    const wxColour outline = dark_ ? *wxBLACK : *wxWHITE;
    const wxColour fill = dark_ ? *wxWHITE : *wxBLACK;
    gc.SetPen(wxPen(outline, 1));
    gc.SetBrush(wxBrush(fill));
    gc.DrawRectangle(x - VALUE_LINE_WIDTH / 2.0, 0, VALUE_LINE_WIDTH, bar_top + bar_height);
    const PixelRect tab = model_.tab_rect(width, height);
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.DrawRectangle(tab.x, tab.y, tab.width, tab.height);
    // The tab's place depends on the painted size and value, while hits_tab is given only the
    // mouse position, so the rectangle is stored here.
    model_.remember_tab(tab);

    gc.SetPen(marker_pen_);
    for (std::size_t i = 0; i < icons_.size(); ++i) {
        const MarkerList& list = model_.marker_lists()[i];
        if (!list.enabled) continue;
        const double icon_top = (MARKER_ICON_START + list.offset) * h;
        for (const int stitch : list.stitches) {
            const double at = model_.value_to_x(stitch, width);
            gc.StrokeLine(at, bar_top, at, icon_top);
            // Without its bitmap a marker still shows as its line.
            if (icons_[i].IsOk()) gc.DrawBitmap(icons_[i], at - icon_side_ / 2.0, icon_top, icon_side_, icon_side_);
        }
    }
}

// Shared by press, drag and release. The model takes the value before the event goes out, and
// ProcessWindowEvent runs the handlers before it returns, so they already find the slider updated.
void SimulatorSlider::set_value_from_position(int x) {
    const int value = model_.x_to_value(x, GetClientSize().x);
    model_.set_value(value);
    Refresh(false);
    wxCommandEvent event(wxEVT_SLIDER, GetId());
    event.SetEventObject(this);
    event.SetInt(value);
    ProcessWindowEvent(event);
}

void SimulatorSlider::on_left_down(wxMouseEvent& event) {
    const wxSize size = GetClientSize();
    // Only a press on the tab captures the mouse and so begins a drag, which then goes on outside
    // the window. A press elsewhere on the colour bar jumps there once.
    if (model_.hits_tab(event.GetX(), event.GetY())) {
        if (!HasCapture()) CaptureMouse();
        set_value_from_position(event.GetX());
    } else if (SliderModel::hits_color_bar(event.GetY(), size.y)) {
        set_value_from_position(event.GetX());
    }
    event.Skip();
}

void SimulatorSlider::on_motion(wxMouseEvent& event) {
    // Holding the capture is the only mark of a running drag; there is no separate flag to keep in
    // step.
    if (HasCapture() && event.LeftIsDown() && event.Dragging()) set_value_from_position(event.GetX());
    event.Skip();
}

void SimulatorSlider::on_left_up(wxMouseEvent& event) {
    if (HasCapture()) {
        // Released before the final value is sent, so the event's handlers run without the mouse
        // captured.
        ReleaseMouse();
        set_value_from_position(event.GetX());
    }
    event.Skip();
}

// wxWidgets expects a window that captures the mouse to handle this event. Nothing needs
// resetting, since the drag code asks HasCapture() each time.
void SimulatorSlider::on_capture_lost(wxMouseCaptureLostEvent&) {}

}  // namespace korvanell::gui
