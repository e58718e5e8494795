#pragma once

// Turns the SVG font in the open document into glyph layers ready to be digitised: the font
// is scaled so that a reference glyph gets the chosen height, the page fits one em, the
// font's metrics become guides, and every glyph becomes a layer "GlyphLayer-<key>" holding
// its outline on the baseline guide. The scaled font stays in defs for font.json.

#include "lib/extensions/base.h"

namespace korvanell {

class LetteringSvgFontToLayers : public KorvanellExtension {
public:
    LetteringSvgFontToLayers();
    void effect() override;
};

}  // namespace korvanell
