#pragma once

// The question asked before an unversioned document that carries embroidery settings is
// migrated: update it (an old design) or leave its settings alone (objects pasted into a
// new file, whose settings are already current).

#include <functional>

#include <wx/frame.h>

namespace korvanell::gui {

class RequestUpdateFrame : public wxFrame {
public:
    // `on_cancel` runs when the user declines: the Cancel button or closing the window.
    RequestUpdateFrame(wxWindow* parent, const wxString& title, std::function<void()> on_cancel);

private:
    void cancel();

    std::function<void()> on_cancel_;
};

// Shows the question and waits for the answer. Without a display there is nobody to ask
// and `cancelled` stays false.
class RequestUpdate {
public:
    RequestUpdate();

    bool cancelled = false;

private:
    void cancel_update() { cancelled = true; }
};

// Makes the document update ask through RequestUpdate.
void install_update_question();

}  // namespace korvanell::gui
