#include "lib/gui/simulator/simulator_app.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/utils.h>

#include <stdexcept>

#include "lib/gui/app.h"
#include "lib/gui/simulator/simulator_entry.h"
#include "lib/gui/simulator/simulator_request.h"
#include "lib/gui/simulator/simulator_window.h"
#include "lib/gui/wx_text.h"

namespace korvanell::gui {

bool show_simulator(const SimulatorRequest& request) {
    if (!start_window_toolkit()) return false;

    // The display the user is looking at: the one under the pointer.
    const int index = wxDisplay::GetFromPoint(wxGetMousePosition());
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    const wxSize size(static_cast<int>(area.width * 0.8), static_cast<int>(area.height * 0.8));

    auto* window = new SimulatorWindow(nullptr, nullptr, wxColour(to_wx(request.background_color)), size);
    wxTheApp->SetTopWindow(window);
    window->Show();
    if (request.stitch_plan) window->load(*request.stitch_plan);
    window->set_page_specs(request.page_specs);
    window->go();
    show_until_destroyed(*window);
    return true;
}

bool open_simulator_window(WindowRequest& request) {
    const auto* simulator = dynamic_cast<const SimulatorRequest*>(&request);
    if (!simulator) throw std::invalid_argument("the window simulator was given a request of another window");
    return show_simulator(*simulator);
}

}  // namespace korvanell::gui
