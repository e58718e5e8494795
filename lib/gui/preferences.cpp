/*
 * Builds the two-page preferences window and carries its values to and from a PreferencesRequest.
 * The constructor fills the boxes from the request's values, and from then on the boxes hold the
 * working state. OK reads them back through values() and sets the request's ok flag, while Cancel
 * and closing the window leave both as they were. The frame keeps a reference to the request, so
 * the request has to outlive it. Clearing the cache is the exception: it runs at once, whichever
 * button ends the window.
 */
#include "lib/gui/preferences.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/gui/app.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

namespace {

// One grid row: label (with its tooltip), box, unit and an optional button.
void add_row(wxWindow* page, wxFlexGridSizer* grid, const std::string& label, std::string_view tooltip, wxWindow* box,
             const std::string& unit, wxButton* button) {
    auto* text = new wxStaticText(page, wxID_ANY, to_wx(label));
    // The tooltip arrives untranslated, marked with N_ by the caller, and is translated here;
    // label and unit arrive already translated. An empty tooltip sets none at all.
    if (!tooltip.empty()) {
        text->SetToolTip(to_wx(_(tooltip)));
        box->SetToolTip(to_wx(_(tooltip)));
    }
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->Add(new wxStaticText(page, wxID_ANY, to_wx(unit)), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    if (button) {
        grid->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    } else {
        // The grid fills its cells in order, four to a row. Without this empty fourth cell the
        // next row's label would land in the button column and shift all later rows.
        grid->AddSpacer(0);
    }
}

// The toolkit's default range (0 to 100) for every box; no other range is asked for.
wxSpinCtrlDouble* length_box(wxWindow* page, double value) {
    auto* box = new wxSpinCtrlDouble(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                     0, 100, value, 0.1);
    // Two decimals let a typed value such as 0.25 show in full, although the arrows move in steps
    // of 0.1.
    box->SetDigits(2);
    return box;
}

// Four columns for the label, box, unit and button that add_row supplies; rows are added as
// needed. Only the label column grows, so extra width goes there and the boxes keep their size.
wxFlexGridSizer* page_grid() {
    auto* grid = new wxFlexGridSizer(4, 0, 0);
    grid->AddGrowableCol(0);
    return grid;
}

}  // namespace

// The order matters: an entry's index here is also its index in the rotation box, and index 0 is
// the fallback for unknown degrees or text. Labels are only marked for translation here and are
// translated when the box is filled.
const std::array<RotationEntry, 3> ROTATION_ENTRIES = {{
    {0, N_("Don't rotate")},
    {-90, N_("Rotate left")},
    {90, N_("Rotate right")},
}};

// Compares exactly, which works for whole degrees: 90.0 gives index 2, while 45 or 89.5 matches
// nothing and gives 0. The result is always a valid index into the table.
int rotation_entry_for(double degrees) {
    for (std::size_t i = 0; i < ROTATION_ENTRIES.size(); ++i) {
        if (ROTATION_ENTRIES[i].degrees == degrees) return static_cast<int>(i);
    }
    return 0;
}

PreferencesFrame::PreferencesFrame(wxWindow* parent, PreferencesRequest& request)
    : wxFrame(parent, wxID_ANY, to_wx(_("Preferences")), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      request_(request) {
    const PreferenceValues& v = request.values;
    auto* panel = new wxPanel(this);
    auto* notebook = new wxNotebook(panel, wxID_ANY);

    // "This SVG": the document's own settings.
    auto* this_svg = new wxPanel(notebook);
    auto* svg_grid = page_grid();
    // Shared by the jump stitch rows of both pages.
    constexpr std::string_view jump_tip = N_("Jump stitches smaller than this will be treated as normal stitches.");
    collapse_len_ = length_box(this_svg, v.collapse_len_mm);
    auto* jump_default = new wxButton(this_svg, wxID_ANY, to_wx(_("Set As Default")));
    add_row(this_svg, svg_grid, _("Minimum jump stitch length"), jump_tip, collapse_len_, _("mm"), jump_default);
    min_stitch_len_ = length_box(this_svg, v.min_stitch_len_mm);
    auto* stitch_default = new wxButton(this_svg, wxID_ANY, to_wx(_("Set As Default")));
    add_row(this_svg, svg_grid, _("Minimum stitch length"), {}, min_stitch_len_, _("mm"), stitch_default);
    min_satin_width_ = length_box(this_svg, v.min_satin_stroke_width_mm);
    auto* satin_default = new wxButton(this_svg, wxID_ANY, to_wx(_("Set As Default")));
    add_row(this_svg, svg_grid, _("Minimum satin stroke width"),
            N_("Strokes thinner than this value will not take a satin parameter."), min_satin_width_, _("mm"),
            satin_default);
    wxArrayString rotations;
    // Filled in table order so that values() can use the box's selection as an index into
    // ROTATION_ENTRIES.
    for (const RotationEntry& entry : ROTATION_ENTRIES) rotations.Add(to_wx(_(entry.label)));
    const int rotation = rotation_entry_for(v.rotate_on_export);
    rotate_ = new wxComboBox(this_svg, wxID_ANY, rotations[rotation], wxDefaultPosition, wxDefaultSize, rotations);
    rotate_->SetSelection(rotation);
    add_row(this_svg, svg_grid, _("Rotate on export"),
            N_("Some embroidery machines don't automatically rotate files to fit into the hoop."), rotate_, "",
            nullptr);
    auto* svg_column = new wxBoxSizer(wxVERTICAL);
    svg_column->Add(svg_grid, 0, wxALL | wxEXPAND, 10);
    this_svg->SetSizer(svg_column);

    // "Global": the defaults new documents get, and the cache.
    auto* global = new wxPanel(notebook);
    auto* global_grid = page_grid();
    default_collapse_len_ = length_box(global, v.default_collapse_len_mm);
    add_row(global, global_grid, _("Default minimum jump stitch length"), jump_tip, default_collapse_len_, _("mm"),
            nullptr);
    default_min_stitch_len_ = length_box(global, v.default_min_stitch_len_mm);
    add_row(global, global_grid, _("Minimum stitch length"), {}, default_min_stitch_len_, _("mm"), nullptr);
    default_min_satin_width_ = length_box(global, v.default_min_satin_stroke_width_mm);
    add_row(global, global_grid, _("Minimum satin stroke width"), {}, default_min_satin_width_, _("mm"), nullptr);
    cache_size_ = new wxSpinCtrl(global, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                                 100, v.cache_size);
    // The arrows step by 10, but values in between can still be typed.
    cache_size_->SetIncrement(10);
    auto* clear = new wxButton(global, wxID_ANY, to_wx(_("Clear Stitch Plan Cache")));
    add_row(global, global_grid, _("Stitch plan cache size (0 to disable cache)"), {}, cache_size_, _("MB"), clear);
    auto* global_column = new wxBoxSizer(wxVERTICAL);
    global_column->Add(global_grid, 0, wxALL | wxEXPAND, 10);
    global->SetSizer(global_column);

    notebook->AddPage(this_svg, to_wx(_("This SVG")));
    notebook->AddPage(global, to_wx(_("Global")));

    auto* cancel = new wxButton(panel, wxID_CANCEL);
    auto* ok = new wxButton(panel, wxID_OK);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(cancel, 0, wxRIGHT, 10);
    buttons->Add(ok, 0);

    auto* column = new wxBoxSizer(wxVERTICAL);
    // The notebook alone has a stretch factor, so it takes the extra height when the window grows
    // and the buttons stay at the bottom.
    column->Add(notebook, 1, wxALL | wxEXPAND, 10);
    column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    panel->SetSizer(column);

    jump_default->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { set_as_default_minimum_jump_stitch_length(); });
    stitch_default->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { set_as_default_minimum_stitch_length(); });
    satin_default->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { set_as_default_min_satin_stroke_width(); });
    clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { clear_cache(); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel_button_clicked(); });
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ok_button_clicked(); });
    // Closing the window by its frame counts as Cancel.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel_button_clicked(); });

    fit_to_panel(*this, panel);
}

