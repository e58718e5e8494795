#pragma once

// The command `png_realistic`: the stitch plan drawn as realistic stitch shapes, exported as PNG
// by Inkscape's command line (the routines of lib/extensions/export/png_simple.h).

#include <string>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

class PngRealistic : public KorvanellExtension {
public:
    PngRealistic();
    // Writes the PNG to standard output and throws SystemExit{0}; with nothing to embroider it
    // returns after the no-elements messages, leaving the document unchanged.
    void effect() override;
};

}  // namespace korvanell
