#pragma once

// One whole simulator as a panel: the canvas above the control strip, the view column at the
// right, tied together, with the simulator's keyboard shortcuts. Live previews embed it; the
// simulator window holds it; a split window lends it to a detached window and takes it back
// without rebuilding it, so plan, position and speed survive the move.

#include <wx/accel.h>
#include <wx/panel.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/gui/simulator/drawing_model.h"

namespace korvanell {
class StitchPlan;
}

namespace korvanell::gui {

class ControlPanel;
class DrawingPanel;
class ViewPanel;

class SimulatorPanel : public wxPanel {
public:
    SimulatorPanel(wxWindow* parent, std::shared_ptr<const StitchPlan> stitch_plan = nullptr,
                   const wxColour& background_color = *wxWHITE, double target_duration = 5,
                   int stitches_per_second = 16, std::function<void()> detach_callback = {});

    void go();
    void stop();
    void set_page_specs(PageSpecs specs);
    void load(const StitchPlan& plan);
    void clear();

    ControlPanel* cp = nullptr;
    ViewPanel* vp = nullptr;
    DrawingPanel* dp = nullptr;
    std::vector<wxAcceleratorEntry> accel_entries;
    wxAcceleratorTable accel_table;
};

}  // namespace korvanell::gui
