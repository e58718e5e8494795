#pragma once

// Thins out path points that lie within a small distance of one of the last points kept,
// as stitch paths read from machine files often carry them.

#include <vector>

#include "lib/extensions/base.h"
#include "toolkit/point.h"

namespace korvanell {

class RemoveDuplicatedPoints : public KorvanellExtension {
public:
    RemoveDuplicatedPoints();
    void effect() override;

    // The points that stay: a point is dropped when it lies within `distance` of one of
    // the last `num_points` points kept.
    static std::vector<toolkit::Point> remove_duplicates(const std::vector<toolkit::Point>& points,
                                                         long long num_points, double distance);
};

}  // namespace korvanell
