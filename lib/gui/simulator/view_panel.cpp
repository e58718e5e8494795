/*
 * Builds the simulator's side column and the two floating windows it can open. A pressed switch
 * travels one way: its handler writes the global setting and tells the slider or the drawing
 * panel, and the canvas then repaints. The drawing panel arrives later through
 * set_drawing_panel(), so code here checks it for null before each use, and the dialogs ask
 * ViewPanel for it afresh instead of keeping a copy. Each dialog reports its closing to ViewPanel
 * before destroying itself, which clears the pointer and lets the switch open a new one.
 */
#include "lib/gui/simulator/view_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <cstdio>
#include <string>

#include "lib/gui/simulator/control_panel.h"
#include "lib/gui/simulator/drawing_panel.h"
#include "lib/gui/simulator/simulator_settings.h"
#include "lib/gui/simulator/simulator_slider.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/utils/settings.h"
#include "toolkit/number_text.h"

namespace korvanell::gui {

namespace {

// Formats the colour the way the crosshair setting stores it, dropping alpha. The buffer fits
// exactly: one '#', six hex digits and the terminating zero make 8. Red 255, green 128, blue 0
// gives "#ff8000"; the %02x keeps the leading zeros.
std::string html_colour(const wxColour& colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.Red(), colour.Green(), colour.Blue());
    return text;
}

}  // namespace

// --- the column ---------------------------------------------------------------------------

