#include "lib/extensions/settings/params.h"

#include <string>
#include <vector>

#include "host/extension.h"
#include "lib/classification/embroidery_classes.h"
#include "lib/gui/params/params_request.h"
#include "lib/i18n.h"
#include "lib/utils/process_end.h"
#include "lib/window_module.h"

namespace korvanell {

namespace {

std::string no_display_message() {
    return _("The parameter dialog needs a display to show its window; none is available here.");
}

}  // namespace

void Params::effect() {
    // Without a display nobody could use the dialog: say so before anything is read that
    // writes (the classification reads the metadata, which fills in its defaults), so the
    // document goes back exactly as it came.
    if (!display_available()) {
        host::errormsg(no_display_message());
        return;
    }

    const std::vector<host::Node> nodes = get_nodes();
    // Nothing to edit: the messages, no window, and the document goes back.
    if (!has_valid_objects(nodes)) {
        no_elements_error();
        return;
    }

    ParamsRequest request;
    prepare_preview_request(request);
    request.nodes = nodes;

    if (!open_window(PARAMS_WINDOW, request)) {
        host::errormsg(no_display_message());
        return;
    }
    if (request.no_valid_objects) {
        no_elements_error();
        return;
    }
    if (request.cancelled) {
        cancelled = true;
        // Nothing the dialog wrote reaches the host.
        exit_cancelled_dialog();
    }
}

}  // namespace korvanell
