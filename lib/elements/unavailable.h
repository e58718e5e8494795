#pragma once

// Stands for a shape that asks to be stitched as an element kind this build cannot stitch
// yet (capabilities.h): it gives no stitches and one validation error naming what is
// missing, so that the shape is reported instead of vanishing from the design.

#include "lib/elements/element.h"

namespace korvanell {

class SatinColumnNotAvailableError : public NotAvailableError {
    KORVANELL_VALIDATION_KIND(NotAvailableError)
};

// A stroke marked as a satin column, while satin columns are not built.
class UnavailableSatinColumn : public EmbroideryElement {
public:
    using EmbroideryElement::EmbroideryElement;

    static constexpr std::string_view NAME = "UnavailableSatinColumn";
    std::string_view name() const override { return NAME; }
    std::optional<std::string> element_name() const override;

    // No stitch geometry: an empty shape.
    Geometry shape() const override;
    std::optional<Point> first_stitch() const override { return std::nullopt; }
    // The stroke the column would be sewn with.
    std::optional<ElementPaint> color() const override;
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup*, const EmbroideryElement*) override { return {}; }
    // One error at the first point of the path.
    std::vector<ValidationErrorPtr> validation_errors() const override;
};

}  // namespace korvanell
