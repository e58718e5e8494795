#pragma once

// The command `lettering_edit_json`: the font JSON editor, in which a font author checks and
// changes the font.json of an installed font against a live stitch preview of its glyphs and
// kerning pairs. The preview draws into a temporary layer that is gone again when the command
// returns, so the document goes back unchanged. No window toolkit here: the editor comes from
// the window module.

#include "lib/extensions/base.h"

namespace korvanell {

class LetteringEditJson : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;
};

}  // namespace korvanell
