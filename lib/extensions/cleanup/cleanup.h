#pragma once

// Removes what cannot be stitched or only clutters the design: fills of too small an area,
// strokes and satin columns too short to sew, paths without path data, and empty groups and
// layers; a dry run only lists them.

#include "lib/extensions/base.h"

namespace korvanell {

class Cleanup : public KorvanellExtension {
public:
    Cleanup();
    void effect() override;
};

}  // namespace korvanell
