/*
 * Builds the control strip's widgets and connects them to the control model, which does the
 * arithmetic, and to the drawing panel, which runs the animation. User actions go to the drawing
 * panel; its reports come back through on_current_stitch(), on_start() and on_stop(), which update
 * the slider, the stitch box and the play button. A plan given at construction is held back and
 * loaded by a one-shot timer. While the stitch box is being edited, the parent window's shortcuts
 * are set aside, and they must be put back exactly once.
 */
#include "lib/gui/simulator/control_panel.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/valnum.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <memory>

#include "lib/gui/simulator/drawing_panel.h"
#include "lib/gui/simulator/simulator_slider.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell::gui {

namespace {}  // namespace

// The panel starts with the model's empty state; the plan waits in pending_plan_ until the timer
// event, so construction does not pay for loading it.
ControlPanel::ControlPanel(wxWindow* parent, std::shared_ptr<const StitchPlan> stitch_plan, int stitches_per_second,
                           std::optional<double> target_duration, std::function<void()> detach_callback)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN),
      model_(target_duration, stitches_per_second),
      detach_callback_(std::move(detach_callback)),
      load_timer_(this),
      pending_plan_(std::move(stitch_plan)) {
    slider_ = new SimulatorSlider(this);
    slider_->Bind(wxEVT_SLIDER, &ControlPanel::on_slider, this);

    stitch_box_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(100, -1), wxTE_PROCESS_ENTER);
    // The range covers only the empty model's count of 2. The text box keeps its own copy of the
    // validator, so show_num_stitches() has to fetch that copy to widen the range.
    wxIntegerValidator<int> digits;
    digits.SetRange(1, 2);
    stitch_box_->SetValidator(digits);
    // Focus and a click both begin an edit, as a click may come when the box already has the
    // focus. Skip() leaves the toolkit's own focus and caret handling in place.
    stitch_box_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        begin_stitch_box_edit();
        e.Skip();
    });
    stitch_box_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        begin_stitch_box_edit();
        e.Skip();
    });
    // An edit ends on loss of focus, on Enter or on a click on the bare panel. One action can
    // trigger two of these; end_stitch_box_edit() ignores the second.
    stitch_box_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        end_stitch_box_edit();
        e.Skip();
    });
    stitch_box_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { end_stitch_box_edit(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        end_stitch_box_edit();
        e.Skip();
    });

    total_ = new wxStaticText(this, wxID_ANY, "");
    // Reserves the width of seven digits, so that the slider beside it keeps its size for ordinary
    // totals.
    total_->SetMinSize(wxSize(GetTextExtent("0000000").x, -1));

    auto* first_row = new wxBoxSizer(wxHORIZONTAL);
    first_row->Add(slider_, 1, wxEXPAND | wxRIGHT, 10);
    first_row->Add(stitch_box_, 0, wxTOP, 25);
    first_row->AddSpacer(10);
    first_row->Add(total_, 0, wxTOP, 25);
    first_row->AddSpacer(10);

    auto* controls = new wxStaticBoxSizer(wxHORIZONTAL, this, to_wx(_("Controls")));
    // The buttons are children of the static box itself, not of the panel, as the toolkit expects
    // for controls laid out inside one.
    wxWindow* controls_box = controls->GetStaticBox();
    auto* control_buttons = new wxBoxSizer(wxHORIZONTAL);
    const auto add = [](wxSizer* row, wxAnyButton* button) { row->Add(button, 0, wxALL, 2); };
    add(control_buttons,
        make_button(controls_box, "backward_command", "\u00AB", _("Go backward one command (page-down)"), false));
    add(control_buttons,
        make_button(controls_box, "backward_stitch", "\u2039", _("Go backward one stitch (-)"), false));
    add(control_buttons, make_button(controls_box, "forward_stitch", "\u203A", _("Go forward one stitch (+)"), false));
    add(control_buttons,
        make_button(controls_box, "forward_command", "\u00BB", _("Go forward one command (page-up)"), false));
    add(control_buttons, make_button(controls_box, "direction", "\u21C4",
                                     _("Switch animation direction (arrow left, arrow right)"), false));
    add(control_buttons, make_button(controls_box, "play", "\u25B6", _("Play (P)"), true));
    add(control_buttons, make_button(controls_box, "restart", "\u21BA", _("Restart (R)"), false));
    controls->AddStretchSpacer();
    controls->Add(control_buttons, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    controls->AddStretchSpacer();

    auto* speed = new wxStaticBoxSizer(wxVERTICAL, this, to_wx(_("Speed")));
    wxWindow* speed_box = speed->GetStaticBox();
    auto* speed_buttons = new wxBoxSizer(wxHORIZONTAL);
    add(speed_buttons, make_button(speed_box, "slower", "\u2212", _("Slow down (arrow down)"), false));
    add(speed_buttons, make_button(speed_box, "faster", "+", _("Speed up (arrow up)"), false));
    readout_ = new wxStaticText(speed_box, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    // The bold font must be set before the text is measured below, or the reserved width would be
    // that of the thinner default font.
    readout_->SetFont(wxFont(wxFontInfo(10).Bold()));
    {
        std::string widest = _("%d stitches/sec");
        // Reserves room for a six-digit speed in the current translation. With automatic resizing
        // off, the label keeps this width as the speed changes.
        if (const auto at = widest.find("%d"); at != std::string::npos) widest.replace(at, 2, "100000");
        readout_->SetMinSize(wxSize(readout_->GetTextExtent(to_wx(widest)).x, -1));
    }
    speed->Add(speed_buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    speed->Add(readout_, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // Three columns that share the spare width equally but never shrink below what their
    // buttons need; in a narrow panel the speed box wraps under the controls.
    auto* second_row = new wxWrapSizer(wxHORIZONTAL);
    second_row->Add(controls, 1, wxEXPAND | wxRIGHT, 5);
    second_row->Add(speed, 1, wxEXPAND | wxRIGHT, 5);
    second_row->AddStretchSpacer();

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(first_row, 1, wxEXPAND | wxALL, 10);
    main->Add(second_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(main);
    // The wrapping row learns its width only while this panel lays out; when the width changes
    // its number of lines, the simulator lays out again to give the lines their height.
    auto laid_out_for = std::make_shared<int>(-1);
    // The height is compared after the current size event is done, when the wrapping row knows its
    // width. Both lambdas share one stored height, starting at -1 so that the first comparison
    // differs. Laying out the parent can resize this panel again; the equal height then ends the
    // cycle.
    Bind(wxEVT_SIZE, [this, laid_out_for](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this, laid_out_for] {
            const int needed = GetSizer()->CalcMin().y;
            if (needed == *laid_out_for) return;
            *laid_out_for = needed;
            InvalidateBestSize();
            if (GetParent()) GetParent()->Layout();
        });
    });

    // Built empty: range 1 ... 2, no number, no total, and the stored speed until a plan comes.
    slider_->SetMax(model_.num_stitches());
    update_readout();

    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            // Moving the pointer out leaves pending_plan_ empty and lets go of this panel's share
            // of the plan once it is loaded.
            if (auto plan = std::move(pending_plan_)) load(*plan);
        },
        load_timer_.GetId());
    if (pending_plan_) load_timer_.StartOnce(50);
}