ViewPanel::ViewPanel(wxWindow* parent, ControlPanel* control_panel, std::function<void()> detach_callback)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL),
      control_panel_(control_panel),
      detach_callback_(std::move(detach_callback)) {
    // A horizontal rate of 0 rules out sideways scrolling; vertically the column moves in steps of
    // 10 pixels.
    SetScrollRate(0, 10);

    auto* show = new wxStaticBoxSizer(wxVERTICAL, this, to_wx(_("Show")));
    auto* info = new wxStaticBoxSizer(wxVERTICAL, this, to_wx(_("Info")));
    auto* settings = new wxStaticBoxSizer(wxVERTICAL, this, to_wx(_("Settings")));
    const auto add = [](wxStaticBoxSizer* box, wxWindow* button) {
        box->Add(button, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 2);
    };

    // The controls are children of the static box, not of the panel, as wxWidgets advises for
    // windows inside a wxStaticBoxSizer.
    wxWindow* show_box = show->GetStaticBox();
    btnNpp = make_toggle(show_box, "npp", "\u2022", _("Display needle penetration point (O)"), "npp_button_status");
    btnJump = make_toggle(show_box, "jump", "J", _("Show jump stitches"), "jump_button_status");
    btnTrim = make_toggle(show_box, "trim", "T", _("Show trims"), "trim_button_status");
    btnStop = make_toggle(show_box, "stop", "S", _("Show stops"), "stop_button_status");
    btnColorChange = make_toggle(show_box, "color_change", "C", _("Show color changes"), "color_change_button_status");
    show->AddSpacer(2);
    for (wxWindow* b : {btnNpp, btnJump, btnTrim, btnStop, btnColorChange}) add(show, b);
    show->AddSpacer(2);

    // The needle point switch has no marker list on the slider, so it bypasses on_marker() and
    // only stores its state and repaints.
    btnNpp->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) {
        global_settings().set("npp_button_status", e.IsChecked());
        repaint_drawing();
    });
    btnJump->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { on_marker("jump", e.IsChecked()); });
    btnTrim->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { on_marker("trim", e.IsChecked()); });
    btnStop->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { on_marker("stop", e.IsChecked()); });
    btnColorChange->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { on_marker("color_change", e.IsChecked()); });

    // The slider starts with the markers the user left switched on.
    if (control_panel_ && control_panel_->slider()) {
        for (const char* kind : {"jump", "trim", "stop", "color_change"}) {
            // The key is put together as on_marker() does it, "trim" becoming
            // "trim_button_status", and must match the key given to make_toggle() above. Otherwise
            // the button and the slider could start in different states.
            if (simulator_flag_setting(std::string(kind) + "_button_status")) {
                control_panel_->slider()->enable_marker_list(kind);
            }
        }
    }

    // A null setting means the switch starts released in each new column: whether the window is
    // open is not remembered.
    btnInfo = make_toggle(info->GetStaticBox(), "info", "i", _("Open info dialog"), nullptr);
    btnInfo->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { on_info(e.IsChecked()); });
    info->AddSpacer(2);
    add(info, btnInfo);
    info->AddSpacer(2);

    wxWindow* settings_box = settings->GetStaticBox();
    btnBackgroundColor = new wxColourPickerCtrl(settings_box, wxID_ANY, *wxWHITE, wxDefaultPosition, wxSize(40, -1));
    btnBackgroundColor->SetName("background_color");
    btnBackgroundColor->SetToolTip(to_wx(_("Change background color")));
    btnBackgroundColor->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        if (drawing_panel_) drawing_panel_->set_background_color(e.GetColour());
        repaint_drawing();
    });
    btnCursor = make_toggle(settings_box, "cursor", "+", _("Show crosshair"), "display_crosshair");
    btnCursor->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) {
        global_settings().set("display_crosshair", e.IsChecked());
        repaint_drawing();
    });
    settings->AddSpacer(2);
    add(settings, btnBackgroundColor);
    add(settings, btnCursor);
    // The page switch and the detach button exclude each other, depending on whether a callback
    // was given. One of btnPage and btnDetachSimulator therefore stays null, and code using either
    // has to check first.
    if (!detach_callback_) {
        btnPage = make_toggle(settings_box, "page", "P", _("Show page"), "toggle_page_button_status");
        btnPage->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) {
            global_settings().set("toggle_page_button_status", e.IsChecked());
            if (drawing_panel_) drawing_panel_->set_show_page(e.IsChecked());
            repaint_drawing();
        });
        add(settings, btnPage);
    }
    btnSettings = make_toggle(settings_box, "settings", "\u2699", _("Open settings dialog"), nullptr);
    btnSettings->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { on_settings(e.IsChecked()); });
    add(settings, btnSettings);
    if (detach_callback_) {
        // The same icon-or-text choice as in make_toggle(), repeated because this is a plain
        // button that holds no state. Without a control panel or a usable icon, the arrow
        // character is the label.
        const wxBitmap bitmap = control_panel_ ? control_panel_->load_icon("detach_window") : wxBitmap();
        btnDetachSimulator =
            new wxButton(settings_box, wxID_ANY, bitmap.IsOk() ? wxString() : wxString("\u2197"), wxDefaultPosition,
                         wxDefaultSize, bitmap.IsOk() ? wxBU_EXACTFIT | wxBU_NOTEXT : wxBU_EXACTFIT);
        if (bitmap.IsOk()) btnDetachSimulator->SetBitmap(bitmap);
        btnDetachSimulator->SetName("detach_window");
        btnDetachSimulator->SetToolTip(to_wx(_("Detach/attach simulator window")));
        btnDetachSimulator->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (detach_callback_) detach_callback_();
        });
        add(settings, btnDetachSimulator);
    }
    settings->AddSpacer(2);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(show, 0, wxEXPAND);
    column->AddSpacer(10);
    column->Add(info, 0, wxEXPAND);
    column->AddSpacer(10);
    column->Add(settings, 0, wxEXPAND);
    SetSizer(column);
    // As wide as the column needs, never wider; scrolling only takes care of the height.
    FitInside();
    // The scroll bar's width is reserved from the start, so that the bar does not take room from
    // the buttons when it appears. A column needing 60 pixels with a bar of 17 gets a minimum of
    // 77. The height of -1 sets no minimum, which lets the panel become shorter than its content
    // and scroll.
    SetMinSize(wxSize(column->GetMinSize().x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), -1));
}

// Destroy() sends no close event, unlike Close(), so info_closed() and settings_closed() are not
// called back on a panel that is already being torn down.
ViewPanel::~ViewPanel() {
    // The windows float over the simulator and go with it.
    if (info_panel) info_panel->Destroy();
    if (settings_panel) settings_panel->Destroy();
}

