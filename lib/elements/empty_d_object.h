#pragma once

// Stands for a stitchable shape whose path is empty: nothing to stitch, one warning.

#include "lib/elements/element.h"

namespace korvanell {

class EmptyD : public ObjectTypeWarning {
    KORVANELL_VALIDATION_KIND(ObjectTypeWarning)
};

class EmptyDObject : public EmbroideryElement {
public:
    using EmbroideryElement::EmbroideryElement;

    // Other parts of the program compare this exact text.
    std::string_view name() const override { return "EmtpyD"; }
    std::optional<std::string> element_name() const override;

    // An empty shape: there is no geometry.
    Geometry shape() const override;
    std::optional<Point> first_stitch() const override { return std::nullopt; }
    std::optional<ElementPaint> color() const override;
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup*, const EmbroideryElement*) override { return {}; }
    std::vector<ValidationMessagePtr> validation_warnings() const override;
};

// The paint every placeholder reports.
ElementPaint placeholder_color();

}  // namespace korvanell
