#pragma once

// Turns the selected running-stitch strokes into redwork: every line sewn twice, an
// underpath and then the top pass the opposite way, in one group of new paths per colour
// (see lib/routing/redwork.h).

#include "lib/extensions/base.h"

namespace korvanell {

class Redwork : public KorvanellExtension {
public:
    Redwork();
    void effect() override;
};

}  // namespace korvanell
