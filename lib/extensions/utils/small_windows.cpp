/*
 * Runs dialogs from constructors: each fills a request, passes it to open_window() and reads any
 * answer from that same request afterwards. A false return means that no window was shown, and the
 * user gets an error message instead. The request dies with the constructor, so results are
 * written elsewhere before it ends.
 */
#include "lib/extensions/utils/small_windows.h"

#include <utility>

#include "lib/extensions/utils/swatches.h"
#include "lib/gui/small_window_requests.h"
#include "lib/i18n.h"
#include "lib/threads/catalog.h"
#include "lib/utils/settings.h"
#include "lib/window_module.h"

namespace korvanell {

namespace {

void no_display() { host::errormsg(_("This window needs a display; none is available here.")); }

}  // namespace

ApplyPaletteApp::ApplyPaletteApp() {
    ApplyPaletteRequest request;
    request.palette_names = thread_catalog().palette_names();
    // A stored value of another type leaves the request's field untouched.
    if (const auto last = global_settings().get("last_applied_palette"); last.is_string())
        request.last_applied_palette = last.get<std::string>();
    if (!open_window(APPLY_PALETTE_WINDOW, request)) {
        no_display();
        return;
    }
    if (request.palette) set_palette(*request.palette);
}

void ApplyPaletteApp::set_palette(const std::string& name) {
    palette = name;
    global_settings().set("last_applied_palette", name);
}

ElementInfoApp::ElementInfoApp(std::vector<ListItem> list_items, std::string export_txt) {
    ElementInfoRequest request;
    request.list_items = std::move(list_items);
    request.export_txt = std::move(export_txt);
    if (!open_window(ELEMENT_INFO_WINDOW, request)) no_display();
}

SelectionToPatternApp::SelectionToPatternApp(nlohmann::ordered_json& settings) {
    SelectionToPatternRequest request;
    // A pointer, so changes made through it reach the caller's mapping directly.
    request.settings = &settings;
    if (!open_window(SELECTION_TO_PATTERN_WINDOW, request)) no_display();
}

GenerateSwatchesApp::GenerateSwatchesApp(host::EffectExtension& extension, std::vector<ParamOption> choices) {
    GenerateSwatchesRequest request;
    request.choices = std::move(choices);
    if (!open_window(GENERATE_SWATCHES_WINDOW, request)) {
        no_display();
        return;
    }
    // `choices` was moved into the request above and has to be read from there.
    if (request.answer) generate_swatches(extension.document->selection(), *request.answer, request.choices);
}

}  // namespace korvanell
