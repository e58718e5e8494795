/*
 * Runs the designer as one blocking call: it checks the request, starts the toolkit, builds the
 * window around the settings panel and returns after the window is gone. A cancel travels back to
 * the caller through the request's own flag.
 */
#include <wx/app.h>

#include <stdexcept>
#include <utility>

#include "lib/gui/app.h"
#include "lib/gui/simulator/split_simulator_window.h"
#include "lib/gui/tartan/main_panel.h"
#include "lib/gui/tartan/tartan_entry.h"
#include "lib/gui/tartan/tartan_request.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

bool open_tartan_window(WindowRequest& request) {
    auto* tartan = dynamic_cast<TartanRequest*>(&request);
    // Checked before the toolkit starts, so a wrong request throws even where no window could
    // open.
    if (!tartan) throw std::invalid_argument("the window tartan was given a request of another window");
    if (!start_window_toolkit()) return false;

    TartanKeywords keywords{tartan->document, tartan->outlines, tartan->collapse_len_mm, tartan->min_stitch_len_mm};
    SplitSimulatorOptions options;
    options.background_color = tartan->background_color;
    // Holds a bare pointer to the caller's request, so it must not run after this function has
    // returned.
    options.on_cancel = [tartan] { tartan->cancelled = true; };
    options.target_duration = 1.0;
    auto* frame = new SplitSimulatorWindow(panel_factory<TartanMainPanel>(keywords), to_wx(_("Korvanell Tartan")),
                                           std::move(options));
    wxTheApp->SetTopWindow(frame);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
