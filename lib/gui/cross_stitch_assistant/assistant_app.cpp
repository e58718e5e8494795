#include <wx/app.h>

#include <memory>
#include <stdexcept>

#include "lib/gui/app.h"
#include "lib/gui/cross_stitch_assistant/assistant_frame.h"
#include "lib/gui/cross_stitch_assistant/cross_stitch_assistant_request.h"

namespace korvanell::gui {

bool open_cross_stitch_assistant_window(WindowRequest& request) {
    auto* assistant = dynamic_cast<CrossStitchAssistantRequest*>(&request);
    if (!assistant)
        throw std::invalid_argument("the window cross_stitch_assistant was given a request of another window");
    if (!start_window_toolkit()) return false;

    auto threads = std::make_shared<cross_stitch_assistant::PreviewThreads>();
    auto* frame = new cross_stitch_assistant::CrossStitchAssistantFrame(*assistant, threads);
    wxTheApp->SetTopWindow(frame);
    show_until_destroyed(*frame);
    // Previews still running read nothing the command is about to change, but they must not
    // outlive the process's own objects: the command goes on once the last one has ended.
    threads->wait_idle();
    return true;
}

}  // namespace korvanell::gui
