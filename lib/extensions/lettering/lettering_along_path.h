#pragma once

// The command `lettering_along_path`: lays the text of a selected lettering group along a
// selected path.

#include "host/document.h"
#include "lib/extensions/base.h"

namespace korvanell {

// The lettering group and the path that the selection names: the first group that carries
// lettering settings (an object inside such a group counts as the group) and the first
// stitchable shape outside any lettering group, in selection order. Either is null when the
// selection has none.
struct LetteringAndPath {
    host::Node lettering_group;
    host::Node path;
};
LetteringAndPath find_lettering_and_path(const std::vector<host::Node>& selection);

// How the dialogs of this command and of batch lettering offer where a text lies along the
// path and which height of a line lies on it.
host::OptionGui text_position_gui();
host::OptionGui vertical_alignment_gui();

class LetteringAlongPath : public KorvanellExtension {
public:
    LetteringAlongPath();
    void effect() override;
};

}  // namespace korvanell
