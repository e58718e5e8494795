#include "lib/gui/simulator/simulator_window.h"

#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <utility>

#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

SimulatorWindow::SimulatorWindow(SimulatorPanel* lent_panel, SimulatorHolder* holder, const wxColour& background_color,
                                 const wxSize& size)
    // No parent window: the frame stands on its own (floating over a parent would need one).
    : wxFrame(nullptr, wxID_ANY, to_wx(_("Embroidery Simulation")), wxDefaultPosition, size, wxDEFAULT_FRAME_STYLE) {
    statusbar = CreateStatusBar(3);
    const int widths[3] = {0, -1, -1};
    statusbar->SetStatusWidths(3, widths);
    sizer = new wxBoxSizer(wxVERTICAL);

    if (lent_panel && holder) {
        is_child = true;
        parent = holder;
        panel = lent_panel;
        panel->Reparent(this);
        sizer->Add(panel, 1, wxEXPAND);
        panel->Show();
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { parent->attach_simulator(); });
    } else {
        panel = new SimulatorPanel(this, nullptr, background_color);
        sizer->Add(panel, 1, wxEXPAND);
    }
    SetSizer(sizer);
    SetMinSize(sizer->GetMinSize());
    Layout();
    if (!is_child) {
        Maximize();
        // Centred once the window system has placed it, so that its restored size sits in
        // the middle of the display.
        centre_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Centre(); });
        centre_timer_.StartOnce(100);
    }
}

void SimulatorWindow::detach_simulator_panel() {
    if (panel) sizer->Detach(panel);
}

void SimulatorWindow::load(const StitchPlan& plan) { panel->load(plan); }
void SimulatorWindow::go() { panel->go(); }
void SimulatorWindow::set_page_specs(PageSpecs specs) { panel->set_page_specs(std::move(specs)); }

}  // namespace korvanell::gui
