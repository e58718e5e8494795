#pragma once

// Replaces the selected clones by real copies of what they show. A copy takes the clone's
// place in the stitching order at the end of the clone's parent, its id, and the commands
// of the copied object, connected to it.

#include "lib/extensions/base.h"

namespace korvanell {

class UnlinkClone : public KorvanellExtension {
public:
    UnlinkClone();
    void effect() override;
};

}  // namespace korvanell
