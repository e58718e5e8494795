/*
 * Opens the standalone simulator for a request and returns only after its window has been
 * destroyed. The entry function checks the request's real type first, then the toolkit is started
 * before the display is measured or a window is built.
 */
#include "lib/gui/simulator/simulator_app.h"

#include <wx/app.h>

#include <stdexcept>

#include "lib/gui/app.h"
#include "lib/gui/simulator/simulator_entry.h"
#include "lib/gui/simulator/simulator_request.h"
#include "lib/gui/simulator/simulator_window.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"

namespace korvanell::gui {

bool show_simulator(const SimulatorRequest& request) {
    if (!start_window_toolkit()) return false;

    // Four fifths of the display, with fractions cut off by the casts: 1366 x 768 gives 1092 x
    // 614.
    const wxRect area = user_display_area();
    const wxSize size(static_cast<int>(area.width * 0.8), static_cast<int>(area.height * 0.8));

    auto* window = new SimulatorWindow(nullptr, nullptr, wxColour(to_wx(request.background_color)), size);
    wxTheApp->SetTopWindow(window);
    window->Show();
    // A request without a plan still opens the window. Playback starts last, once plan and page
    // are in place.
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
