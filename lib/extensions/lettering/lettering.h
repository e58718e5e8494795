#pragma once

// The command `lettering`: finds the lettering group of the selection (or makes one in the
// current layer) and opens the lettering window on it. The window re-renders the text into
// the group; Apply leaves the last render and its settings in the document, Cancel ends the
// command without output. No window toolkit here: the window comes from the window module.

#include <array>
#include <string_view>

#include "host/document.h"
#include "lib/extensions/symbols/commands.h"

namespace korvanell {

class Lettering : public CommandsExtension {
public:
    // The text and its settings are chosen in the lettering window.
    static constexpr bool OPENS_WINDOW = true;
    static constexpr std::array<std::string_view, 1> COMMANDS = {"trim"};

    Lettering();
    void effect() override;

    // The lettering group to work on: the one among the selection and its ancestors, or a new
    // one. Several end the command with the one-block message and status 1.
    host::Node get_or_create_group();
    // A new, empty lettering group "Korvanell Lettering" at the end of the current layer.
    host::Node create_group();
    // The window's cancel hook.
    void cancel() { cancelled = true; }

    bool cancelled = false;
};

}  // namespace korvanell
