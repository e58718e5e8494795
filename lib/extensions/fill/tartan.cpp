#include "lib/extensions/fill/tartan.h"

#include <string>

#include "lib/gui/abort_message_request.h"
#include "lib/gui/tartan/tartan_request.h"
#include "lib/i18n.h"
#include "lib/tartan/designer.h"
#include "lib/utils/process_end.h"
#include "lib/window_module.h"

namespace korvanell {

void Tartan::effect() {
    nodes = tartan::get_tartan_nodes(document->selection());
    if (nodes.empty()) {
        show_abort_message(_("To create a tartan pattern please select at least one element with a fill color."),
                           std::string(tartan::TARTAN_DOCUMENTATION_URL));
        return;
    }

    // Without a display nobody could design anything: say so and hand the document back
    // before the metadata is read, since reading it writes its missing defaults.
    const auto no_display = [] {
        host::errormsg(_("The tartan designer needs a display to show its window; none is available here."));
    };
    if (!display_available()) return no_display();
    TartanRequest request;
    prepare_preview_request(request);
    request.outlines = nodes;
    if (!open_window(TARTAN_WINDOW, request)) return no_display();
    if (request.cancelled) {
        cancelled = true;
        exit_cancelled_dialog();
    }
}

}  // namespace korvanell
