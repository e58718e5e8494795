#include "lib/gui/satin_multicolor/help_panel.h"

#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "lib/gui/satin_multicolor/satin_multicolor_request.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui::multicolor_satin {

HelpPanel::HelpPanel(wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY) {
    // Its texts keep their width; a narrow page scrolls.
    SetScrollRate(10, 10);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(
        this, wxID_ANY,
        to_wx(_("This extension simulates a multicolor satin by creating colored copies of the selected satin(s).")));
    text->Wrap(500);
    sizer->Add(text, 0, wxALL | wxEXPAND, 10);
    sizer->AddSpacer(20);
    sizer->Add(new wxStaticText(this, wxID_ANY, to_wx(_("More information on our website:"))), 0, wxLEFT | wxRIGHT, 10);
    // The toolkit's own handler opens the address in the web browser.
    const wxString url = to_wx(std::string(SATIN_MULTICOLOR_URL));
    sizer->Add(new wxHyperlinkCtrl(this, wxID_ANY, url, url), 0, wxALL, 10);
    SetSizer(sizer);
}

}  // namespace korvanell::gui::multicolor_satin
