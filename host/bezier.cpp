/*
 * Evaluates, splits, bounds and flattens cubic Bézier curves, intersects them with segments, and
 * converts SVG-style elliptical arcs. Arcs given by their end points first pass through arc_shape,
 * which finds the centre form; arc_to_cubics and arc_bounding_box both start there, so they agree
 * on degenerate arcs. Curve bounds and intersections come down to polynomial roots within the
 * parameter range 0 to 1, while flattening halves the curve recursively. No state is kept between
 * calls.
 */
#include "host/bezier.h"

#include <cmath>
#include <numbers>

namespace host {

namespace {

constexpr double kPi = std::numbers::pi;

// Deep enough for a deviation of 0.1 * 4^12 (about 1.7 million units) to come down to 0.1;
// bounded so that absurd coordinates cannot multiply the points without limit.
constexpr int kMaxHalvings = 12;

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Takes cosine and sine separately so that passing the negated sine undoes the rotation, as
// arc_shape does.
Point rotate(const Point& v, double cos_a, double sin_a) {
    return {v.x * cos_a - v.y * sin_a, v.x * sin_a + v.y * cos_a};
}

// Roots in (0, 1) of a t^2 + b t + c.
int unit_roots(double a, double b, double c, double out[2]) {
    int n = 0;
    // The ends 0 and 1 are left out because cubic_bounding_box adds the end points itself.
    auto keep = [&](double t) {
        if (t > 0 && t < 1) out[n++] = t;
    };
    const double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
    if (scale == 0) return 0;
    // A leading coefficient this small beside the others is treated as zero, since dividing by it
    // would magnify rounding errors.
    if (std::fabs(a) <= 1e-12 * scale) {
        if (b != 0) keep(-c / b);
        return n;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return 0;
    const double sq = std::sqrt(disc);
    // The numerically stable pair of roots.
    const double q = -0.5 * (b + (b < 0 ? -sq : sq));
    // For 2t^2 - 3t + 1, q is 2: q / a gives 1, which is dropped, and c / q gives 0.5. Adding the
    // root with the sign of b avoids cancellation, so q is zero only when b and the discriminant
    // both are.
    if (q != 0) {
        keep(q / a);
        keep(c / q);
    } else {
        keep(0.0);
    }
    return n;
}

// Is angle t on the arc that starts at theta1 and turns by delta?
bool angle_on_arc(double t, double theta1, double delta) {
    const double two_pi = 2 * kPi;
    // Measures the turn from the start in the arc's own direction, then wraps it into one full
    // turn. With a start of 350 degrees and a delta of 20, the angle 5 gives -345, wrapped to 15,
    // which is on the arc.
    double d = delta >= 0 ? t - theta1 : theta1 - t;
    d = std::fmod(d, two_pi);
    if (d < 0) d += two_pi;
    return d <= std::fabs(delta);
}

// The projection is clamped to the segment, so control points lying beyond the chord's ends still
// count as distant. A chord of zero length, as in a closed loop, falls back to the distance from
// a.
double squared_distance_to_segment(const Point& p, const Point& a, const Point& b) {
    const Point ab = b - a, ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    double t = len2 > 0 ? (ap.x * ab.x + ap.y * ab.y) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const Point d = ap - ab * t;
    return d.x * d.x + d.y * d.y;
}

// Appends only the interior split points, in curve order, and at most 4095 of them. Testing the
// two control points is enough: the curve stays within the hull of its four points, so it is no
// farther from the chord than they are.
void subdivide(const CubicBezier& c, double flatness2, int depth, std::vector<Point>& out) {
    if (depth >= kMaxHalvings) return;
    if (squared_distance_to_segment(c[1], c[0], c[3]) <= flatness2 &&
        squared_distance_to_segment(c[2], c[0], c[3]) <= flatness2)
        return;
    auto [first, second] = split_cubic(c, 0.5);
    subdivide(first, flatness2, depth + 1, out);
    out.push_back(first[3]);
    subdivide(second, flatness2, depth + 1, out);
}

double cross(const Point& u, const Point& v) { return u.x * v.y - u.y * v.x; }

// Real roots of a t^3 + b t^2 + c t + d.
std::vector<double> real_cubic_roots(double a, double b, double c, double d) {
    std::vector<double> roots;
    const double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
    if (scale == 0) return roots;
    // Falls back to the quadratic, and below to the linear equation, when the leading terms are
    // negligible.
    if (std::fabs(a) <= 1e-12 * scale) {
        if (std::fabs(b) <= 1e-12 * scale) {
            if (c != 0) roots.push_back(-d / c);
            return roots;
        }
        const double disc = c * c - 4 * b * d;
        if (disc < 0) return roots;
        const double sq = std::sqrt(disc);
        roots.push_back((-c - sq) / (2 * b));
        roots.push_back((-c + sq) / (2 * b));
        return roots;
    }
    // Depressed cubic t = x - b / 3a: x^3 + p x + q = 0.
    const double B = b / a, C = c / a, D = d / a;
    const double p = C - B * B / 3;
    const double q = 2 * B * B * B / 27 - B * C / 3 + D;
    const double shift = -B / 3;
    // The sign selects the case: positive means one real root, otherwise there are three, possibly
    // coinciding. For t^3 - 6t^2 + 11t - 6, p is -1, q is 0 and the shift is 2, so the cosine form
    // yields 3, 2 and 1.
    const double disc = q * q / 4 + p * p * p / 27;
    if (disc > 0) {
        const double sq = std::sqrt(disc);
        roots.push_back(std::cbrt(-q / 2 + sq) + std::cbrt(-q / 2 - sq) + shift);
    } else if (p == 0) {
        roots.push_back(shift);
    } else {
        const double r = std::sqrt(-p / 3);
        // Rounding can push the ratio just past 1 when roots coincide, and acos would then return
        // NaN.
        const double phi = std::acos(std::clamp(-q / (2 * r * r * r), -1.0, 1.0));
        for (int k = 0; k < 3; ++k) roots.push_back(2 * r * std::cos((phi - 2 * kPi * k) / 3) + shift);
    }
    return roots;
}

}  // namespace

// Returns the curve parameters of the intersections, sorted, not the points. A segment without
// length gives none, and neither does a curve whose coefficients against the segment's line all
// come out zero.
std::vector<double> segment_cubic_intersections(const Point& a, const Point& b, const CubicBezier& c) {
    const Point d = b - a;
    const double len2 = d.x * d.x + d.y * d.y;
    if (!(len2 > 0)) return {};
    // Polynomial form P(t) = k0 + k1 t + k2 t^2 + k3 t^3.
    const Point k0 = c[0];
    const Point k1 = (c[1] - c[0]) * 3;
    const Point k2 = (c[0] - c[1] * 2 + c[2]) * 3;
    const Point k3 = c[3] - c[0] + (c[1] - c[2]) * 3;
    std::vector<double> out;
    const double eps = 1e-9;
    // The cross product with d vanishes where the curve meets the infinite line; s then tells
    // whether that point lies within the segment.
    for (double t : real_cubic_roots(cross(d, k3), cross(d, k2), cross(d, k1), cross(d, k0 - a))) {
        // The slack keeps an intersection at a curve end that rounding moved slightly outside;
        // clamping brings it back into range.
        if (!(t >= -eps && t <= 1 + eps)) continue;
        t = std::clamp(t, 0.0, 1.0);
        const Point p = cubic_point(c, t) - a;
        const double s = (p.x * d.x + p.y * d.y) / len2;
        if (s < -eps || s > 1 + eps) continue;
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    // Double roots, or roots clamped to the same end, would otherwise be reported twice.
    out.erase(std::unique(out.begin(), out.end(), [](double x, double y) { return std::fabs(x - y) < 1e-12; }),
              out.end());
    return out;
}

Point cubic_point(const CubicBezier& c, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x, a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y};
}

// De Casteljau's construction; both halves share the same mid point, so no gap opens between them.
std::pair<CubicBezier, CubicBezier> split_cubic(const CubicBezier& c, double t) {
    auto lerp = [t](const Point& a, const Point& b) { return a + (b - a) * t; };
    const Point p01 = lerp(c[0], c[1]), p12 = lerp(c[1], c[2]), p23 = lerp(c[2], c[3]);
    const Point p012 = lerp(p01, p12), p123 = lerp(p12, p23);
    const Point mid = lerp(p012, p123);
    return {CubicBezier{c[0], p01, p012, mid}, CubicBezier{mid, p123, p23, c[3]}};
}

// Tight bounds, from the ends and the points where one axis stops moving. For (0,0), (0,10),
// (10,10), (10,0) the y equation is linear with root 0.5, so the box reaches y = 7.5 although the
// control points reach 10.
Box cubic_bounding_box(const CubicBezier& c) {
    Box box;
    box.add(c[0]);
    box.add(c[3]);
    // Derivative / 3 = A t^2 + B t + C per axis.
    const Point d0 = c[1] - c[0], d1 = c[2] - c[1], d2 = c[3] - c[2];
    const Point A = d0 - d1 * 2 + d2, B = (d1 - d0) * 2, C = d0;
    double roots[2];
    int n = unit_roots(A.x, B.x, C.x, roots);
    for (int i = 0; i < n; ++i) box.add(cubic_point(c, roots[i]));
    n = unit_roots(A.y, B.y, C.y, roots);
    for (int i = 0; i < n; ++i) box.add(cubic_point(c, roots[i]));
    return box;
}

// Exact, not an approximation: each new control point lies two thirds of the way from an end to
// the quadratic's control point.
CubicBezier quadratic_to_cubic(const Point& p0, const Point& control, const Point& p1) {
    return {p0, p0 + (control - p0) * (2.0 / 3.0), p1 + (control - p1) * (2.0 / 3.0), p1};
}

double distance_to_segment(const Point& p, const Point& a, const Point& b) {
    const Point ab = b - a, ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    double t = len2 > 0 ? (ap.x * ab.x + ap.y * ab.y) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const Point d = ap - ab * t;
    return std::hypot(d.x, d.y);
}

// The parameter t is applied before the radii stretch the circle, so on an ellipse it is not the
// direction seen from the centre.
Point EllipticalArc::point(double t) const {
    return center + rotate({rx * std::cos(t), ry * std::sin(t)}, std::cos(phi), std::sin(phi));
}

ArcShape arc_shape(const Point& from, double rx, double ry, double rotation_deg, bool large_arc, bool sweep,
                   const Point& to) {
    ArcShape shape;
    if (from == to) return shape;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // Set before the remaining checks so that every later early return falls back to a straight
    // line.
    shape.kind = ArcShape::Line;
    if (rx == 0 || ry == 0) return shape;

    const double phi = std::fmod(rotation_deg, 360.0) * kPi / 180.0;
    const double cos_p = std::cos(phi), sin_p = std::sin(phi);
    const Point half = (from - to) * 0.5;
    // Half the chord in the ellipse's own axes: relative to the chord's midpoint the ends are p
    // and -p.
    const Point p = rotate(half, cos_p, -sin_p);  // x1', y1'

    // Above 1 the radii cannot span the chord and are enlarged until they just do. From (0,0) to
    // (10,0) with radii 3, lambda is 25/9, so both become 5 and the centre falls on the midpoint.
    const double lambda = (p.x * p.x) / (rx * rx) + (p.y * p.y) / (ry * ry);
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double num = rx2 * ry2 - rx2 * p.y * p.y - ry2 * p.x * p.x;
    const double den = rx2 * p.y * p.y + ry2 * p.x * p.x;
    double co = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    // Two centres fit the same ends and radii; the flags choose between them.
    if (large_arc == sweep) co = -co;
    const Point cp{co * rx * p.y / ry, -co * ry * p.x / rx};
    const Point center = rotate(cp, cos_p, sin_p) + (from + to) * 0.5;

    const double ux = (p.x - cp.x) / rx, uy = (p.y - cp.y) / ry;
    const double vx = (-p.x - cp.x) / rx, vy = (-p.y - cp.y) / ry;
    const double theta1 = std::atan2(uy, ux);
    // atan2 gives the shorter turn; the sweep flag may require the other way round, so -90 degrees
    // becomes 270 when sweep is set.
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && delta > 0) delta -= 2 * kPi;
    if (sweep && delta < 0) delta += 2 * kPi;

    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(rx) || !std::isfinite(ry) ||
        !std::isfinite(theta1) || !std::isfinite(delta))
        return shape;  // beyond double range: keep the end points joined by a line
    shape.kind = ArcShape::Arc;
    shape.arc = EllipticalArc{center, rx, ry, phi, theta1, delta};
    return shape;
}