ControlPanel::~ControlPanel() {
    // Stopped first, so that no load can start on a panel that is being taken down.
    load_timer_.Stop();
    // Shortcuts switched off for an edit in progress come back with the window that owns them.
    if (saved_shortcuts_ && GetParent()) GetParent()->SetAcceleratorTable(*saved_shortcuts_);
}

// The icon name is also the button's window name and the key its click handler compares, so a new
// button needs a matching branch there. When the icon cannot be loaded, the fallback character
// becomes the label.
wxAnyButton* ControlPanel::make_button(wxWindow* parent, const char* icon, const char* fallback,
                                       const std::string& tooltip, bool toggle) {
    const wxBitmap bitmap = load_icon(icon);
    const long style = bitmap.IsOk() ? wxBU_EXACTFIT | wxBU_NOTEXT : wxBU_EXACTFIT;
    const wxString label = bitmap.IsOk() ? wxString() : to_wx(fallback);
    wxAnyButton* button;
    if (toggle) {
        // Remembered so that on_start() and on_stop() can keep the button in step with the
        // animation.
        play_ = new wxToggleButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style);
        button = play_;
        play_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) {
            if (e.IsChecked()) {
                animation_play();
            } else {
                animation_pause();
            }
        });
    } else {
        auto* plain = new wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style);
        button = plain;
        // Copied into a string so that the comparisons in the handler go by content, not by
        // pointer.
        const std::string name = icon;
        plain->Bind(wxEVT_BUTTON, [this, name](wxCommandEvent&) {
            if (name == "backward_command")
                animation_one_command_backward();
            else if (name == "backward_stitch")
                animation_one_stitch_backward();
            else if (name == "forward_stitch")
                animation_one_stitch_forward();
            else if (name == "forward_command")
                animation_one_command_forward();
            else if (name == "direction")
                model_.direction() == -1 ? animation_forward() : animation_reverse();
            else if (name == "restart")
                animation_restart();
            else if (name == "slower")
                animation_slow_down();
            else if (name == "faster")
                animation_speed_up();
        });
    }
    button->SetName(icon);
    if (bitmap.IsOk()) button->SetBitmap(bitmap);
    button->SetToolTip(to_wx(tooltip));
    return button;
}

