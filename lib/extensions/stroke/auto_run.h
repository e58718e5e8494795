#pragma once

// Turns the selected running-stitch strokes into one continuous route of new paths that
// replace them (see lib/routing/auto_run.h).

#include <array>
#include <string_view>

#include "lib/extensions/symbols/commands.h"

namespace korvanell {

class AutoRun : public CommandsExtension {
public:
    // Its one command option: trims after long jumps.
    static constexpr std::array<std::string_view, 1> COMMANDS = {"trim"};

    AutoRun();
    void effect() override;
};

}  // namespace korvanell
