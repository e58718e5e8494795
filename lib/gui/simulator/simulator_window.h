#pragma once

// A top-level frame around a simulator panel: standalone for the simulator command (its own
// panel, maximised), or the detached window of a split window, which lends it its panel and
// takes it back when this frame closes.

#include <wx/frame.h>
#include <wx/timer.h>

#include "lib/gui/simulator/drawing_model.h"

class wxBoxSizer;
class wxStatusBar;

namespace korvanell {
class StitchPlan;
}

namespace korvanell::gui {

class SimulatorPanel;

// What a window that lends its simulator panel must offer: taking the panel back (and
// destroying the detached frame).
class SimulatorHolder {
public:
    virtual ~SimulatorHolder() = default;
    virtual void attach_simulator() = 0;
};

class SimulatorWindow : public wxFrame {
public:
    // Detached mode when both `panel` and `parent` are given; standalone otherwise.
    explicit SimulatorWindow(SimulatorPanel* panel = nullptr, SimulatorHolder* parent = nullptr,
                             const wxColour& background_color = *wxWHITE, const wxSize& size = wxDefaultSize);

    // Takes the panel out of this frame's sizer without destroying it.
    void detach_simulator_panel();
    void load(const StitchPlan& plan);
    void go();
    void set_page_specs(PageSpecs specs);

    wxStatusBar* statusbar = nullptr;
    SimulatorPanel* panel = nullptr;
    bool is_child = false;
    SimulatorHolder* parent = nullptr;
    wxBoxSizer* sizer = nullptr;

private:
    wxTimer centre_timer_;
};

}  // namespace korvanell::gui