std::vector<CubicBezier> arc_to_cubics(const Point& from, double rx, double ry, double rotation_deg, bool large_arc,
                                       bool sweep, const Point& to) {
    const ArcShape shape = arc_shape(from, rx, ry, rotation_deg, large_arc, sweep, to);
    if (shape.kind == ArcShape::Nothing) return {};
    if (shape.kind == ArcShape::Line) return {line_to_cubic(from, to)};

    const EllipticalArc& a = shape.arc;
    // One cubic per quarter turn at most: 270 degrees takes three. The small subtraction stops
    // rounding from adding a piece to an exact quarter.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(a.delta) / (kPi / 2) - 1e-9)));
    const double step = a.delta / segments;
    // Handle length that keeps each piece close to the ellipse, about 0.552 for a quarter turn. It
    // is negative for a negative step, which points the handles along the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const double cos_p = std::cos(a.phi), sin_p = std::sin(a.phi);
    auto derivative = [&](double t) { return rotate({-a.rx * std::sin(t), a.ry * std::cos(t)}, cos_p, sin_p); };

    std::vector<CubicBezier> out;
    out.reserve(segments);
    Point start = from;
    for (int i = 0; i < segments; ++i) {
        const double t1 = a.theta1 + step * i, t2 = a.theta1 + step * (i + 1);
        // The last piece ends on the given point itself, so rounding leaves no gap to whatever
        // follows.
        const Point end = i + 1 == segments ? to : a.point(t2);
        out.push_back({start, start + derivative(t1) * k, end - derivative(t2) * k, end});
        start = end;
    }
    return out;
}

