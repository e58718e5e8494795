#pragma once

#include <vector>

#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// Even resampling (stitch length 5 × smoothness, tolerance 2 × smoothness)
// followed by `iterations` passes of corner cutting with the weights 3/4 and
// 1/4. The result starts with the path's first point and ends with its last
// point twice (the smoothed list already ends there). Smoothness 0 returns the
// path as it is.
std::vector<Point> smooth_path(const std::vector<Point>& path, double smoothness = 1.0, int iterations = 5);

}  // namespace korvanell
