/*
 * Builds messages from a position and an optional label, and joins the kind's name and that label
 * into a title.
 */
#include "lib/elements/validation.h"

#include <stdexcept>

namespace korvanell {

ValidationMessage::ValidationMessage(const Point& position_, std::string label_)
    : position(position_), label(std::move(label_)) {}

ValidationMessage::ValidationMessage(double x, double y, std::string label_)
    : position(x, y), label(std::move(label_)) {}

namespace {
Point point_of(const Geometry& point) {
    // The tests run left to right, so type and coordinates are read only from a geometry that is
    // neither null nor empty.
    if (point.is_null() || point.is_empty() || point.type() != geos::GeomType::Point)
        throw std::invalid_argument("a validation message needs a point as its position");
    return {point.x(), point.y()};
}
}  // namespace

ValidationMessage::ValidationMessage(const Geometry& point, std::string label_)
    : position(point_of(point)), label(std::move(label_)) {}

std::string ValidationMessage::title() const {
    std::string text = name().value_or("");
    if (!label.empty()) text += " (" + label + ")";
    return text;
}

}  // namespace korvanell
