/*
 * Finds or creates the one lettering group to edit and hands it to the lettering window. `effect`
 * takes the group from `get_or_create_group`, puts it in the request and reacts to the window's
 * outcome. A group without the settings attribute counts as newly made, and is removed when no
 * window can be shown.
 */
#include "lib/extensions/lettering/lettering.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/extension.h"
#include "lib/gui/abort_message_request.h"
#include "lib/gui/lettering/lettering_request.h"
#include "lib/i18n.h"
#include "lib/lettering/lettering_settings.h"
#include "lib/svg/path.h"
#include "lib/utils/process_end.h"
#include "lib/utils/system_exit.h"

namespace korvanell {

namespace {}  // namespace

Lettering::Lettering() : CommandsExtension(COMMANDS) {}

// The settings attribute is left unset on purpose of the later test: its absence tells `effect`
// that the group is new.
host::Node Lettering::create_group() {
    host::Node layer = get_current_layer();
    host::Node group = layer.add_child("svg:g");
    group.set_label(_("Korvanell Lettering"));
    group.set("transform", get_correction_transform(layer, true));
    return group;
}

host::Node Lettering::get_or_create_group() {
    const std::vector<host::Node>& selection = document->selection();
    if (selection.empty()) return create_group();

    std::vector<host::Node> groups;
    // Several selected letters of one text lead to the same ancestor group, so duplicates are
    // dropped before counting.
    const auto add = [&groups](const host::Node& node) {
        if (is_lettering_group(node) && std::find(groups.begin(), groups.end(), node) == groups.end()) {
            groups.push_back(node);
        }
    };
    for (const host::Node& node : selection) {
        add(node);
        // The ancestors are searched too, so selecting a single glyph inside a text is enough to
        // edit that text.
        for (const host::Node& ancestor : node.ancestors()) add(ancestor);
    }
    if (groups.size() > 1) {
        show_abort_message(_("Please select only one block of text."), std::string(LETTERING_TOOL_URL));
        throw SystemExit(1);
    }
    // A selection without any lettering is treated like an empty one.
    if (groups.empty()) return create_group();
    return groups.front();
}

void Lettering::effect() {
    // Without a display nobody can type: say so before anything is read or written, since
    // reading the metadata writes its missing defaults.
    const auto no_display = [] {
        host::errormsg(_("The lettering window needs a display to show its window; none is available here."));
    };
    host::Node group = get_or_create_group();
    if (!display_available()) {
        // A group made for this run holds nothing yet: it does not stay behind.
        if (!group.has(LETTERING_ATTRIBUTE)) group.remove();
        return no_display();
    }
    LetteringRequest request;
    prepare_preview_request(request);
    request.group = group;
    // False means that no window was shown, which is handled like a missing display; cancelling is
    // reported separately through the request.
    if (!open_window(LETTERING_WINDOW, request)) {
        if (!group.has(LETTERING_ATTRIBUTE)) group.remove();
        return no_display();
    }
    if (request.cancelled) {
        cancel();
        exit_cancelled_dialog();
    }
}

}  // namespace korvanell
