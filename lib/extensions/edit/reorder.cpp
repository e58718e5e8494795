#include "lib/extensions/edit/reorder.h"

#include "lib/i18n.h"

namespace korvanell {

void Reorder::effect() {
    const std::vector<host::Node> selected = document->selection();
    if (selected.size() < 2) {
        host::errormsg(_("Please select at least two elements to reorder."));
        return;
    }
    host::Node anchor = selected.front();
    for (std::size_t i = 1; i < selected.size(); ++i) {
        host::Node node = selected[i];
        // An object cannot move into itself: a selected group holding the first object stays.
        if (node == anchor || node.is_ancestor_of(anchor)) continue;
        node.remove();
        anchor = anchor.add_next(node);
    }
}

}  // namespace korvanell
