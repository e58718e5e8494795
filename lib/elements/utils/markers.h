#pragma once

// Markers and the shapes that carry them, for code above the element kinds: the markers
// themselves (marker_shapes.h) and the marker finder (marker_elements.h), whose functions
// markers.cpp defines.

#include "lib/elements/utils/marker_elements.h"
#include "lib/elements/utils/marker_shapes.h"
