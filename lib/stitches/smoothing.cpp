/*
 * Resamples a path into even stitches, rounds its corners by repeated cutting between two swapped
 * buffers, and puts the path's own ends around the result.
 */
#include "lib/stitches/smoothing.h"

#include <algorithm>
#include <stdexcept>

#include "lib/stitches/running_stitch.h"

namespace korvanell {

std::vector<Point> smooth_path(const std::vector<Point>& path, double smoothness, int iterations) {
    if (smoothness == 0 || path.empty()) return path;
    // The negated comparison refuses NaN as well as negative values.
    if (!(smoothness > 0)) throw std::invalid_argument("smooth_path: the smoothness must not be negative");
    if (iterations > 24) throw std::invalid_argument("smooth_path: too many iterations");

    std::vector<Point> points = stitch_curve_evenly(path, {5 * smoothness}, 2 * smoothness).first;
    // Both buffers get their final size once: every pass doubles the list.
    const std::size_t final_size = points.size() << std::max(iterations, 0);
    std::vector<Point> next;
    next.reserve(final_size);
    points.reserve(final_size);
    for (int pass = 0; pass < iterations && !points.empty(); ++pass) {
        const std::size_t n = points.size();
        next.resize(2 * n);
        // Points at 0 and 4 become 0, 1, 3, 4: the two ends stay put, while an inner point gives
        // way to two, each a quarter of the way to a neighbour.
        for (std::size_t j = 0; j < n; ++j) {
            const Point& p = points[j];
            next[2 * j] = j == 0 ? p : p * 0.75 + points[j - 1] * 0.25;
            next[2 * j + 1] = j + 1 == n ? p : p * 0.75 + points[j + 1] * 0.25;
        }
        points.swap(next);
    }
    std::vector<Point> out;
    out.reserve(points.size() + 2);
    // The resampled list leaves out the path's start, so it is added here.
    out.push_back(path.front());
    out.insert(out.end(), points.begin(), points.end());
    out.push_back(path.back());
    return out;
}

}  // namespace korvanell