// Makes a switch that shows its icon, or the fallback text when the control panel is missing or
// has no usable bitmap. The icon name also becomes the window name. With a setting key the switch
// starts in the stored state; SetValue() sends no event, so callers must bring anything else that
// depends on the state, such as the slider's markers, in line themselves.
wxToggleButton* ViewPanel::make_toggle(wxWindow* box, const char* icon, const char* fallback,
                                       const std::string& tooltip, const char* setting) {
    const wxBitmap bitmap = control_panel_ ? control_panel_->load_icon(icon) : wxBitmap();
    const long style = bitmap.IsOk() ? wxBU_EXACTFIT | wxBU_NOTEXT : wxBU_EXACTFIT;
    auto* button = new wxToggleButton(box, wxID_ANY, bitmap.IsOk() ? wxString() : to_wx(fallback), wxDefaultPosition,
                                      wxDefaultSize, style);
    if (bitmap.IsOk()) button->SetBitmap(bitmap);
    button->SetName(icon);
    button->SetToolTip(to_wx(tooltip));
    if (setting) button->SetValue(simulator_flag_setting(setting));
    return button;
}

void ViewPanel::set_drawing_panel(DrawingPanel* drawing_panel) { drawing_panel_ = drawing_panel; }

// Brings the picker in line with a colour chosen elsewhere. Setting it from code raises no change
// event, so the colour is not sent back to the canvas.
void ViewPanel::set_background_color(const wxColour& colour) { btnBackgroundColor->SetColour(colour); }

// Does from the keyboard what a click would do. SetValue() changes the button silently, so the
// toggle event is built by hand and processed at once, which runs the handler that stores and
// repaints. SetInt() carries the new state because IsChecked() reads that number; without it the
// handler would take each toggle for a release.
void ViewPanel::on_toggle_npp_shortcut() {
    btnNpp->SetValue(!btnNpp->GetValue());
    wxCommandEvent event(wxEVT_TOGGLEBUTTON, btnNpp->GetId());
    event.SetEventObject(btnNpp);
    event.SetInt(btnNpp->GetValue() ? 1 : 0);
    btnNpp->GetEventHandler()->ProcessEvent(event);
}

// The buttons themselves are the source of these answers, not the stored settings. A button that
// has not been created yet counts as switched off, so the queries can be made while the column is
// still being built.
bool ViewPanel::crosshair_shown() const { return btnCursor && btnCursor->GetValue(); }
bool ViewPanel::jumps_shown() const { return btnJump && btnJump->GetValue(); }
bool ViewPanel::needle_points_shown() const { return btnNpp && btnNpp->GetValue(); }

// Refreshes the figures of an open information window; a closed one needs nothing, since its
// constructor reads the design when it is opened.
void ViewPanel::design_loaded() {
    if (info_panel) info_panel->update();
}

// Shared by the four marker switches. The kind doubles as the slider's list name and as the start
// of the setting key, so "stop" is stored under "stop_button_status". Jumps are the one kind that
// also repaints the canvas. Without a control panel or slider the choice is still stored.
void ViewPanel::on_marker(const char* kind, bool shown) {
    if (control_panel_ && control_panel_->slider()) control_panel_->slider()->enable_marker_list(kind, shown);
    if (std::string_view(kind) == "jump") repaint_drawing();
    global_settings().set(std::string(kind) + "_button_status", shown);
}

void ViewPanel::repaint_drawing() {
    if (drawing_panel_) drawing_panel_->Refresh();
}

// The pointer tells whether the window is open, so a second press cannot create two. On release
// only Close() is called: its close event is handled before the call returns and ends in
// info_closed(), which clears the pointer. Clearing it here as well is not needed.
void ViewPanel::on_info(bool pressed) {
    if (pressed && !info_panel) {
        info_panel = new DesignInfoDialog(this);
        info_panel->Show();
    } else if (!pressed && info_panel) {
        info_panel->Close();
    }
}

// Follows the same open and close protocol as on_info(), with settings_closed() as the report
// back.
void ViewPanel::on_settings(bool pressed) {
    if (pressed && !settings_panel) {
        settings_panel = new SimulatorPreferenceDialog(this);
        settings_panel->Show();
    } else if (!pressed && settings_panel) {
        settings_panel->Close();
    }
}

// Called by the dialog just before it destroys itself, however it was closed. Clearing the pointer
// keeps design_loaded() and the destructor from using a dead window. SetValue() sends no toggle
// event, so releasing the switch does not lead back into on_info().
void ViewPanel::info_closed() {
    info_panel = nullptr;
    btnInfo->SetValue(false);
}

void ViewPanel::settings_closed() {
    settings_panel = nullptr;
    btnSettings->SetValue(false);
}

// --- design information ---------------------------------------------------------------------

