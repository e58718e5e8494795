#pragma once

// The command `sew_stack_editor`: edits the stitch-layer stacks of the chosen shapes (all of
// the document's without a selection) in one window with a live preview. "Apply and Quit"
// stores the stacks in their shapes; leaving in any other way stores nothing. Either way the
// document goes back to the editor. No window toolkit here: the window comes from the window
// module.

#include "lib/extensions/base.h"

namespace korvanell {

class SewStackEditor : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    static constexpr bool DEVELOPMENT_ONLY = true;

    void effect() override;
};

}  // namespace korvanell
