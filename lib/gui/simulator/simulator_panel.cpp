/*
 * Assembles one simulator from the control strip, the view column and the canvas, lays them out
 * and installs the keyboard shortcuts. Nearly all shortcuts act on the strip, while go, stop and
 * the page settings pass straight to the canvas. A plan or a clear goes to canvas and strip alike,
 * so callers should use this panel's methods to keep the two on the same plan.
 */
#include "lib/gui/simulator/simulator_panel.h"

#include <wx/sizer.h>

#include <utility>

#include "lib/gui/simulator/control_panel.h"
#include "lib/gui/simulator/drawing_panel.h"
#include "lib/gui/simulator/view_panel.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell::gui {

SimulatorPanel::SimulatorPanel(wxWindow* parent, std::shared_ptr<const StitchPlan> stitch_plan,
                               const wxColour& background_color, double target_duration, int stitches_per_second,
                               std::function<void()> detach_callback)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN) {
    // The view column reads the control strip, and the canvas reads both: this order.
    cp = new ControlPanel(this, stitch_plan, stitches_per_second, target_duration, detach_callback);
    vp = new ViewPanel(this, cp, detach_callback);
    dp = new DrawingPanel(this, cp, vp, stitch_plan);
    // The strip and the view column were built before the canvas existed, so they learn of it only
    // here.
    cp->set_drawing_panel(dp);
    vp->set_drawing_panel(dp);
    vp->set_background_color(background_color);
    dp->set_background_color(background_color);

    // Proportion 1 gives the canvas all spare room in both directions; the strip keeps its height
    // and the view column its width.
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(dp, 1, wxEXPAND | wxALL, 2);
    left->Add(cp, 0, wxEXPAND | wxALL, 2);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 1, wxEXPAND | wxALL, 2);
    row->Add(vp, 0, wxEXPAND | wxALL, 2);
    SetSizerAndFit(row);

    // Ties one action to a new command id and adds an accelerator entry with that id for each key,
    // so the two right arrows make two entries but share one handler. The entries only collect
    // here and work once the table is built from them, so further shortcuts must be bound before
    // that point.
    const auto bind = [this](std::vector<std::pair<int, int>> keys, std::function<void()> action) {
        const int id = wxWindow::NewControlId();
        for (const auto& [flags, code] : keys) accel_entries.emplace_back(flags, code, id);
        Bind(
            wxEVT_MENU, [action = std::move(action)](wxCommandEvent&) { action(); }, id);
    };
    bind({{wxACCEL_NORMAL, WXK_RIGHT}, {wxACCEL_NORMAL, WXK_NUMPAD_RIGHT}}, [this] { cp->animation_forward(); });
    bind({{wxACCEL_NORMAL, WXK_LEFT}, {wxACCEL_NORMAL, WXK_NUMPAD_LEFT}}, [this] { cp->animation_reverse(); });
    bind({{wxACCEL_NORMAL, WXK_UP}, {wxACCEL_NORMAL, WXK_NUMPAD_UP}}, [this] { cp->animation_speed_up(); });
    bind({{wxACCEL_NORMAL, WXK_DOWN}, {wxACCEL_NORMAL, WXK_NUMPAD_DOWN}}, [this] { cp->animation_slow_down(); });
    // Plus can arrive as its own character, as the equals key with or without Shift, or from the
    // keypad, hence five entries for one step.
    bind({{wxACCEL_NORMAL, '+'},
          {wxACCEL_NORMAL, '='},
          {wxACCEL_SHIFT, '='},
          {wxACCEL_NORMAL, WXK_ADD},
          {wxACCEL_NORMAL, WXK_NUMPAD_ADD}},
         [this] { cp->animation_one_stitch_forward(); });
    bind({{wxACCEL_NORMAL, '-'},
          {wxACCEL_NORMAL, '_'},
          {wxACCEL_NORMAL, WXK_SUBTRACT},
          {wxACCEL_NORMAL, WXK_NUMPAD_SUBTRACT}},
         [this] { cp->animation_one_stitch_backward(); });
    bind({{wxACCEL_NORMAL, 'R'}}, [this] { cp->animation_restart(); });
    bind({{wxACCEL_NORMAL, 'P'}, {wxACCEL_NORMAL, WXK_SPACE}}, [this] { cp->play_or_pause(); });
    bind({{wxACCEL_NORMAL, WXK_PAGEDOWN}}, [this] { cp->animation_one_command_backward(); });
    bind({{wxACCEL_NORMAL, WXK_PAGEUP}}, [this] { cp->animation_one_command_forward(); });
    bind({{wxACCEL_NORMAL, 'O'}}, [this] { vp->on_toggle_npp_shortcut(); });
    accel_table = wxAcceleratorTable(static_cast<int>(accel_entries.size()), accel_entries.data());
    SetAcceleratorTable(accel_table);
}

void SimulatorPanel::go() { dp->go(); }
void SimulatorPanel::stop() { dp->stop(); }
void SimulatorPanel::set_page_specs(PageSpecs specs) { dp->set_page_specs(std::move(specs)); }

void SimulatorPanel::load(const StitchPlan& plan) {
    dp->load(plan);
    cp->load(plan);
}

void SimulatorPanel::clear() {
    dp->clear();
    cp->clear();
}

}  // namespace korvanell::gui
