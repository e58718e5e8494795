/*
 * Accumulates points and boxes into an axis-aligned extent. The infinities of a default box are
 * neutral for min and max, so the adders need no special first step. Sizes and equality consult
 * empty() first, but the corners and the centre do not: check empty() before using those.
 */
#pragma once

#include <algorithm>
#include <limits>

#include "toolkit/point.h"

namespace host {

using toolkit::Point;

// An axis-aligned box in user units. A default box is empty: it holds no point, has no size
// and adding a point or another box to it gives that point or box.
struct BoundingBox {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    BoundingBox() = default;
    // Opposite corners may come in either order: (10, 0, 2, 5) gives left 2 and right 10.
    BoundingBox(double left_, double top_, double right_, double bottom_)
        : left(std::min(left_, right_)), top(std::min(top_, bottom_)),
          right(std::max(left_, right_)), bottom(std::max(top_, bottom_)) {}

    // Negated so that a NaN edge also counts as empty; a single point, where left equals right,
    // does not.
    bool empty() const { return !(left <= right && top <= bottom); }

    void add(const Point& p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    void add(const BoundingBox& o) {
        if (o.empty()) return;
        left = std::min(left, o.left);
        right = std::max(right, o.right);
        top = std::min(top, o.top);
        bottom = std::max(bottom, o.bottom);
    }
    BoundingBox& operator|=(const BoundingBox& o) { add(o); return *this; }
    BoundingBox operator|(const BoundingBox& o) const { BoundingBox r = *this; r.add(o); return r; }

    double width() const { return empty() ? 0.0 : right - left; }
    double height() const { return empty() ? 0.0 : bottom - top; }
    Point minimum() const { return {left, top}; }
    Point maximum() const { return {right, bottom}; }
    // On a default box this adds opposite infinities and yields NaN.
    Point center() const { return {(left + right) / 2, (top + bottom) / 2}; }
    bool contains(const Point& p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }

    bool operator==(const BoundingBox& o) const {
        // Two empty boxes are equal whatever their edges hold.
        if (empty() || o.empty()) return empty() == o.empty();
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

}  // namespace host
