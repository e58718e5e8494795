#pragma once

// Splits fill paths that are not valid areas (outlines that cross themselves, subpaths
// that overlap or lie apart) into valid fill paths, each an outline with the holes inside
// it, and drops the parts that are too small to sew.

#include <vector>

#include "lib/extensions/base.h"
#include "lib/utils/geometry.h"

namespace korvanell {

class EmbroideryElement;

class BreakApart : public KorvanellExtension {
public:
    BreakApart();
    void effect() override;

    // One or more polygons per subpath of at least three points: an outline that crosses
    // itself gives one polygon per loop.
    static std::vector<Geometry> break_apart_paths(const std::vector<std::vector<Point>>& paths);
    // Overlapping parts whose symmetric difference falls apart are replaced by the pieces of
    // that difference, until no such pair is left: an overlap cancels out.
    static std::vector<Geometry> combine_overlapping_polygons(std::vector<Geometry> polygons);
    // The parts with an area above the threshold, largest first.
    static std::vector<Geometry> ensure_minimum_size(std::vector<Geometry> polygons, double threshold);
    // Groups of an outer part followed by the parts that form its holes (shrunk a little so
    // that they never touch it). The parts come largest first.
    static std::vector<std::vector<Geometry>> recombine_polygons(std::vector<Geometry> polygons);
    // Replaces the element's node by one fill path per group.
    void polygons_to_nodes(std::vector<std::vector<Geometry>> groups, const EmbroideryElement& element);
    static bool geom_is_valid(const GeometryView& geometry) { return geometry.is_valid(); }

private:
    // Whether the node can stay as it is (true) or was deleted as too small (also true);
    // false when it must be broken apart.
    bool settled_by_quick_test(const std::vector<std::vector<Point>>& paths, host::Node node);
    double threshold_ = 1;
};

}  // namespace korvanell
