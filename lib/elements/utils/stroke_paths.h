#pragma once

// The lines a stroke is sewn along, read from any element of its shape: the stroke sews
// them, and the marker finder reads marked strokes (guide, anchor and pattern lines) the
// same way without building a stroke.

#include <string>

#include "lib/elements/capabilities.h"
#include "lib/elements/element.h"

namespace korvanell {

// The stored text of the element's `stroke_method`; "running_stitch" when there is none.
std::string stroke_method_text(const EmbroideryElement& element);

// The subpaths in document px, one point list each: for a manual stitch the path's nodes,
// cut by the clip; otherwise the flattened path, cut by the clip when `clipped`, where a
// single point becomes a line of 1 px.
EmbroideryElement::PointLists stroke_paths(const EmbroideryElement& element, StrokeMethod method, bool clipped);

}  // namespace korvanell
