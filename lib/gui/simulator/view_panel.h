#pragma once

// The column at the right of a simulator: switches for what the canvas and the slider show,
// the design information window, the background colour, the crosshair, the page (in a
// simulator window of its own), the preference window and, in a split window, the button
// that detaches the simulator. Every switch is stored in the global settings at once, so
// the next simulator starts as the user left this one.

#include <wx/dialog.h>
#include <wx/scrolwin.h>

#include <functional>

#include "lib/gui/simulator/simulator_parts.h"

class wxAnyButton;
class wxBitmapToggleButton;
class wxButton;
class wxCheckBox;
class wxColourPickerCtrl;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxStaticText;
class wxToggleButton;

namespace korvanell::gui {

class ControlPanel;
class DrawingPanel;
class ViewPanel;

// Size, stitch count and commands of the design the canvas holds.
class DesignInfoDialog : public wxDialog {
public:
    explicit DesignInfoDialog(ViewPanel* view_panel);
    // The canvas's figures; nothing while it holds no plan.
    void update();
    // The value shown in row `row` (0: dimensions ... 5: stops).
    wxString value(int row) const;

private:
    ViewPanel* view_panel_;
    wxStaticText* values_[6] = {};
};

// Line width, needle-point size and crosshair, each stored and shown at once.
class SimulatorPreferenceDialog : public wxDialog {
public:
    explicit SimulatorPreferenceDialog(ViewPanel* view_panel);

    wxCheckBox* adaptive_speed() const { return adaptive_speed_; }
    wxSpinCtrlDouble* line_width() const { return line_width_; }
    wxSpinCtrlDouble* npp_size() const { return npp_size_; }
    wxSpinCtrl* crosshair_radius() const { return crosshair_radius_; }
    wxSpinCtrl* crosshair_thickness() const { return crosshair_thickness_; }
    wxColourPickerCtrl* crosshair_colour() const { return crosshair_colour_; }

    void apply();
    void cancel();

private:
    void store_sizes();
    void repaint();

    ViewPanel* view_panel_;
    wxCheckBox* adaptive_speed_ = nullptr;
    wxSpinCtrlDouble* line_width_ = nullptr;
    wxSpinCtrlDouble* npp_size_ = nullptr;
    wxSpinCtrl* crosshair_radius_ = nullptr;
    wxSpinCtrl* crosshair_thickness_ = nullptr;
    wxColourPickerCtrl* crosshair_colour_ = nullptr;
};

class ViewPanel : public wxScrolledWindow, public ViewToggles {
public:
    // `parent` is the simulator panel whose control panel the marker switches drive. With a
    // detach callback the column offers the detach button and no page switch.
    ViewPanel(wxWindow* parent, ControlPanel* control_panel, std::function<void()> detach_callback = {});
    ~ViewPanel() override;

    void set_drawing_panel(DrawingPanel* drawing_panel);
    void set_background_color(const wxColour& colour);
    void on_toggle_npp_shortcut();

    // ViewToggles
    bool crosshair_shown() const override;
    bool jumps_shown() const override;
    bool needle_points_shown() const override;
    void design_loaded() override;

    DrawingPanel* drawing_panel() const { return drawing_panel_; }
    ControlPanel* control_panel() const { return control_panel_; }

    wxToggleButton* btnNpp = nullptr;
    wxToggleButton* btnJump = nullptr;
    wxToggleButton* btnTrim = nullptr;
    wxToggleButton* btnStop = nullptr;
    wxToggleButton* btnColorChange = nullptr;
    wxToggleButton* btnInfo = nullptr;
    wxColourPickerCtrl* btnBackgroundColor = nullptr;
    wxToggleButton* btnCursor = nullptr;
    wxToggleButton* btnPage = nullptr;
    wxToggleButton* btnSettings = nullptr;
    wxButton* btnDetachSimulator = nullptr;

    DesignInfoDialog* info_panel = nullptr;
    SimulatorPreferenceDialog* settings_panel = nullptr;

    // The windows report their closing here: forgotten, and their switch released.
    void info_closed();
    void settings_closed();

private:
    wxToggleButton* make_toggle(wxWindow* box, const char* icon, const char* fallback, const std::string& tooltip,
                                const char* setting);
    void on_marker(const char* kind, bool shown);
    void on_info(bool pressed);
    void on_settings(bool pressed);
    void repaint_drawing();

    ControlPanel* control_panel_;
    DrawingPanel* drawing_panel_ = nullptr;
    std::function<void()> detach_callback_;
};

}  // namespace korvanell::gui
