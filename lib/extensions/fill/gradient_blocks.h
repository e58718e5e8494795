#pragma once

// Turns a fill whose colour is a linear gradient into a stack of solid-colour fills that,
// stitched one after the other, imitate the gradient: the shape is cut into bands at the
// gradient's stops; a band beyond the first or last stop becomes one solid block, a band
// between two stops two overlapping blocks sewn in opposite directions that thin out
// towards each other's colour.

#include <string>
#include <string_view>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/utils/geometry.h"

namespace korvanell {

class FillStitch;

struct GradientBlock {
    std::string color;
    double angle = 0;  // stitch angle, radians
    bool is_gradient = false;
};

class GradientBlocks : public KorvanellExtension {
public:
    GradientBlocks();
    void effect() override;

    // The block polygons of a fill with a linear gradient (document px) and the parallel
    // records, in the order they are made.
    static std::pair<std::vector<Geometry>, std::vector<GradientBlock>> gradient_shapes_and_attributes(
        const FillStitch& fill);
    // The text when it reads as a colour, else "black".
    static std::string verify_color(std::string_view color);
    // A number with two decimals, a blank in front when it is not negative (" 90.00", "-45.00").
    static std::string number_text(double value);
};

}  // namespace korvanell
