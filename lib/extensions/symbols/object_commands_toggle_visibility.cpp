#include "lib/extensions/symbols/object_commands_toggle_visibility.h"

#include "host/style.h"
#include "lib/svg/tags.h"

namespace korvanell {

void ObjectCommandsToggleVisibility::effect() {
    std::vector<host::Node> groups;
    svg().walk([&](host::Node node) {
        if (node.has_tag(SVG_GROUP_TAG) && node.get("id", "").starts_with("command_group")) groups.push_back(node);
        return true;
    });
    if (groups.empty()) return;

    // The first group decides for all: hidden ones are all shown, anything else hides all.
    const host::Style first(groups.front().get("style", ""));
    const std::string display = first.get("display", "inline") == "none" ? "inline" : "none";
    for (host::Node group : groups) {
        host::Style style(group.get("style", ""));
        style.set("display", display);
        group.set("style", style.to_string());
    }
}

}  // namespace korvanell
