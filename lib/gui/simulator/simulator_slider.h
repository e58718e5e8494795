#pragma once

// The simulator's stitch slider: a bar of colour sections, one per thread block, a tab on the
// current stitch, and optional markers with small icons under the bar at command stitches.
// Dragging the tab or clicking on the bar sends a wxEVT_SLIDER command event carrying the
// new value (GetInt()). The range, sections, markers and geometry are the SliderModel.

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/pen.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/gui/simulator/slider_model.h"

class wxGraphicsContext;

namespace korvanell::gui {

// The folder the simulator's icons come from: the resource folder "icons" unless another was
// set (an empty folder shows the windows without icons). GUI thread only.
std::filesystem::path simulator_icon_folder();
void set_simulator_icon_folder(std::optional<std::filesystem::path> folder);

// Dark appearance as the simulator takes it: never on Windows.
bool simulator_dark_theme();
// The simulator icon `name` from the resource folder "icons" ("_dark" variant in the dark
// appearance) at side x side pixels; an empty bitmap when the file is missing or unreadable.
wxBitmap load_simulator_icon(std::string_view name, int side, bool dark);

class SimulatorSlider : public wxPanel {
public:
    SimulatorSlider(wxWindow* parent, int minimum = 1, int maximum = 2);

    void SetMin(int v);
    void SetMax(int v);
    void SetValue(int v);
    int GetValue() const { return model_.value(); }
    int GetMin() const { return model_.minimum(); }
    int GetMax() const { return model_.maximum(); }

    // Empties sections and markers and resets the range; no repaint of its own.
    void clear() { model_.clear(); }
    void add_color_section(const wxColour& colour, int start, int end);
    void add_marker(std::string_view kind, int stitch);
    void enable_marker_list(std::string_view kind, bool enabled = true);
    void disable_marker_list(std::string_view kind) { enable_marker_list(kind, false); }
    void toggle_marker_list(std::string_view kind);

    SliderModel& model() { return model_; }
    const SliderModel& model() const { return model_; }

    void draw(wxGraphicsContext& gc, int width, int height);

private:
    void on_paint(wxPaintEvent& event);
    void on_left_down(wxMouseEvent& event);
    void on_motion(wxMouseEvent& event);
    void on_left_up(wxMouseEvent& event);
    void on_capture_lost(wxMouseCaptureLostEvent& event);
    // Stores the value under x, repaints and tells the listeners.
    void set_value_from_position(int x);

    SliderModel model_;
    bool dark_;
    int icon_side_;
    std::array<wxBitmap, 4> icons_;  // in the order of the marker lists
    wxPen marker_pen_;
};

}  // namespace korvanell::gui
