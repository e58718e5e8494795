#pragma once

// Linear gradients as the gradient fill reads them.
//
// A gradient element may take its attributes and stops from the gradient it links to
// (`xlink:href` or `href`), and that one from the next: x1, y1, x2, y2 come from the first
// linear gradient of the chain that has them, gradientUnits and gradientTransform from the
// first gradient of any kind that has them, and the stops from the first gradient that has
// stop children. A chain that loops back on itself ends where it repeats.
//
// Coordinates: numbers, lengths with an absolute unit, or percentages (read as fractions,
// which is what they mean under the default objectBoundingBox units). Defaults: x1 = y1 =
// y2 = 0 and x2 = 100 %.
// Stops: offset as number or percentage, clamped to [0, 1] and never below the offset of the
// stop before it; colour and opacity are the stop's computed stop-color (default "black")
// and stop-opacity (default "1"). An unreadable coordinate or offset throws ValueError.

#include <string>
#include <vector>

#include "host/document.h"
#include "host/style.h"
#include "host/transform.h"
#include "toolkit/box.h"
#include "toolkit/point.h"

namespace host {

using toolkit::Box;
using toolkit::Point;

struct GradientStop {
    Node node;
    double offset = 0;
    std::string color;    // computed stop-color text
    std::string opacity;  // computed stop-opacity text
};

class LinearGradient {
public:
    // Throws ValueError when the element is no linearGradient.
    explicit LinearGradient(Node element);

    static bool is_linear_gradient(const Node& node);

    Node node() const { return node_; }
    // The element itself followed by the gradients it links to, without repeats.
    std::vector<Node> href_chain() const;

    // "objectBoundingBox" (default) or "userSpaceOnUse".
    std::string units() const;
    bool user_space() const { return units() == "userSpaceOnUse"; }
    Transform gradient_transform() const;

    double x1() const;
    double y1() const;
    double x2() const;
    double y2() const;
    Point start() const { return {x1(), y1()}; }
    Point end() const { return {x2(), y2()}; }

    std::vector<GradientStop> stops() const;

    // The gradient vector in the user space of the painted element: gradientTransform
    // applied, and for objectBoundingBox units mapped onto `object_box`.
    std::pair<Point, Point> user_space_vector(const Box& object_box) const;

    // Folds the gradientTransform into x1, y1, x2 and y2 of this element and drops the
    // transform, changing the document. The gradient vector's ends stay where they were
    // drawn; a rotation or skew no longer turns the stripes, which then stand at right
    // angles to the vector.
    void apply_transform();

private:
    Node node_;

    // The first value of `name` along the chain; linear-only attributes skip other kinds.
    std::optional<std::string> chain_attribute(std::string_view name, bool linear_only) const;
    double coordinate(std::string_view name, double fallback) const;
};

}  // namespace host