// Copies from one page's box to the other's. Nothing reaches the request until OK, so Cancel also
// drops the new default.
void PreferencesFrame::set_as_default_minimum_jump_stitch_length() {
    default_collapse_len_->SetValue(collapse_len_->GetValue());
}

void PreferencesFrame::set_as_default_minimum_stitch_length() {
    default_min_stitch_len_->SetValue(min_stitch_len_->GetValue());
}

void PreferencesFrame::set_as_default_min_satin_stroke_width() {
    default_min_satin_width_->SetValue(min_satin_width_->GetValue());
}

void PreferencesFrame::clear_cache() {
    // The callback is optional; without one the button does nothing.
    if (request_.clear_cache) request_.clear_cache();
}

void PreferencesFrame::cancel_button_clicked() { Destroy(); }

void PreferencesFrame::ok_button_clicked() {
    // The boxes are read before Destroy(), while they are sure to exist. Destroy() sends no close
    // event, so the cancel handler does not run after OK.
    request_.values = values();
    request_.ok = true;
    Destroy();
}

PreferenceValues PreferencesFrame::values() const {
    PreferenceValues v;
    v.collapse_len_mm = collapse_len_->GetValue();
    v.min_stitch_len_mm = min_stitch_len_->GetValue();
    v.min_satin_stroke_width_mm = min_satin_width_->GetValue();
    // The box is editable: typed text that names an entry counts as that entry, anything
    // else as the first ("Don't rotate").
    int entry = rotate_->GetSelection();
    // The match is case-sensitive and runs against the translated labels. With English labels,
    // typing "Rotate left" finds index 1 and gives -90, while "rotate left" finds nothing and
    // gives 0.
    if (entry == wxNOT_FOUND) entry = rotate_->FindString(rotate_->GetValue(), true);
    v.rotate_on_export = ROTATION_ENTRIES[entry == wxNOT_FOUND ? 0 : entry].degrees;
    v.default_collapse_len_mm = default_collapse_len_->GetValue();
    v.default_min_stitch_len_mm = default_min_stitch_len_->GetValue();
    v.default_min_satin_stroke_width_mm = default_min_satin_width_->GetValue();
    v.cache_size = cache_size_->GetValue();
    return v;
}

// The request's type is checked before the toolkit starts, so a wrong one throws without opening
// anything. A true result means only that the window was shown; whether the user accepted is in
// the request's ok flag. The frame is created with new and no delete because it ends itself
// through Destroy().
bool open_preferences_window(WindowRequest& request) {
    auto* typed = dynamic_cast<PreferencesRequest*>(&request);
    if (!typed) throw std::invalid_argument("the preferences window was given a request of another window");
    if (!start_window_toolkit()) return false;
    auto* frame = new PreferencesFrame(nullptr, *typed);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
