#pragma once

// Jump stitches between consecutive elements of one colour get a trim (or a stop) on the
// element before the jump: its trim_after (stop_after) parameter, or a command symbol.

#include "lib/extensions/base.h"

namespace korvanell {

class JumpToTrim : public KorvanellExtension {
public:
    JumpToTrim();
    void effect() override;

private:
    void add_command(EmbroideryElement& element);
};

}  // namespace korvanell
