#pragma once

// Writes the colour sort index, which orders a font's elements when the lettering sorts
// them by colour, on the paths and command groups of the selection.

#include "host/document.h"
#include "lib/extensions/base.h"

namespace korvanell {

class LetteringSetColorSortIndex : public KorvanellExtension {
public:
    LetteringSetColorSortIndex();
    void effect() override;

private:
    void set_index(host::Node node, const std::string& index);
};

}  // namespace korvanell
