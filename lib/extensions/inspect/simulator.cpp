#include "lib/extensions/inspect/simulator.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "lib/elements/element.h"
#include "lib/exceptions.h"
#include "lib/extensions/export/export_plan.h"
#include "lib/gui/simulator/simulator_request.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"
#include "lib/utils/svg_data.h"
#include "lib/window_module.h"
#include "toolkit/parse.h"

namespace korvanell {

gui::PageSpecs get_page_specs(host::Document& document, const StitchPlan& plan) {
    gui::PageSpecs specs;
    const host::Node root = document.root();
    const auto length = [&](std::string_view name) {
        const std::optional<std::string> text = root.get(name);
        return text ? convert_length(*text) : 0.0;
    };
    specs.width = length("width");
    specs.height = length("height");
    const Box box = plan.bounding_box();
    specs.x = box.left;
    specs.y = box.top;

    const host::Node namedview = document.namedview(false);
    specs.page_color = get_pagecolor(namedview);
    specs.desk_color = namedview ? namedview.get("inkscape:deskcolor", "white") : "white";
    specs.border_color = namedview ? namedview.get("bordercolor", "black") : "black";
    if (namedview) {
        static constexpr std::array shown = {"true", "yes", "y", "1", "2"};
        const std::string shadow = namedview.get("inkscape:showpageshadow", "true");
        specs.show_page_shadow = std::ranges::find(shown, shadow) != shown.end();
    } else {
        specs.show_page_shadow = true;
    }
    return specs;
}

void Simulator::effect() {
    const auto no_display = [] {
        host::errormsg(_("The simulator needs a display to show its window; none is available here."));
    };
    // Without a display nobody could close the window: say so (after what stops the command in
    // any case) and hand the document back before the metadata is read, since reading it writes
    // its missing defaults.
    if (!display_available()) {
        if (get_elements()) no_display();
        return;
    }
    // The metadata first: reading it fills in missing defaults, which must not happen between
    // the sorting of the elements and their stitching.
    KorvanellMetadata metadata = get_korvanell_metadata();
    if (!get_elements()) return;

    auto plan = std::make_shared<StitchPlan>(elements_stitch_plan(*this, metadata));

    SimulatorRequest request;
    request.page_specs = get_page_specs(*document, *plan);
    request.background_color = get_pagecolor(document->namedview(false));
    request.stitch_plan = std::move(plan);
    if (!open_window(SIMULATOR_WINDOW, request)) no_display();
}

}  // namespace korvanell
