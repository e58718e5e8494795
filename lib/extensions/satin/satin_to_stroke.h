#pragma once

// Replaces each selected satin column by a running stitch along its middle, drawn dashed.

#include <string>

#include "lib/extensions/base.h"

namespace korvanell {

class EmbroideryElement;

class SatinToStroke : public KorvanellExtension {
public:
    SatinToStroke();
    void effect() override;

    static std::string path_style(const EmbroideryElement& element);
};

}  // namespace korvanell
