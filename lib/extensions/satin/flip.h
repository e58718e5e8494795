#pragma once

// Exchanges the two rails of each selected satin column, so that its zig-zag starts on the
// other side. The node is rewritten in place, in its own coordinates.

#include "lib/extensions/base.h"

namespace korvanell {

class SatinColumn;

class Flip : public KorvanellExtension {
public:
    Flip();
    void effect() override;

    // Rewrites the satin's node with its rails in each other's place.
    static void flip(const SatinColumn& satin);
};

}  // namespace korvanell
