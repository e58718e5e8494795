#pragma once

// The command `palette_to_text`: draws a palette file as coloured text lines (name and
// catalogue number of each thread) in a new layer, ready to be edited and written back with
// `generate_palette`.

#include "lib/extensions/base.h"

namespace korvanell {

inline constexpr const char* PALETTE_LAYER_ID = "__korvanell_palette__";

class PaletteToText : public KorvanellExtension {
public:
    PaletteToText();
    void effect() override;
};

}  // namespace korvanell
