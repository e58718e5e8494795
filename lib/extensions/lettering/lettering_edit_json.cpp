#include "lib/extensions/lettering/lettering_edit_json.h"

#include "lib/gui/edit_json/edit_json_entry.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/window_module.h"

namespace korvanell {

void LetteringEditJson::effect() {
    const auto no_display = [] {
        host::errormsg(_("The font JSON editor needs a display to show its window; none is available here."));
    };
    // Asked before anything is read: reading the metadata writes its missing defaults.
    if (!display_available()) return no_display();

    // The preview's layer: its transform undoes the page's, so that glyph coordinates in px
    // land on the page as drawn.
    host::Node layer = svg().add_child("svg:g");
    layer.set("inkscape:groupmode", "layer");
    if (const std::string correction = get_correction_transform(layer, true); !correction.empty()) {
        layer.set("transform", correction);
    }

    LetteringEditJsonRequest request;
    prepare_preview_request(request);
    request.layer = layer;
    bool shown = false;
    try {
        shown = open_window(EDIT_JSON_WINDOW, request);
    } catch (...) {
        layer.remove();
        throw;
    }
    layer.remove();
    if (!shown) no_display();
}

}  // namespace korvanell
