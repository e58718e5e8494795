#pragma once

// Stands for an SVG image: never stitched, one warning. Its outline is offered to the
// image conversion and the troubleshooting tool.

#include "lib/elements/element.h"

namespace korvanell {

class ImageTypeWarning : public ObjectTypeWarning {
    KORVANELL_VALIDATION_KIND(ObjectTypeWarning)
};

class ImageObject : public EmbroideryElement {
public:
    using EmbroideryElement::EmbroideryElement;

    std::string_view name() const override { return "Image"; }

    // The image's rectangle in document px, clipped by the node's clip shape, as a
    // multipolygon of the parts larger than 3 px².
    Geometry shape() const override;
    // The unclipped rectangle.
    Geometry original_shape() const;
    // The centre of the image's bounding box; the node needs a parent.
    Point center() const;

    std::optional<Point> first_stitch() const override { return std::nullopt; }
    std::optional<ElementPaint> color() const override;
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup*, const EmbroideryElement*) override { return {}; }
    std::vector<ValidationMessagePtr> validation_warnings() const override;
};

// The centre of the node's bounding box under the node transform of its parent.
Point bounding_box_center(const host::Node& node);

}  // namespace korvanell