bool ControlPanel::is_dark_theme() { return simulator_dark_theme(); }

// Icons are sized from the panel's font, at twice its text height, so they grow with larger fonts.
wxBitmap ControlPanel::load_icon(std::string_view name) const {
    return load_simulator_icon(name, 2 * GetTextExtent("M").y, is_dark_theme());
}

void ControlPanel::set_drawing_panel(DrawingPanel* drawing_panel) {
    drawing_panel_ = drawing_panel;
    // Speeds set before the drawing panel was attached reached only the model, so the current one
    // is passed on here.
    if (drawing_panel_) drawing_panel_->set_speed(model_.speed());
}

// Expects the model to hold the new count already. ChangeValue() is used here and elsewhere
// because, unlike SetValue(), it sends no text event.
void ControlPanel::show_num_stitches() {
    const int count = model_.num_stitches();
    stitch_box_->ChangeValue("1");
    if (auto* digits = dynamic_cast<wxIntegerValidator<int>*>(stitch_box_->GetValidator())) digits->SetRange(1, count);
    slider_->SetMax(count);
    total_->SetLabel(to_wx("/ " + std::to_string(count)));
    choose_speed();
}

void ControlPanel::clear() {
    model_.clear(slider_->model());
    show_num_stitches();
    slider_->Refresh(false);
    // The two labels are blanked last, because show_num_stitches() has just written "1" and "/ 2"
    // into them.
    stitch_box_->ChangeValue("");
    total_->SetLabel("");
}

void ControlPanel::load(const StitchPlan& plan) {
    clear();
    // The model must be loaded before show_num_stitches(), which takes the validator range, the
    // slider's maximum, the total and an adaptive speed from its count.
    model_.load(plan, slider_->model());
    show_num_stitches();
    slider_->Refresh(false);
    Layout();
}

// The choice goes through set_speed(), so it is also stored as the setting, just like a speed
// picked with the buttons.
void ControlPanel::choose_speed() { set_speed(model_.choose_speed()); }

void ControlPanel::set_speed(double speed) {
    model_.set_speed(speed);
    update_readout();
    // The drawing gets the model's speed, not the argument, which may be 0 or have a fraction: an
    // argument of 0 reaches the drawing as 1.
    if (drawing_panel_) drawing_panel_->set_speed(model_.speed());
}

void ControlPanel::update_readout() { readout_->SetLabel(to_wx(model_.readout())); }

void ControlPanel::on_current_stitch(int stitch, int) {
    // A repeated report stops here and touches no widget.
    if (!model_.follow(stitch)) return;
    slider_->SetValue(stitch);
    // A stitch past the end is shown as the count: 11 of 10 reads 10.
    stitch_box_->ChangeValue(std::to_string(std::min(stitch, model_.num_stitches())));
}

void ControlPanel::on_start() {
    // Setting the toggle from code sends no toggle event, so this does not call animation_play()
    // in turn.
    if (play_) play_->SetValue(true);
}

void ControlPanel::on_stop() {
    if (play_) play_->SetValue(false);
}

void ControlPanel::animation_forward() {
    if (drawing_panel_) drawing_panel_->forward();
    // The model's direction gives the readout its sign and tells the direction button which way to
    // switch next.
    model_.set_direction(1);
    update_readout();
}

