#pragma once

// Adds the chosen global commands (export origin, stop position) to the current layer.

#include <array>
#include <string_view>

#include "lib/commands.h"
#include "lib/extensions/symbols/layer_commands.h"

namespace korvanell {

class GlobalCommands : public LayerCommands {
public:
    static constexpr std::array<std::string_view, GLOBAL_COMMANDS.size()> COMMANDS = GLOBAL_COMMANDS;

    GlobalCommands() : LayerCommands(COMMANDS) {}
};

}  // namespace korvanell
