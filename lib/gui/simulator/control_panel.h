#pragma once

// The strip under the simulator's canvas: the stitch slider with the stitch box and the
// total, the transport buttons and the speed buttons with the speed readout. It chooses the
// speed when a plan is loaded, relays the user's actions to the canvas and follows the
// stitch the canvas reports. The counting, sections, speed and steps are the ControlModel.

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/gui/simulator/control_model.h"
#include "lib/gui/simulator/simulator_parts.h"

class wxAnyButton;
class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

namespace korvanell {
class StitchPlan;
}

namespace korvanell::gui {

class DrawingPanel;
class SimulatorSlider;

class ControlPanel : public wxPanel, public CanvasListener {
public:
    // `parent` is the window that holds the simulator and its keyboard shortcuts. A plan
    // given here is loaded 50 ms later. `target_duration`: seconds a whole design takes with
    // adaptive speed (absent: `stitches_per_second`).
    ControlPanel(wxWindow* parent, std::shared_ptr<const StitchPlan> stitch_plan = nullptr,
                 int stitches_per_second = 16, std::optional<double> target_duration = std::nullopt,
                 std::function<void()> detach_callback = {});
    ~ControlPanel() override;

    void set_drawing_panel(DrawingPanel* drawing_panel);
    void load(const StitchPlan& plan);
    void clear();
    void choose_speed();
    void set_speed(double speed);

    // CanvasListener
    void on_current_stitch(int stitch, int command) override;
    void on_start() override;
    void on_stop() override;

    // The icon at button size, in the appearance's variant; an empty bitmap when missing.
    wxBitmap load_icon(std::string_view name) const;
    static bool is_dark_theme();

    // The actions of the buttons, also bound to keys by the simulator.
    void animation_forward();
    void animation_reverse();
    void animation_speed_up();
    void animation_slow_down();
    void animation_one_stitch_forward();
    void animation_one_stitch_backward();
    void animation_one_command_forward();
    void animation_one_command_backward();
    void animation_restart();
    void play_or_pause();
    void animation_play();
    void animation_pause();

    SimulatorSlider* slider() const { return slider_; }
    wxTextCtrl* stitch_box() const { return stitch_box_; }
    wxStaticText* total() const { return total_; }
    wxStaticText* speed_readout() const { return readout_; }
    wxToggleButton* play_button() const { return play_; }
    const ControlModel& model() const { return model_; }
    const std::function<void()>& detach_callback() const { return detach_callback_; }

private:
    wxAnyButton* make_button(wxWindow* parent, const char* icon, const char* fallback, const std::string& tooltip,
                             bool toggle);
    // The count's box range, slider maximum, total and speed.
    void show_num_stitches();
    void update_readout();
    void on_slider(wxCommandEvent& event);
    // The stitch box: editing switches the simulator's shortcuts off so that digits reach
    // it; ending the edit switches them on and goes to the number typed.
    void begin_stitch_box_edit();
    void end_stitch_box_edit();
    void switch_shortcuts(bool on);

    ControlModel model_;
    DrawingPanel* drawing_panel_ = nullptr;
    std::function<void()> detach_callback_;
    SimulatorSlider* slider_ = nullptr;
    wxTextCtrl* stitch_box_ = nullptr;
    wxStaticText* total_ = nullptr;
    wxStaticText* readout_ = nullptr;
    wxToggleButton* play_ = nullptr;
    bool editing_ = false;
    std::optional<wxAcceleratorTable> saved_shortcuts_;
    wxTimer load_timer_;
    std::shared_ptr<const StitchPlan> pending_plan_;
};

}  // namespace korvanell::gui
