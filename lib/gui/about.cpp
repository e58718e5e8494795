/*
 * Builds a two-page window from the request's logo file, version and licence text, and runs it
 * until the user closes it. The entry function works in a fixed order: it checks the request's
 * type, starts the toolkit, registers the PNG reader and then constructs the frame, whose
 * constructor loads the logo. Nothing is written back to the request.
 */
#include "lib/gui/about.h"

#include <wx/bitmap.h>
#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <stdexcept>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

namespace {}  // namespace

AboutFrame::AboutFrame(wxWindow* parent, const AboutRequest& request)
    : wxFrame(parent, wxID_ANY, to_wx(_("About Korvanell")), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT) {
    auto* panel = new wxPanel(this);
    auto* notebook = new wxNotebook(panel, wxID_ANY);

    auto* about = new wxPanel(notebook);
    auto* about_column = new wxBoxSizer(wxVERTICAL);
    wxImage logo;
    {
        // A missing logo leaves the page without it; the toolkit would show a message box.
        wxLogNull quiet;
        if (!request.logo_file.empty()) logo.LoadFile(to_wx(request.logo_file), wxBITMAP_TYPE_PNG);
    }
    if (logo.IsOk()) {
        // Proportion 1 hands the page's spare height to the logo; the text rows keep their own
        // height.
        about_column->Add(new wxStaticBitmap(about, wxID_ANY, wxBitmap(logo)), 1,
                          wxLEFT | wxRIGHT | wxALIGN_CENTER_HORIZONTAL, 20);
    }
    // The version text ends with the line end of the VERSION file.
    wxString version = to_wx(request.version);
    version.Trim();
    auto* version_text = new wxStaticText(about, wxID_ANY, version);
    // GetFont returns a copy, so the bold weight takes effect through SetFont. It is set before
    // the page is measured, as bold text is wider.
    wxFont bold = version_text->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    version_text->SetFont(bold);
    about_column->Add(version_text, 0, wxLEFT | wxRIGHT, 20);
    about_column->Add(new wxStaticText(about, wxID_ANY,
                                       to_wx(
                                           _("An open-source machine embroidery design platform based on Inkscape."))),
                      0, wxLEFT | wxRIGHT, 20);
    about_column->AddSpacer(10);
    about_column->Add(new wxHyperlinkCtrl(about, wxID_ANY, KORVANELL_WEBSITE, KORVANELL_WEBSITE), 0, wxLEFT | wxRIGHT,
                      20);
    about_column->AddSpacer(40);
    about->SetSizer(about_column);

    auto* license_page = new wxPanel(notebook);
    // wxHSCROLL turns off line wrapping, so the licence keeps its own line breaks and long lines
    // scroll sideways.
    auto* license_text = new wxTextCtrl(license_page, wxID_ANY, to_wx(request.license), wxDefaultPosition,
                                        wxSize(600, 500), wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxBORDER_SUNKEN);
    auto* license_column = new wxBoxSizer(wxVERTICAL);
    license_column->Add(license_text, 1, wxALL | wxEXPAND, 8);
    license_page->SetSizer(license_column);

    notebook->AddPage(about, to_wx(_("About")));
    notebook->AddPage(license_page, to_wx(_("License")));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(notebook, 1, wxEXPAND);
    panel->SetSizer(column);
    fit_to_panel(*this, panel);
}

bool open_about_window(WindowRequest& request) {
    auto* typed = dynamic_cast<AboutRequest*>(&request);
    if (!typed) throw std::invalid_argument("the about window was given a request of another window");
    if (!start_window_toolkit()) return false;
    // Without a PNG handler LoadFile would fail and the page would have no logo. The test keeps a
    // second opening in the same process from adding another handler; wxImage owns the one added.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The toolkit deletes the frame once it is closed, so it is created with new and not deleted
    // here.
    auto* frame = new AboutFrame(nullptr, *typed);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
