#pragma once

// Marks glyph elements that must end with a tie-off (`force_lock_stitches`): the last
// element of each glyph layer or of each group inside one, and elements that end a short
// distance before the next element of the same colour, where the lettering would otherwise
// run on without one.

#include <optional>

#include "host/document.h"
#include "lib/extensions/base.h"

namespace korvanell {

class LetteringForceLockStitches : public KorvanellExtension {
public:
    LetteringForceLockStitches();
    void effect() override;

private:
    void last_element_rule(const host::Node& container) const;
    void distance_rule(const host::Node& container) const;
};

}  // namespace korvanell
