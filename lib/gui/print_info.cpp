/*
 * Keeps a window open while a local print server runs, and ends the two together. A timer looks
 * four times a second whether the server has stopped and then destroys the window; the Close
 * button works the other way round, stopping the server and leaving the window to the timer. When
 * the server failed to start, or the frame itself is closed, close_window does both at once. The
 * request's callbacks may be empty, so they are tested before they are called.
 */
#include "lib/gui/print_info.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <stdexcept>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

namespace {

wxString open_message() {
    return to_wx(_("A print preview has been opened in your web browser.  This window will stay open in order to "
                   "communicate with the JavaScript code running in your browser.") +
                 "\n\n" +
                 _("This window will close after you close the print preview in your browser, or you can close it "
                   "manually if necessary."));
}

wxString failed_message() {
    return to_wx(_("The print preview could not be started: its local server could not listen for the browser.") +
                 "\n\n" + _("Close this window and try again."));
}

}  // namespace

PrintInfoFrame::PrintInfoFrame(wxWindow* parent, const PrintInfoRequest& print_server)
    : wxFrame(parent, wxID_ANY, to_wx(_("Korvanell Print")), wxDefaultPosition, wxSize(450, 350)),
      server_(print_server),
      timer_(this) {
    auto* panel = new wxPanel(this);
    text_ = new wxStaticText(panel, wxID_ANY, wxEmptyString);
    text_->SetFont(wxFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    auto* close_button = new wxButton(panel, wxID_CLOSE);
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The timer closes the window once the server has stopped; a server that never
        // started has nothing to stop, and the button ends the command.
        if (failed_) {
            close_window();
        } else if (server_.stop) {
            server_.stop();
        }
    });

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(text_, 1, wxALL | wxEXPAND, 20);
    column->Add(close_button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    panel->SetSizer(column);

    // Neither started nor alive means that the start failed. Not started but alive is a server
    // still coming up, which gets the normal message.
    failed_ = server_.started && server_.is_alive && !server_.started() && !server_.is_alive();
    show_message(failed_ ? failed_message() : open_message());

    Bind(wxEVT_SIZE, &PrintInfoFrame::on_size, this);
    Bind(wxEVT_TIMER, &PrintInfoFrame::on_timer, this);
    // Closing by the frame stops the server too, so that no request changes the document
    // after the command has handed it back.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { close_window(); });
    timer_.Start(250);
}

void PrintInfoFrame::show_message(const wxString& message) {
    message_ = message;
    // Wrap writes line breaks into the label, so each call starts again from the unbroken text in
    // message_. A frame 450 wide wraps at 415.
    text_->SetLabel(message_);
    text_->Wrap(GetSize().GetWidth() - 35);
    Layout();
}

void PrintInfoFrame::on_size(wxSizeEvent& event) {
    show_message(message_);
    event.Skip();
}

void PrintInfoFrame::on_timer(wxTimerEvent&) {
    if (!server_.started || !server_.is_alive) return;
    // Both conditions are needed: a server that has not started yet is no reason to close, and a
    // failed one leaves the window up with its message.
    if (server_.started() && !server_.is_alive()) {
        timer_.Stop();
        Destroy();
    }
}

void PrintInfoFrame::close_window() {
    timer_.Stop();
    if (server_.stop) server_.stop();
    Destroy();
}

bool open_print_info_window(WindowRequest& request) {
    auto* typed = dynamic_cast<PrintInfoRequest*>(&request);
    if (!typed) throw std::invalid_argument("the print info window was given a request of another window");
    if (!start_window_toolkit()) return false;
    // The frame keeps a reference to the request, which must therefore outlive it. It goes away
    // through its own Destroy calls, so nothing is deleted here.
    auto* frame = new PrintInfoFrame(nullptr, *typed);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
