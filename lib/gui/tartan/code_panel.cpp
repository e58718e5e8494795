/*
 * Lets the user edit the sett code as text and hand it to the tartan design. Typing only switches
 * the thread unit field on or off; the design changes when "Apply Code" runs load_palette_code().
 * The design is held by reference and must outlive this page.
 */
#include "lib/gui/tartan/code_panel.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lib/gui/tartan/design.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/tartan/designer.h"

namespace korvanell::gui {

namespace {}  // namespace

CodePanel::CodePanel(wxWindow* parent, TartanDesign& panel) : wxPanel(parent, wxID_ANY), panel_(panel) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    palette_code = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    sizer->Add(palette_code, 1, wxALL | wxEXPAND, 10);

    auto* unit = new wxBoxSizer(wxHORIZONTAL);
    const wxString tip = to_wx(_("Used only for Threadcount code (The Scottish Register of Tartans)"));
    tt_unit_label = new wxStaticText(this, wxID_ANY, to_wx(_("1 Tartan thread equals (mm)")));
    tt_unit_label->SetToolTip(tip);
    tt_unit = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS | wxSP_WRAP, 0.01, 50, 0.2, 0.1);
    tt_unit->SetDigits(2);
    tt_unit->SetToolTip(tip);
    unit->Add(tt_unit_label, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
    unit->Add(tt_unit, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(unit, 0, wxALL, 10);

    apply_code_button = new wxButton(this, wxID_ANY, to_wx(_("Apply Code")));
    sizer->Add(apply_code_button, 0, wxALL, 10);
    SetSizer(sizer);

    palette_code->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_thread_unit(); });
    apply_code_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { load_palette_code(); });
}

// ChangeValue() raises no wxEVT_TEXT, unlike typing, so the thread unit has to be updated by an
// explicit call.
void CodePanel::set_code(const std::string& code) {
    palette_code->ChangeValue(to_wx(code));
    update_thread_unit();
}

void CodePanel::update_thread_unit() {
    const bool enabled = tartan::code_uses_thread_unit(from_wx(palette_code->GetValue()));
    tt_unit_label->Enable(enabled);
    tt_unit->Enable(enabled);
}

// The thread unit is put into the palette before update_from_code(), so it is there when the code
// is taken over. The text is read from the box last, so the setting holds what the box shows after
// the update.
void CodePanel::load_palette_code() {
    panel_.palette.tt_unit = tt_unit->GetValue();
    panel_.update_from_code();
    panel_.settings["palette"] = from_wx(palette_code->GetValue());
}

}  // namespace korvanell::gui
