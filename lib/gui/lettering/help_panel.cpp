/*
 * Fills one scrolled page in its constructor, stacking an introduction, a link to the tool's page
 * and a link to the font library in a vertical sizer.
 */
#include "lib/gui/lettering/help_panel.h"

#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

#include "lib/gui/lettering/lettering_request.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui::lettering {

namespace {}  // namespace

LetteringHelpPanel::LetteringHelpPanel(wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY) {
    // Its texts keep their width; a narrow page scrolls.
    SetScrollRate(10, 10);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* intro = new wxStaticText(this, wxID_ANY, to_wx(_("Add text to your design.")));
    // The limit is in pixels, so a long translation breaks into more lines instead of widening the
    // page.
    intro->Wrap(500);
    sizer->Add(intro, 0, wxALL, 8);
    // The address itself goes through the translation lookup, so a language can name a page of its
    // own; the result serves as both label and target.
    const wxString tool_url = to_wx(_(LETTERING_TOOL_URL));
    sizer->Add(new wxHyperlinkCtrl(this, wxID_ANY, tool_url, tool_url), 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    sizer->Add(20, 20);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                to_wx(_("A font library with full description and embroidered examples can be found on "
                                        "our website:"))),
               0, wxLEFT | wxRIGHT, 8);
    const wxString library_url = to_wx(_(FONT_LIBRARY_URL));
    sizer->Add(new wxHyperlinkCtrl(this, wxID_ANY, library_url, library_url), 0, wxALL, 8);
    // The page takes ownership of the sizer here and measures its scrollable area from it.
    SetSizer(sizer);
}

}  // namespace korvanell::gui::lettering
