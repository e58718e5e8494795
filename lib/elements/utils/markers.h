#pragma once

// Markers that make a shape an auxiliary shape for the embroidery objects beside it:
// "pattern" (changes the stitches of its group's other objects), "guide-line" and
// "anchor-line" (guides for guided fill and ripple stitch). A shape carries a marker when
// its style attribute holds "marker-start:url(#korvanell-<name>-marker". Marked shapes are
// never stitched themselves.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/utils/geometry.h"

namespace korvanell {

inline constexpr std::array<std::string_view, 3> MARKER = {"anchor-line", "pattern", "guide-line"};

// "korvanell-<name>-marker"
std::string marker_id(std::string_view marker);

// The marker file (marker.svg of the symbols folder); read once per process.
std::filesystem::path marker_path();

// Copies the marker definition into the document's defs unless the defs (any depth)
// already holds an element with its id. A marker missing from the marker file throws
// std::runtime_error.
void ensure_marker(const host::Node& svg, std::string_view marker);
// Ensures every auxiliary marker used inside the group and points its users at the one
// definition (suffixed copies of a marker id are redirected).
void ensure_marker_symbols(const host::Node& group);
// Ensures the definition and sets "marker-<position>" in the node's style.
void set_marker(host::Node node, std::string_view position, std::string_view marker);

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
// False when no sibling of the node (nor the node) can be a marker element for it: then
// every collection above is empty, and the key data are those of an empty collection.
bool may_have_marker_siblings(const host::Node& node);
// What get_marker_elements_cache_key_data gives where there is no marker element.
const nlohmann::ordered_json& empty_marker_elements_cache_key_data();

// True when the node's style attribute carries one of the markers (all of MARKER when
// the list is empty).
bool has_marker(const host::Node& node, const std::vector<std::string_view>& markers = {});
// True when any child of the node's parent carries an auxiliary marker.
bool is_grouped_with_marker(const host::Node& node);

// Applies the node's pattern siblings to finished groups: fill patterns remove the inner
// stitches inside them, stroke patterns add needle points where stitches cross them.
void apply_patterns(std::vector<StitchGroup>& groups, const host::Node& node);
// The two steps on their own.
void apply_fill_pattern(std::vector<StitchGroup>& groups, const GeometryView& pattern);
void apply_stroke_pattern(std::vector<StitchGroup>& groups, const GeometryView& pattern,
                          const std::vector<long long>& interval, long long offset);

}  // namespace korvanell
