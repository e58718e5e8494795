/*
 * Stacks a fixed red headline over a read-only text box; later calls change the box alone, so the
 * headline stays the same for every message.
 */
#include "lib/gui/warnings.h"

#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

WarningPanel::WarningPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    warning = new wxStaticText(this, wxID_ANY, to_wx(_("An error occurred while rendering the stitch plan:")));
    warning->SetForegroundColour(wxColour(255, 25, 25));
    sizer->Add(warning, 0, wxLEFT | wxBOTTOM | wxEXPAND, 10);

    warning_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, 200),
                                  wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL | wxTE_RICH2);
    // Error reports line up their traces in columns.
    warning_text->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    // Proportion 1 gives the box all spare height, while the headline above keeps its natural one.
    sizer->Add(warning_text, 1, wxLEFT | wxBOTTOM | wxEXPAND, 10);
    SetSizerAndFit(sizer);
}

// The text must be valid UTF-8; otherwise the conversion yields an empty string and the box shows
// nothing.
void WarningPanel::set_warning_text(const std::string& text) { warning_text->SetValue(to_wx(text)); }

void WarningPanel::clear() { warning_text->Clear(); }

}  // namespace korvanell::gui
