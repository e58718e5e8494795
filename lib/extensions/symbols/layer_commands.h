#pragma once

// Adds the chosen layer commands to the current layer.

#include <array>
#include <span>
#include <string_view>

#include "lib/commands.h"
#include "lib/extensions/symbols/commands.h"

namespace korvanell {

class LayerCommands : public CommandsExtension {
public:
    static constexpr std::array<std::string_view, LAYER_COMMANDS.size()> COMMANDS = LAYER_COMMANDS;

    LayerCommands() : LayerCommands(COMMANDS) {}
    void effect() override;

protected:
    // For the commands that place other symbols the same way.
    explicit LayerCommands(std::span<const std::string_view> commands) : CommandsExtension(commands) {}
};

}  // namespace korvanell
