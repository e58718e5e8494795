#pragma once

// Writes font.json beside a font's glyph file: the font's description from the options, and
// the advances, kerning pairs, spacings, units per em and glyph names read from the file.
// The document is handed back unchanged.

#include <string>

#include <nlohmann/json.hpp>

#include "lib/extensions/base.h"

namespace korvanell {

class FontFileInfo;

class LetteringGenerateJson : public KorvanellExtension {
public:
    LetteringGenerateJson();
    void effect() override;

    // The font description of the options and what was read from the font file, keys in
    // font.json's order.
    nlohmann::ordered_json font_json(const FontFileInfo& info) const;
};

}  // namespace korvanell
