#pragma once

#include <algorithm>
#include <limits>

#include "toolkit/point.h"

namespace toolkit {

// An axis-aligned box in user units, y growing downwards (top is the smaller y). A default
// box is empty: it holds no point, has no size, and adding a point or another box to it
// gives that point or box. A box with a NaN side is empty too.
struct Box {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    Box() = default;
    // The sides in any order: the smaller of left/right becomes left, and so on.
    Box(double left_, double top_, double right_, double bottom_)
        : left(std::min(left_, right_)),
          top(std::min(top_, bottom_)),
          right(std::max(left_, right_)),
          bottom(std::max(top_, bottom_)) {}

    bool empty() const { return !(left <= right && top <= bottom); }

    void add(const Point& p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    void add(const Box& o) {
        if (o.empty()) return;
        left = std::min(left, o.left);
        right = std::max(right, o.right);
        top = std::min(top, o.top);
        bottom = std::max(bottom, o.bottom);
    }
    Box& operator|=(const Box& o) {
        add(o);
        return *this;
    }
    Box operator|(const Box& o) const {
        Box r = *this;
        r.add(o);
        return r;
    }

    double width() const { return empty() ? 0.0 : right - left; }
    double height() const { return empty() ? 0.0 : bottom - top; }
    Point minimum() const { return {left, top}; }
    Point maximum() const { return {right, bottom}; }
    Point center() const { return {(left + right) / 2, (top + bottom) / 2}; }
    bool contains(const Point& p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }

    // All empty boxes are equal, whatever their sides.
    bool operator==(const Box& o) const {
        if (empty() || o.empty()) return empty() == o.empty();
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

}  // namespace toolkit
