#pragma once

// The command `lettering_font_sample`: lays every glyph of a font's glyph list into lines of
// a chosen width, in a new layer "Font Sample", so that a font author sees the whole font at
// once. The window (from the window module) only gathers the choices; the sample itself is
// placed here, without the window toolkit.

#include <string>

#include "host/document.h"
#include "lib/extensions/base.h"
#include "lib/lettering/font.h"

namespace korvanell {

struct FontSampleRequest;

// The sample text: the glyph names of the list with line breaks where a line is full, and
// whether the list no longer matches the glyphs of the variant.
struct FontSampleText {
    std::string text;
    bool outdated = false;
};

// Fills lines no wider than `max_line_width` user units, `k` being user units per glyph unit.
FontSampleText fill_sample_lines(const Font& font, const FontVariant& variant, double k, double max_line_width);

// Places the glyphs of `text` into `layer` (glyph units, one group per line) with the
// renderer's command and clip fix-ups, colour sorts the whole sample when asked and the font
// is sortable, and brings in the command and marker symbols.
void render_sample(Font& font, const FontVariant& variant, host::Node layer, const std::string& text, bool color_sort);

// The warning for a glyph list that no longer matches the glyph files.
std::string outdated_glyph_list_message(const std::string& font_name);

// Apply: scales the layer by the chosen scale, stores the two numbers in the global settings,
// fills the lines of the chosen direction, writes the warning when the list is outdated and
// renders the sample. Nothing happens for a font without the chosen direction.
void apply_font_sample(Font& font, host::Node layer, const FontSampleRequest& choices);

class LetteringFontSample : public KorvanellExtension {
public:
    // The font and the sample's settings are chosen in a window.
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;
};

}  // namespace korvanell
