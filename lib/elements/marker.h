#pragma once

// Stands for a shape that carries one of the program's markers: it changes its
// neighbours' stitches and is never stitched itself.

#include "lib/elements/element.h"

namespace korvanell {

class MarkerWarning : public ObjectTypeWarning {
    KORVANELL_VALIDATION_KIND(ObjectTypeWarning)
};

class MarkerObject : public EmbroideryElement {
public:
    using EmbroideryElement::EmbroideryElement;

    std::string_view name() const override { return "Marker"; }

    // Marked shapes have no stitch geometry of their own: an empty shape.
    Geometry shape() const override;
    std::optional<Point> first_stitch() const override { return std::nullopt; }
    std::optional<ElementPaint> color() const override;
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup*, const EmbroideryElement*) override { return {}; }
    std::vector<ValidationMessagePtr> validation_warnings() const override;
};

}  // namespace korvanell
