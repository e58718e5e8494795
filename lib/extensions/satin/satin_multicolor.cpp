/*
 * Gathers the satins into a request, passes it to the designer window and turns the outcome into
 * the command's end: a message without satins or display, the cancel exit after a cancelled
 * request, otherwise a normal return.
 */
#include "lib/extensions/satin/satin_multicolor.h"

#include <memory>
#include <string>

#include "lib/elements/satin_column.h"
#include "lib/gui/abort_message_request.h"
#include "lib/gui/satin_multicolor/satin_multicolor_request.h"
#include "lib/i18n.h"
#include "lib/utils/process_end.h"
#include "lib/utils/svg_data.h"

namespace korvanell {

void SatinMulticolor::effect() {
    get_elements();
    SatinMulticolorRequest request;
    for (const auto& element : elements) {
        if (element->name() == SatinColumn::NAME)
            request.satins.push_back(std::static_pointer_cast<SatinColumn>(element));
    }
    // The request holds shared pointers, so its satins outlive this list.
    elements.clear();
    if (request.satins.empty()) {
        show_abort_message(_("Please select at least one satin column."), std::string(SATIN_MULTICOLOR_URL));
        return;
    }

    request.document = document.get();
    request.background_color = get_pagecolor(document->namedview(false));
    if (!open_window(SATIN_MULTICOLOR_WINDOW, request)) {
        // Without a display nobody can design: say so and hand the document back unchanged.
        host::errormsg(_("The multicolor satin designer needs a display to show its window; none is available here."));
        return;
    }
    // The member decides the exit, so an earlier call of cancel() counts as well as the request's
    // flag.
    if (request.cancelled) cancel();
    if (cancelled) exit_cancelled_dialog();
}

}  // namespace korvanell
