/*
 * Works out whether two segments meet and where, in steps of rising cost: overlap of the boxes,
 * then the side of each end against the other segment, then a computed crossing. `meeting` and
 * `meeting_points` share this path through `meeting_kind`, which fills the four sides that
 * `single_point` reads. They part on segments along each other, where one answers Unsure and the
 * other lists the ends.
 */
#include "lib/geometry/segment_meeting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "lib/geometry/geos.h"

namespace korvanell::noding {

namespace {

int sign(double v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

bool in_box(Point p, Point a, Point b) {
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
           p.y <= std::max(a.y, b.y);
}

}  // namespace
int orientation(Point a, Point b, Point p) {
    const double left = (a.x - p.x) * (b.y - p.y);
    const double right = (a.y - p.y) * (b.x - p.x);
    const double det = left - right;
    double sum;
    if (left > 0) {
        // Products of unlike sign add up in `det` instead of cancelling, so its sign needs no
        // error bound.
        if (right <= 0) return sign(det);
        sum = left + right;
    } else if (left < 0) {
        if (right >= 0) return sign(det);
        sum = -left - right;
    } else {
        return sign(det);
    }
    // Like signs can cancel, so `det` counts only when it is large against the products; a closer
    // call goes to the engine.
    const double bound = 1e-15 * sum;
    if (det >= bound || -det >= bound) return sign(det);
    const int engine = GEOSOrientationIndex_r(geos::context(), a.x, a.y, b.x, b.y, p.x, p.y);
    // GEOS returns 2 for an exception; passed on, it would read as a left turn.
    if (engine == 2) throw geos::GeosError("orientation test failed");
    return engine;
}

bool boxes_meet(Point p1, Point p2, Point q1, Point q2) {
    if (std::min(p1.x, p2.x) > std::max(q1.x, q2.x) || std::max(p1.x, p2.x) < std::min(q1.x, q2.x)) return false;
    if (std::min(p1.y, p2.y) > std::max(q1.y, q2.y) || std::max(p1.y, p2.y) < std::min(q1.y, q2.y)) return false;
    return true;
}

// The operations, and their order, are the engine's, so that the point agrees to the last bit.
Point line_crossing(Point p1, Point p2, Point q1, Point q2) {
    const double min_x = std::max(std::min(p1.x, p2.x), std::min(q1.x, q2.x));
    const double max_x = std::min(std::max(p1.x, p2.x), std::max(q1.x, q2.x));
    const double min_y = std::max(std::min(p1.y, p2.y), std::min(q1.y, q2.y));
    const double max_y = std::min(std::max(p1.y, p2.y), std::max(q1.y, q2.y));
    // Moving the origin here keeps the products small, so less precision is lost. For (0,0)-(4,4)
    // and (0,2)-(4,0) the middle is (2,1), w is -24, and (16/-24, -8/-24) moved back gives (4/3,
    // 4/3).
    const double mid_x = (min_x + max_x) / 2.0, mid_y = (min_y + max_y) / 2.0;
    const double p1x = p1.x - mid_x, p1y = p1.y - mid_y, p2x = p2.x - mid_x, p2y = p2.y - mid_y;
    const double q1x = q1.x - mid_x, q1y = q1.y - mid_y, q2x = q2.x - mid_x, q2y = q2.y - mid_y;
    const double px = p1y - p2y, py = p2x - p1x, pw = p1x * p2y - p2x * p1y;
    const double qx = q1y - q2y, qy = q2x - q1x, qw = q1x * q2y - q2x * q1y;
    const double x = py * qw - qy * pw, y = qx * pw - px * qw, w = px * qy - qx * py;
    const double xi = x / w, yi = y / w;
    // Parallel lines make w zero. Only x carries the NaN, so callers must test x, not y.
    if (!std::isfinite(xi) || !std::isfinite(yi)) return {std::numeric_limits<double>::quiet_NaN(), 0};
    return {xi + mid_x, yi + mid_y};
}

namespace {

// The sides of each segment's ends against the other: 0 none meet, 1 a single point, 2 along each other.
int meeting_kind(Point p1, Point p2, Point q1, Point q2, int sides[4]) {
    // Leaves `sides` unset, so they may be read only after a nonzero result.
    if (!boxes_meet(p1, p2, q1, q2)) return 0;
    sides[0] = orientation(p1, p2, q1);
    sides[1] = orientation(p1, p2, q2);
    if ((sides[0] > 0 && sides[1] > 0) || (sides[0] < 0 && sides[1] < 0)) return 0;
    sides[2] = orientation(q1, q2, p1);
    sides[3] = orientation(q1, q2, p2);
    if ((sides[2] > 0 && sides[3] > 0) || (sides[2] < 0 && sides[3] < 0)) return 0;
    // Segments in line that merely touch end to end also count as 2.
    return sides[0] == 0 && sides[1] == 0 && sides[2] == 0 && sides[3] == 0 ? 2 : 1;
}

// The meeting point of two segments that meet in one point only; false where the engine would pick an end.
bool single_point(Point p1, Point p2, Point q1, Point q2, const int sides[4], Point& at) {
    // Copying an input point avoids the rounding of a computed crossing. The sides already checked
    // ensure that the end lies on the other segment, not just on its line.
    if (sides[0] == 0 || sides[1] == 0 || sides[2] == 0 || sides[3] == 0) {
        // An end point on the other segment is the meeting point itself.
        if (p1 == q1 || p1 == q2) {
            at = p1;
        } else if (p2 == q1 || p2 == q2) {
            at = p2;
        } else if (sides[0] == 0) {
            at = q1;
        } else if (sides[1] == 0) {
            at = q2;
        } else if (sides[2] == 0) {
            at = p1;
        } else {
            at = p2;
        }
        return true;
    }
    at = line_crossing(p1, p2, q1, q2);
    return !std::isnan(at.x) && in_box(at, p1, p2) && in_box(at, q1, q2);
}

}  // namespace

// `at` is meaningful only with Meeting::At; a rejected crossing may be left in it.
Meeting meeting(Point p1, Point p2, Point q1, Point q2, Point& at) {
    int sides[4];
    switch (meeting_kind(p1, p2, q1, q2, sides)) {
        case 0: return Meeting::None;
        case 2: return Meeting::Unsure;
        default: return single_point(p1, p2, q1, q2, sides, at) ? Meeting::At : Meeting::Unsure;
    }
}

// Appends without clearing. (0,0)-(4,0) with (2,0)-(6,0) adds (2,0) and (4,0); an end common to
// both segments in line is added twice.
bool meeting_points(Point p1, Point p2, Point q1, Point q2, std::vector<Point>& at) {
    int sides[4];
    switch (meeting_kind(p1, p2, q1, q2, sides)) {
        case 0: return true;
        case 2:
            // Along each other: the engine nodes both at the ends that lie within the other's box.
            for (const auto& [p, a, b] :
                 {std::tuple{q1, p1, p2}, std::tuple{q2, p1, p2}, std::tuple{p1, q1, q2}, std::tuple{p2, q1, q2}})
                if (in_box(p, a, b)) at.push_back(p);
            return true;
        default: {
            Point point;
            // The local point keeps a rejected crossing out of `at`.
            if (!single_point(p1, p2, q1, q2, sides, point)) return false;
            at.push_back(point);
            return true;
        }
    }
}

}  // namespace korvanell::noding