Box arc_bounding_box(const Point& from, double rx, double ry, double rotation_deg, bool large_arc, bool sweep,
                     const Point& to) {
    Box box;
    box.add(from);
    box.add(to);
    const ArcShape shape = arc_shape(from, rx, ry, rotation_deg, large_arc, sweep, to);
    if (shape.kind != ArcShape::Arc) return box;
    const EllipticalArc& a = shape.arc;
    const double cos_p = std::cos(a.phi), sin_p = std::sin(a.phi);
    // Angles where x, and below y, stops changing; the opposite extreme lies half a turn further.
    // Only those the arc actually passes through may widen the box.
    const double tx = std::atan2(-a.ry * sin_p, a.rx * cos_p);
    const double ty = std::atan2(a.ry * cos_p, a.rx * sin_p);
    for (double t : {tx, tx + kPi, ty, ty + kPi})
        if (angle_on_arc(t, a.theta1, a.delta)) box.add(a.point(t));
    return box;
}

// Appends no end points, so the caller supplies both. A curve with a non-finite coordinate adds
// nothing.
void subdivide_cubic(const CubicBezier& c, double flatness, std::vector<Point>& out) {
    for (const Point& p : c)
        if (!finite(p)) return;
    subdivide(c, flatness * flatness, 0, out);
}

}  // namespace host