DesignInfoDialog::DesignInfoDialog(ViewPanel* view_panel)
    : wxDialog(view_panel, wxID_ANY, to_wx(_("Design Info")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxFRAME_FLOAT_ON_PARENT),
      view_panel_(view_panel) {
    auto* grid = new wxFlexGridSizer(6, 2, 5, 5);
    const std::string labels[6] =
        {_("Design dimensions (mm)"), _("# Stitches"), _("# Color Changes"), _("# Jumps"), _("# Trims"), _("# Stops")};
    for (int row = 0; row < 6; ++row) {
        grid->Add(new wxStaticText(this, wxID_ANY, to_wx(labels[row])), 0, wxALL, 10);
        // The value labels start empty and keep the order of the titles, so index 0 is the
        // dimensions and 5 the stops. update() fills them by fixed index and value() reads them
        // the same way: a change of order has to be made in all these places.
        values_[row] = new wxStaticText(this, wxID_ANY, "");
        grid->Add(values_[row], 0, wxALL, 10);
    }
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 1, wxALL | wxEXPAND, 10);
    SetSizerAndFit(outer);
    // Any way of closing (close box, Escape, the switch) destroys the window and releases
    // the switch, so pressing it again opens a fresh one.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        view_panel_->info_closed();
        Destroy();
    });
    // Comes last because it needs the labels and the sizer. It fits the window again, as the first
    // fit was made with empty values.
    update();
}

void DesignInfoDialog::update() {
    DrawingPanel* drawing = view_panel_->drawing_panel();
    // Without a drawing panel or a loaded plan the labels keep what they show: blank in a new
    // window, otherwise the figures of the last design.
    if (!drawing || !drawing->loaded()) return;
    const DrawingModel& model = drawing->model();
    const auto [width, height] = model.dimensions_mm();
    values_[0]->SetLabel(toolkit::fixed_text(width, 2) + " x " + toolkit::fixed_text(height, 2));
    values_[1]->SetLabel(std::to_string(model.num_stitches()));
    values_[2]->SetLabel(std::to_string(model.num_color_changes()));
    values_[3]->SetLabel(std::to_string(model.num_jumps()));
    values_[4]->SetLabel(std::to_string(model.num_trims()));
    values_[5]->SetLabel(std::to_string(model.num_stops()));
    // The new texts may be wider or narrower than the old ones, so the window is sized to them
    // again.
    Fit();
}

wxString DesignInfoDialog::value(int row) const { return values_[row]->GetLabel(); }

// --- preferences --------------------------------------------------------------------------

