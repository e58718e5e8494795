#pragma once

// Where two segments meet, worked out with the geometry engine's own arithmetic: the same
// orientation tests and the same crossing formula, so that a point agrees with the one the
// engine's noding puts there to the last bit. Floating point answers wherever its error bound
// allows; what it cannot tell goes to the engine or is reported as unsure.

#include <vector>

#include "toolkit/point.h"

namespace korvanell::noding {

using toolkit::Point;

// The side of a-b that p lies on: 1 to the left, -1 to the right, 0 on the line, exactly.
int orientation(Point a, Point b, Point p);

// Whether the boxes spanned by p1-p2 and q1-q2 share a point, sides included.
bool boxes_meet(Point p1, Point p2, Point q1, Point q2);

// The crossing of the lines through p1-p2 and q1-q2 as the engine computes it (about the middle
// of the segments' common box); x is NaN where it has none.
Point line_crossing(Point p1, Point p2, Point q1, Point q2);

enum class Meeting { None, At, Unsure };
// The one point where p1-p2 meets q1-q2, as the engine's noding puts it. Unsure where the two
// run along each other, or where the crossing that rounding gives falls off both segments' boxes.
Meeting meeting(Point p1, Point p2, Point q1, Point q2, Point& at);

// Every point the engine's noding puts where p1-p2 meets q1-q2, appended to `at`: none; the
// crossing, where an end point on the other segment is the point itself; or the ends of the
// stretch the two share. False where the crossing that rounding gives falls off both segments'
// boxes (the engine then picks an end).
bool meeting_points(Point p1, Point p2, Point q1, Point q2, std::vector<Point>& at);

}  // namespace korvanell::noding
