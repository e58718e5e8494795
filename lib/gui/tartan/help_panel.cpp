#include "lib/gui/tartan/help_panel.h"

#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/tartan/designer.h"

namespace korvanell::gui::tartan_designer {

HelpPanel::HelpPanel(wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY) {
    // Its texts keep their width; a narrow page scrolls.
    SetScrollRate(10, 10);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, wxID_ANY,
                                  to_wx(_("This extension fills shapes with a tartan (or tartan like) pattern.")));
    text->Wrap(500);
    sizer->Add(text, 0, wxALL, 10);
    sizer->AddSpacer(20);
    sizer->Add(new wxStaticText(this, wxID_ANY, to_wx(_("More information on our website:"))), 0, wxLEFT | wxRIGHT, 10);
    const wxString address = to_wx(std::string(tartan::TARTAN_DOCUMENTATION_URL));
    // The toolkit's own handling of a click opens the address in the web browser.
    link = new wxHyperlinkCtrl(this, wxID_ANY, address, address);
    sizer->Add(link, 0, wxALL, 10);
    SetSizer(sizer);
}

}  // namespace korvanell::gui::tartan_designer