SimulatorPreferenceDialog::SimulatorPreferenceDialog(ViewPanel* view_panel)
    : wxDialog(view_panel, wxID_ANY, to_wx(_("Simulator Preferences")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxFRAME_FLOAT_ON_PARENT),
      view_panel_(view_panel) {
    auto* grid = new wxFlexGridSizer(6, 2, 5, 5);
    grid->AddGrowableCol(1);
    // Adds one title and control pair; the six calls below fill the six rows of the grid from top
    // to bottom. The control must already have this dialog as its parent.
    const auto row = [&](const std::string& label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_ANY, to_wx(label)), 0, wxALIGN_CENTER | wxALL, 10);
        grid->Add(control, 1, wxEXPAND | wxALL, 10);
    };

    adaptive_speed_ = new wxCheckBox(this, wxID_ANY, "");
    adaptive_speed_->SetValue(simulator_flag_setting("simulator_adaptive_speed"));
    adaptive_speed_->SetToolTip(to_wx(_("When enabled simulation speed adapts itself to the stitch count.")));
    row(_("Adapt speed to stitch count"), adaptive_speed_);

    // Both sizes run from 0.03 to 2 in steps of 0.01. With wxSP_WRAP, stepping up from 2 continues
    // at 0.03 and stepping down from 0.03 at 2.
    const auto decimal = [this](const char* key) {
        auto* spin = new wxSpinCtrlDouble(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                          wxSP_ARROW_KEYS | wxSP_WRAP, 0.03, 2, simulator_number_setting(key), 0.01);
        spin->SetDigits(2);
        return spin;
    };
    line_width_ = decimal("simulator_line_width");
    row(_("Line width (mm)"), line_width_);
    npp_size_ = decimal("simulator_npp_size");
    row(_("Needle penetration point size (mm)"), npp_size_);

    // Makes a whole-number field from 1 up to the given maximum. Settings are read as
    // floating-point numbers, and the cast cuts off any fraction: a stored 7.9 is shown as 7.
    const auto whole = [this](const char* key, int most) {
        return new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS | wxSP_WRAP, 1,
                              most, static_cast<int>(simulator_number_setting(key)));
    };
    crosshair_radius_ = whole("simulator_crosshair_radius", 100);
    row(_("Crosshair radius (px)"), crosshair_radius_);
    crosshair_thickness_ = whole("simulator_crosshair_thickness", 20);
    row(_("Crosshair thickness (px)"), crosshair_thickness_);
    // The setting is text such as "#ff8000", which wxColour parses here and html_colour() writes
    // back on a change.
    crosshair_colour_ =
        new wxColourPickerCtrl(this, wxID_ANY, wxColour(to_wx(simulator_text_setting("simulator_crosshair_colour"))));
    row(_("Crosshair colour"), crosshair_colour_);

    // The speed belongs to the control panel, so it is asked to choose again after the setting is
    // written. No repaint is needed for this one.
    adaptive_speed_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
        global_settings().set("simulator_adaptive_speed", e.IsChecked());
        if (ControlPanel* control = view_panel_->control_panel()) control->choose_speed();
    });
    // Line width needs more than a repaint: a loaded drawing has to update its pens first. That
    // call is handed no width, so the new value goes into the settings before it. The other values
    // below need just the setting and a Refresh().
    line_width_->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent& e) {
        global_settings().set("simulator_line_width", e.GetValue());
        if (DrawingPanel* drawing = view_panel_->drawing_panel(); drawing && drawing->loaded()) {
            drawing->update_pen_size();
        }
        repaint();
    });
    npp_size_->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent& e) {
        global_settings().set("simulator_npp_size", e.GetValue());
        repaint();
    });
    crosshair_radius_->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent& e) {
        global_settings().set("simulator_crosshair_radius", e.GetPosition());
        repaint();
    });
    crosshair_thickness_->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent& e) {
        global_settings().set("simulator_crosshair_thickness", e.GetPosition());
        repaint();
    });
    crosshair_colour_->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        global_settings().set("simulator_crosshair_colour", html_colour(e.GetColour()));
        repaint();
    });

    auto* cancel_button = new wxButton(this, wxID_CANCEL, to_wx(_("Cancel")));
    auto* apply_button = new wxButton(this, wxID_APPLY, to_wx(_("Apply")));
    // This replaces wxDialog's own handling of wxID_CANCEL. Escape is turned into a click on this
    // button, so it also runs cancel(), while the close box goes directly to the close handler
    // below.
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(cancel_button, 0, wxALL, 10);
    buttons->Add(apply_button, 0, wxTOP | wxBOTTOM | wxRIGHT, 10);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 1, wxEXPAND);
    outer->Add(buttons, 0, wxEXPAND);
    SetSizerAndFit(outer);
    // Reached from both buttons, the close box and the switch in the column. The panel is told
    // first, while this window still exists, and then the window goes.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        view_panel_->settings_closed();
        Destroy();
    });
}

// Writes the two millimetre sizes from their fields. The crosshair values and the adaptive speed
// are left out, as their handlers have already stored each change.
void SimulatorPreferenceDialog::store_sizes() {
    global_settings().set("simulator_line_width", line_width_->GetValue());
    global_settings().set("simulator_npp_size", npp_size_->GetValue());
}

void SimulatorPreferenceDialog::repaint() {
    if (DrawingPanel* drawing = view_panel_->drawing_panel()) drawing->Refresh();
}

// The changes were already in effect while editing, so nothing is redrawn here; the sizes are
// stored once more and the window closes.
void SimulatorPreferenceDialog::apply() {
    store_sizes();
    Close();
}

// What was changed stays changed: cancelling only makes sure the shown sizes are the stored
// and drawn ones.
void SimulatorPreferenceDialog::cancel() {
    store_sizes();
    // Follows store_sizes() for the same reason as in the line width handler: the setting has to
    // be in place before the pens are updated.
    if (DrawingPanel* drawing = view_panel_->drawing_panel(); drawing && drawing->loaded()) drawing->update_pen_size();
    repaint();
    Close();
}

}  // namespace korvanell::gui
