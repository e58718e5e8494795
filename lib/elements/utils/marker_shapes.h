#pragma once

// Markers that make a shape an auxiliary shape for the embroidery objects beside it:
// "pattern" (changes the stitches of its group's other objects), "guide-line" and
// "anchor-line" (guides for guided fill and ripple stitch). A shape carries a marker when
// its style attribute holds "marker-start:url(#korvanell-<name>-marker". Marked shapes are
// never stitched themselves.
//
// This module knows the markers and what pattern shapes do to stitches; reading the marked
// shapes as elements is the work of the element base class (lib/elements/element.h).

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/utils/geometry.h"

namespace korvanell {

inline constexpr std::array<std::string_view, 3> MARKER = {"anchor-line", "pattern", "guide-line"};

// "korvanell-<name>-marker"
std::string marker_id(std::string_view marker);

// The marker file (marker.svg of the symbols folder); read once per process. A file missing
// from the installation throws UserError.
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

// True when the node's style attribute carries one of the markers (all of MARKER when
// the list is empty).
bool has_marker(const host::Node& node, const std::vector<std::string_view>& markers = {});
// True when any child of the node's parent carries an auxiliary marker.
bool is_grouped_with_marker(const host::Node& node);

// The children of the node's group whose style names any marker of ours, in document order;
// none when the node is in no group.
std::vector<host::Node> marked_siblings(const host::Node& node);
// False when no sibling of the node (nor the node) can be a marker element for it: then
// every collection of the finder is empty, and the key data are those of an empty collection.
bool may_have_marker_siblings(const host::Node& node);

// The two steps by which pattern shapes change finished groups: fill patterns remove the inner
// stitches inside them, stroke patterns add needle points where stitches cross them.
void apply_fill_pattern(std::vector<StitchGroup>& groups, const GeometryView& pattern);
void apply_stroke_pattern(std::vector<StitchGroup>& groups, const GeometryView& pattern,
                          const std::vector<long long>& interval, long long offset);

}  // namespace korvanell
