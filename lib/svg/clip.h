#pragma once

// The clip region that limits what an object may stitch: the SVG clip paths on the
// object and on its ancestor groups, with the power-clip path effect honoured.

#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/utils/geometry.h"

namespace korvanell {

// How an element's clip is to be read, from its inkscape:path-effect references.
enum class ClipMode {
    Standard,  // a plain SVG clip
    Effect,    // a power clip that keeps the clip as drawn
    Inverse,   // a power clip inverted by the editor: its "powerclip" path is the region
    Ignore,    // a power clip whose clip is hidden or flattened: no clipping
};

ClipMode get_clip_mode(const host::Node& element);

// The element that the clip-path attribute ("url(#id)") of `element` refers to, or a
// null node.
host::Node get_clip_element(const host::Node& element);

// The clip elements of the node's ancestor groups, nearest ancestor first.
std::vector<host::Node> get_clips(const host::Node& node);

// The region of one element's own clip, in document coordinates: the largest closed
// outline is the shell and every other outline a hole of it (whatever their actual
// nesting), repaired. Absent without a clip, in ignore mode, or when no outline has more
// than three points. The document is not changed.
std::optional<Geometry> get_clip_region(const host::Node& element);

// The node's own clip region intersected with those of its ancestor groups, as a
// multi-polygon. An empty intersection counts as no region at all, so a clip that does
// not overlap leaves the object unclipped (stored documents rely on this), and a clip
// further up replaces it.
std::optional<Geometry> get_clip_path(const host::Node& node);

}  // namespace korvanell
