#pragma once

// Replaces each selected path (typically a stitch path read from a machine file) by the
// smoothed outline of the area that its line covers.

#include <string>

#include "lib/extensions/base.h"

namespace korvanell {

class Outline : public KorvanellExtension {
public:
    Outline();
    void effect() override;

    // Outlines a path, or every path inside a group; anything else gets a message.
    void element_to_outline(const host::Node& node);
    // The outline's path data in the path's own coordinates; empty when no ring is left.
    std::string get_outline(const host::Node& path) const;

private:
    double threshold_ = 0;
    double buffer_ = 0;
    double smoothness_ = 0;
    double inset_ = 0;
};

}  // namespace korvanell
