#pragma once

// Colour reduction of an RGB raster: a palette of a few colours chosen by median cut, maximum
// coverage or a fast octree and refined by k-means, or a given palette; every pixel then
// takes its nearest palette colour (squared RGB distance, ties to the earlier colour), without
// dithering. Alpha is left as it is.

#include <vector>

#include "lib/utils/raster.h"
#include "toolkit/color.h"

namespace korvanell {

enum class QuantizeMethod { MedianCut = 0, MaximumCoverage = 1, FastOctree = 2 };

// At most `colors` colours (1 to 256) that stand for the raster's colours; fewer when the
// raster has fewer distinct colours. `kmeans` rounds of k-means refinement follow.
std::vector<toolkit::Rgb> quantize_palette(const Raster& image, int colors, QuantizeMethod method, int kmeans = 5);

// Every pixel's red, green and blue replaced by its nearest palette colour. An empty palette
// leaves the raster unchanged.
void map_to_palette(Raster& image, const std::vector<toolkit::Rgb>& palette);

}  // namespace korvanell
