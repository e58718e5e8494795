#pragma once

// A static tree over boxes, packed sort-tile style: the boxes are sorted into columns by the
// x of their centres, each column by y, and cut into leaves of kFanout; each level above
// holds kFanout nodes of the one below. Neighbouring boxes share nodes, so a search for what
// lies near a small box opens few of them. Built once, it is only read: any number of
// threads may search it at once.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/box.h"
#include "toolkit/point.h"

namespace korvanell {

// The cell holding v in a row of `count` cells of size `cell` from `origin`, clamped to the row.
// Monotone in v, so the cells of a box's corners span the cells of every box it meets.
inline std::size_t grid_cell(double v, double origin, double cell, std::size_t count) {
    const double k = std::floor((v - origin) / cell);
    return static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(count - 1)));
}

using toolkit::Box;

class BoxTree {
public:
    static constexpr std::size_t kFanout = 8;
    struct Node {
        Box box;
        std::uint32_t first;  // first child in the level below, or first position in `order()` for a leaf
        std::uint32_t count;
    };

    BoxTree() = default;
    explicit BoxTree(std::span<const Box> boxes);
    // Takes the boxes' memory for its own: a large index then holds one copy fewer at its peak.
    explicit BoxTree(std::vector<Box>&& boxes);

    // The boxes' indices in leaf order: leaf n holds order()[first .. first + count).
    const std::vector<std::uint32_t>& order() const { return order_; }
    // From the leaves (level 0) up to the single root; empty for no boxes.
    const std::vector<std::vector<Node>>& levels() const { return levels_; }

    // The indices of the boxes that meet `box`, sides included, ascending, in place of what `out` held.
    void query(const Box& box, std::vector<std::size_t>& out) const;

private:
    std::vector<Box> boxes_;  // in leaf order
    std::vector<std::uint32_t> order_;
    std::vector<std::vector<Node>> levels_;
};

Box bounds_of(std::span<const toolkit::Point> pts);
// Whether the boxes share a point, sides included.
inline bool boxes_meet(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace korvanell
