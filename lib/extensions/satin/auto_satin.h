#pragma once

// Routes the selected satin columns (and the running-stitch strokes among them) into one
// sewing order of new satins and running stitches (see lib/routing/auto_satin.h).

#include <array>
#include <string_view>

#include "lib/extensions/symbols/commands.h"

namespace korvanell {

class AutoSatin : public CommandsExtension {
public:
    // Its one command option: trims after long jumps.
    static constexpr std::array<std::string_view, 1> COMMANDS = {"trim"};

    AutoSatin();
    void effect() override;
};

}  // namespace korvanell
