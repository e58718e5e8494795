/*
 * Shows a message, with an optional link below it, in a window of its own and keeps the caller
 * waiting until that window is closed. The entry function checks the request's type, then runs
 * OnInit and MainLoop in that order: the first starts the toolkit and creates the frame, the
 * second runs the event loop until the frame is destroyed. When the toolkit cannot start, the
 * entry returns false and no frame is created.
 */
#include "lib/gui/abort_message.h"

#include <wx/app.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <stdexcept>
#include <utility>

#include "lib/gui/abort_message_request.h"
#include "lib/gui/app.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

AbortMessageFrame::AbortMessageFrame(const std::string& message, const std::optional<std::string>& url)
    // The caption is the product name, which is never translated.
    : wxFrame(nullptr, wxID_ANY, "Korvanell", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    text = new wxTextCtrl(panel, wxID_ANY, to_wx(message), wxDefaultPosition, wxSize(600, 300),
                          wxTE_MULTILINE | wxTE_READONLY);
    // Stretch factor 1 gives the text the spare height when the window grows; the rows below it
    // keep theirs.
    sizer->Add(text, 1, wxALL | wxEXPAND, 10);
    if (url) {
        const wxString address = to_wx(*url);
        sizer->AddSpacer(5);
        sizer->Add(new wxStaticLine(panel), 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
        sizer->Add(new wxStaticText(panel, wxID_ANY, to_wx(_("More information on our website:"))), 0, wxALL, 10);
        link = new wxHyperlinkCtrl(panel, wxID_ANY, address, address);
        sizer->Add(link, 0, wxALL | wxALIGN_LEFT, 10);
    }
    sizer->AddSpacer(5);
    panel->SetSizerAndFit(sizer);
    Fit();
}

AbortMessageApp::AbortMessageApp(std::string message_, std::optional<std::string> url_)
    : message(std::move(message_)), url(std::move(url_)) {}

bool AbortMessageApp::OnInit() {
    if (!start_window_toolkit()) return false;
    frame = new AbortMessageFrame(message, url);
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    return true;
}

// Without a frame, as after a failed OnInit, there is nothing to wait for. The frame has been
// deleted by the time the loop returns, so the pointer is cleared rather than left dangling.
void AbortMessageApp::MainLoop() {
    if (!frame) return;
    show_until_destroyed(*frame);
    frame = nullptr;
}

bool open_abort_message_window(WindowRequest& request) {
    const auto* abort = dynamic_cast<const AbortMessageRequest*>(&request);
    if (!abort) throw std::invalid_argument("the window abort_message was given a request of another window");
    AbortMessageApp app(abort->message, abort->url);
    if (!app.OnInit()) return false;
    app.MainLoop();
    return true;
}

}  // namespace korvanell::gui
