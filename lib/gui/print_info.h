#pragma once

// The small window the print command keeps open while the browser shows the print preview.
// It closes itself once the preview server has stopped (the page was closed or fell silent);
// its Close button and its close box stop the server.

#include <wx/frame.h>
#include <wx/timer.h>

#include "lib/gui/small_window_requests.h"

class wxStaticText;

namespace korvanell::gui {

class PrintInfoFrame : public wxFrame {
public:
    PrintInfoFrame(wxWindow* parent, const PrintInfoRequest& print_server);

    // The message as shown: the preview is open, or it could not start.
    const wxString& message() const { return message_; }

private:
    void on_size(wxSizeEvent& event);
    void on_timer(wxTimerEvent& event);
    // Stops the server and waits for it, then goes.
    void close_window();
    void show_message(const wxString& message);

    const PrintInfoRequest& server_;
    wxStaticText* text_ = nullptr;
    wxString message_;
    wxTimer timer_;
    bool failed_ = false;
};

// Shows the window until it is closed; false when the toolkit cannot start.
bool open_print_info_window(WindowRequest& request);

}  // namespace korvanell::gui
