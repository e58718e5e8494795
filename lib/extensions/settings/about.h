#pragma once

// The command `about`: the product's logo, version and licence in a window; the document goes
// back unchanged.

#include "lib/extensions/base.h"

namespace korvanell {

// Shows the about window; false when no window can be shown here.
class AboutKorvanellApp {
public:
    AboutKorvanellApp();
    bool shown = false;
};

class About : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;
};

}  // namespace korvanell
