#include "lib/extensions/settings/sew_stack_editor.h"

#include <memory>

#include "lib/gui/sew_stack/sew_stack_request.h"
#include "lib/i18n.h"
#include "lib/sew_stack/sew_stack.h"
#include "lib/sew_stack/sew_stack_editor_model.h"
#include "lib/window_module.h"

namespace korvanell {

void SewStackEditor::effect() {
    const std::vector<host::Node> nodes = get_nodes();
    if (nodes.empty()) {
        no_elements_error();
        return;
    }
    SewStackEditorRequest request;
    std::vector<SewStack*> stacks;
    for (const host::Node& node : nodes) {
        request.stacks.push_back(std::make_shared<SewStack>(node));
        stacks.push_back(request.stacks.back().get());
    }
    // Row i of the window stands for layer i of every stack: stacks of other kinds cannot be
    // edited together. Checked before any window opens; the failure is the program's own.
    check_same_layer_kinds(stacks);

    // Without a display nobody can edit: say so and hand the document back before the
    // metadata is read, since reading it writes its missing defaults.
    const auto no_display = [] {
        host::errormsg(_("The stitch-layer editor needs a display to show its window; none is available here."));
    };
    if (!display_available()) return no_display();
    prepare_preview_request(request);
    if (!open_window(SEW_STACK_EDITOR_WINDOW, request)) return no_display();
}

}  // namespace korvanell
