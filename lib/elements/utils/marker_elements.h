#pragma once

// The marker finder: the marked shapes beside a node (lib/elements/utils/marker_shapes.h) read
// as elements, strokes and satin columns. The element base class stitches with what it finds,
// but those kinds are built on the base class: so the base class reaches the finder through
// these functions, defined in lib/elements/utils/markers.cpp above the kinds, instead of
// including the module that builds on its own.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/utils/geometry.h"

namespace korvanell {

struct MarkerStrokeData {
    host::Node marker_element;
    std::vector<long long> pattern_interval;  // never empty
    long long pattern_offset = 0;
};

// The marked siblings of a node, in document order.
struct MarkerElements {
    std::vector<Geometry> fill;    // multi-polygons of marked shapes with a fill
    std::vector<Geometry> stroke;  // multi-lines of marked strokes that are no satin
    // Marked strokes whose satin_column parameter is true; callers read them as satins.
    std::vector<host::Node> satin;
    std::vector<MarkerStrokeData> stroke_data;  // one per entry of `stroke`
};

MarkerElements get_marker_elements(const host::Node& node, std::string_view marker, bool get_fills = true,
                                   bool get_strokes = true, bool get_satins = false);
// The collection as plain data for cache keys (geometries as well-known text, nodes as ids).
nlohmann::ordered_json get_marker_elements_cache_key_data(const host::Node& node, std::string_view marker);
// The well-known texts of the pattern fills, then of the pattern strokes.
std::vector<std::string> get_patterns_cache_key_data(const host::Node& node);
// What get_marker_elements_cache_key_data gives where there is no marker element.
const nlohmann::ordered_json& empty_marker_elements_cache_key_data();

// Applies the node's pattern siblings to finished groups (apply_fill_pattern, apply_stroke_pattern).
void apply_patterns(std::vector<StitchGroup>& groups, const host::Node& node);

}  // namespace korvanell
