#pragma once

// The command `png_realistic`: the stitch plan drawn as realistic stitch shapes, exported as PNG
// by Inkscape's command line (the routines of lib/extensions/export/png_simple.h).

#include <string>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

class PngRealistic : public KorvanellExtension {
public:
    static constexpr host::FileType FILE_TYPE{".png", "image/png", "Realistic stitch picture"};

    PngRealistic();
    void parse_arguments(const std::vector<std::string>& args) override;
    // Writes the PNG to standard output and throws SystemExit{0}; with nothing to embroider it
    // returns after the no-elements messages, and the run writes nothing.
    void effect() override;
    bool writes_document() const override { return false; }
};

}  // namespace korvanell
