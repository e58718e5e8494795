#pragma once

// Stands for an SVG text: never stitched, one warning pointing at it.

#include "lib/elements/element.h"

namespace korvanell {

class TextTypeWarning : public ObjectTypeWarning {
    KORVANELL_VALIDATION_KIND(ObjectTypeWarning)
};

class TextObject : public EmbroideryElement {
public:
    using EmbroideryElement::EmbroideryElement;

    std::string_view name() const override { return "Text"; }
    std::optional<std::string> element_name() const override;

    // The centre of the text's bounding box; the node needs a parent.
    Point pointer() const;

    // Text has no stitch geometry: an empty shape.
    Geometry shape() const override;
    std::optional<Point> first_stitch() const override { return std::nullopt; }
    std::optional<ElementPaint> color() const override;
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup*, const EmbroideryElement*) override { return {}; }
    std::vector<ValidationMessagePtr> validation_warnings() const override;
};

}  // namespace korvanell
