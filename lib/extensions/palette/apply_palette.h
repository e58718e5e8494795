#pragma once

// The command `apply_palette`: recolours the whole design with the nearest threads of a
// palette that the user picks in a window, and records the palette in the document so that
// exports name the threads after it.

#include <string>

#include "lib/extensions/base.h"

namespace korvanell {

class ThreadPalette;

inline constexpr const char* APPLY_PALETTE_DOCS_URL = "https://korvanell.org/docs/thread-color/#apply-palette";

class ApplyPalette : public KorvanellExtension {
public:
    // The palette is chosen in a window.
    static constexpr bool OPENS_WINDOW = true;

    void effect() override;

    // Recolours the elements (from get_elements) with the catalogue's palette of that name and
    // stores the name in the metadata `thread-palette`. False, after a message and without a
    // change, when the catalogue has no such palette.
    bool apply_palette(const std::string& name);
    // The same with a palette at hand; the name stored is the palette's.
    void apply_palette(const ThreadPalette& palette);
};

}  // namespace korvanell
