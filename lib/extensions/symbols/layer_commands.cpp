#include "lib/extensions/symbols/layer_commands.h"

#include "lib/i18n.h"

namespace korvanell {

void LayerCommands::effect() {
    const std::vector<std::string> commands = chosen_commands();
    if (commands.empty()) {
        host::errormsg(_("Please choose one or more commands to add."));
        return;
    }
    // The host's current layer: the document root when none is current, where layer
    // commands are refused and global ones are placed.
    add_layer_commands(document->current_layer(), commands);
}

}  // namespace korvanell
