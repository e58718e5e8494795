/*
 * Checks that the selection has elements a tartan can fill, then hands them to the design window
 * with the two stitch length settings and the page colour, all in one request object.
 */
#include "lib/extensions/tartan.h"

#include <string>

#include "lib/gui/abort_message_request.h"
#include "lib/gui/tartan/tartan_request.h"
#include "lib/i18n.h"
#include "lib/tartan/designer.h"
#include "lib/utils/process_end.h"
#include "lib/utils/svg_data.h"
#include "lib/window_module.h"

namespace korvanell {

void Tartan::effect() {
    nodes = tartan::get_tartan_nodes(document->selection());
    if (nodes.empty()) {
        show_abort_message(_("To create a tartan pattern please select at least one element with a fill color."),
                           std::string(tartan::TARTAN_DOCUMENTATION_URL));
        return;
    }

    KorvanellMetadata metadata = get_korvanell_metadata();
    TartanRequest request;
    request.document = document.get();
    // The request gets its own copy of the list, while `nodes` stays with the extension.
    request.outlines = nodes;
    request.collapse_len_mm = metadata.number("collapse_len_mm");
    request.min_stitch_len_mm = metadata.number("min_stitch_len_mm");
    request.background_color = get_pagecolor(document->namedview(false));
    // Without a display nobody could design anything: say so and hand the document back.
    if (!open_window(TARTAN_WINDOW, request)) {
        host::errormsg(_("The tartan designer needs a display to show its window; none is available here."));
        return;
    }
    // The window answers through the same request it was opened with. The extension's own flag is
    // set first, so it already holds when exit_cancelled_dialog() runs.
    if (request.cancelled) {
        cancelled = true;
        exit_cancelled_dialog();
    }
}

}  // namespace korvanell
