#pragma once

// The window that explains why a command cannot go on, with an optional link to the
// documentation. A command that finds its selection unusable shows it instead of its own
// window and returns once the user has closed it.

#include <optional>
#include <string>

#include <wx/frame.h>

class wxTextCtrl;
class wxHyperlinkCtrl;

namespace korvanell {
struct WindowRequest;
}

namespace korvanell::gui {

class AbortMessageFrame : public wxFrame {
public:
    AbortMessageFrame(const std::string& message, const std::optional<std::string>& url);

    wxTextCtrl* text = nullptr;
    wxHyperlinkCtrl* link = nullptr;  // only with a link
};

// The window's run: the process has one toolkit application, so this is the part of one
// that shows this window. OnInit builds the frame, makes it the top window and shows it;
// MainLoop returns once the user has closed it.
class AbortMessageApp {
public:
    AbortMessageApp(std::string message, std::optional<std::string> url = std::nullopt);

    // False when no window can be shown here.
    bool OnInit();
    void MainLoop();

    std::string message;
    std::optional<std::string> url;
    AbortMessageFrame* frame = nullptr;
};

// The window module's entry for an AbortMessageRequest; false without a display. Throws
// std::invalid_argument for a request of another type.
bool open_abort_message_window(WindowRequest& request);

}  // namespace korvanell::gui