void ControlPanel::animation_reverse() {
    if (drawing_panel_) drawing_panel_->reverse();
    model_.set_direction(-1);
    update_readout();
}

void ControlPanel::animation_speed_up() { set_speed(model_.faster()); }
// Halving drops the fraction, so slowing down and speeding up need not cancel out: 5 goes to 2 and
// then to 4.
void ControlPanel::animation_slow_down() { set_speed(model_.slower()); }

void ControlPanel::animation_one_stitch_forward() {
    // The animation is paused first, so that it does not run on past the single step.
    animation_pause();
    if (drawing_panel_) drawing_panel_->one_stitch_forward();
}

void ControlPanel::animation_one_stitch_backward() {
    animation_pause();
    if (drawing_panel_) drawing_panel_->one_stitch_backward();
}

void ControlPanel::animation_one_command_forward() {
    animation_pause();
    // The search starts from the stitch last reported to on_current_stitch(). Without a further
    // command the target is one past the count, or 0 in the backward case.
    if (drawing_panel_) drawing_panel_->set_current_stitch(model_.command_step(1));
}

void ControlPanel::animation_one_command_backward() {
    animation_pause();
    if (drawing_panel_) drawing_panel_->set_current_stitch(model_.command_step(-1));
}

void ControlPanel::animation_restart() {
    if (drawing_panel_) drawing_panel_->restart();
}

void ControlPanel::play_or_pause() {
    // Asks the drawing whether it is running instead of reading the play button, which only
    // mirrors that state.
    if (drawing_panel_ && drawing_panel_->animating()) {
        animation_pause();
    } else {
        animation_play();
    }
}

void ControlPanel::animation_play() {
    if (drawing_panel_) drawing_panel_->go();
}

void ControlPanel::animation_pause() {
    if (drawing_panel_) drawing_panel_->stop();
}

void ControlPanel::on_slider(wxCommandEvent& event) {
    animation_pause();
    const int value = event.GetInt();
    // Written before the focus moves: if an edit is still open, losing the focus ends it and reads
    // this text back as the chosen stitch.
    stitch_box_->ChangeValue(std::to_string(value));
    if (drawing_panel_) drawing_panel_->set_current_stitch(value);
    if (GetParent()) GetParent()->SetFocus();
}

void ControlPanel::begin_stitch_box_edit() {
    // A running animation would overwrite the typed text through on_current_stitch().
    animation_pause();
    // A second start must not reach switch_shortcuts(), which would save the already emptied table
    // over the real one.
    if (editing_) return;
    editing_ = true;
    switch_shortcuts(false);
}

void ControlPanel::end_stitch_box_edit() {
    if (!editing_) return;
    // Cleared before anything else, because moving the focus to the slider below raises the box's
    // focus-loss event, which calls this method again.
    editing_ = false;
    switch_shortcuts(true);
    // The text is brought into range before use: with 200 stitches, "250" becomes 200 and an empty
    // box becomes 1. The box, slider and drawing then all get the same number.
    const int stitch = model_.stitch_box_number(from_wx(stitch_box_->GetValue()));
    stitch_box_->ChangeValue(std::to_string(stitch));
    slider_->SetFocus();
    slider_->SetValue(stitch);
    if (drawing_panel_) drawing_panel_->set_current_stitch(stitch);
}

// Keys such as + and - or P act as shortcuts of the parent window and would be taken before the
// box sees them, so the parent gets an empty table during an edit.
void ControlPanel::switch_shortcuts(bool on) {
    wxWindow* owner = GetParent();
    if (!owner) return;
    if (!on) {
        const wxAcceleratorTable* current = owner->GetAcceleratorTable();
        // A copy is needed, as the pointer leads to the window's own table, which the next call
        // replaces.
        saved_shortcuts_ = current ? *current : wxAcceleratorTable();
        owner->SetAcceleratorTable(wxAcceleratorTable());
    } else if (saved_shortcuts_) {
        owner->SetAcceleratorTable(*saved_shortcuts_);
        // Emptied once restored, so that neither the destructor nor a second call puts an old
        // table back over a newer one.
        saved_shortcuts_.reset();
    }
}

}  // namespace korvanell::gui
