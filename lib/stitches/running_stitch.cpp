#include "lib/stitches/running_stitch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "lib/exceptions.h"
#include "lib/utils/prng.h"

namespace korvanell {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// Modulo that is never negative, as the angle arithmetic expects. Angles lie within two turns
// of each other: the remainder is then x itself or x one turn nearer zero, which the
// subtraction gives exactly, as the division's remainder does; minus one turn, whose
// remainder is a negative zero, is left to the division.
double pmod(double x, double m) {
    double r;
    if (std::abs(x) < m)
        r = x;
    else if (x >= m && x < 2 * m)
        r = x - m;
    else if (x < -m && x > -2 * m)
        r = x + m;
    else
        r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

double lerp(double a, double b, double t) { return a * (1 - t) + b * t; }

void check_lengths(const std::vector<double>& lengths) {
    if (lengths.empty()) throw std::invalid_argument("running stitch: no stitch length given");
    for (double l : lengths)
        if (!(l > 0) || !std::isfinite(l))
            throw std::invalid_argument("running stitch: stitch lengths must be positive");
}

// Whether the direction of v lies within the directions from the origin of the ball of radius
// `tolerance` around u, by a margin far above the rounding of the angles that take_stitch
// compares (false where it does not: take_stitch decides those). `lu` and `lv` are the lengths.
bool clearly_in_ball(Point u, double lu, Point v, double lv, double tolerance) {
    const double across = std::abs(u.x * v.y - u.y * v.x), along = u.x * v.x + u.y * v.y;
    return along > 0 && across < tolerance * lv * (1 - 1e-9) - 1e-12 * lu * lv;
}

std::string point_text(Point p) { return p.to_string(); }

std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

namespace detail {

namespace {
// The directions of a ball of radius `tolerance` at distance d in direction `center`.
AngleInterval ball_at(double d, double center, double tolerance) {
    if (d <= tolerance) return AngleInterval::all_angles();
    double delta = std::asin(tolerance / d);
    return {center - delta, center + delta, false};
}
}  // namespace

AngleInterval AngleInterval::from_ball(Point p, double tolerance) {
    double d = p.length();
    if (d <= tolerance) return all_angles();
    return ball_at(d, p.angle(), tolerance);
}

std::optional<AngleInterval> AngleInterval::from_segment(Point a, Point b) {
    double angle1 = a.angle(), angle2 = b.angle();
    double diff = pmod(angle2 - angle1, kTwoPi);
    if (diff == 0 || diff == M_PI) return std::nullopt;
    if (diff < M_PI) return AngleInterval{angle1 - 1e-6, angle2 + 1e-6, false};
    return AngleInterval{angle2 - 1e-6, angle1 + 1e-6, false};
}

bool AngleInterval::contains_angle(double x) const {
    if (all) return true;
    return pmod(x - a, kTwoPi) <= pmod(b - a, kTwoPi);
}

std::optional<AngleInterval> AngleInterval::intersect(const std::optional<AngleInterval>& other) const {
    if (!other) return std::nullopt;
    if (all) return other;
    if (other->all) return *this;
    if (contains_angle(other->a)) {
        if (other->contains_angle(b)) return AngleInterval{other->a, b, false};
        return other;
    }
    if (other->contains_angle(a)) {
        if (contains_angle(other->b)) return AngleInterval{a, other->b, false};
        return *this;
    }
    return std::nullopt;
}

std::optional<Point> AngleInterval::cut_segment(Point origin, Point pa, Point pb) const {
    if (all) return std::nullopt;
    auto seg = from_segment(pa - origin, pb - origin);
    if (!seg) return pa;  // the segment is in line with the origin
    if (seg->contains_angle(a)) return cut_segment_with_angle(origin, a, pa, pb);
    if (seg->contains_angle(b)) return cut_segment_with_angle(origin, b, pa, pb);
    return std::nullopt;
}

Point cut_segment_with_angle(Point origin, double angle, Point a, Point b) {
    Point p = a - origin;
    Point d = b - a;
    Point c{std::cos(angle), std::sin(angle)};
    // a + u·d lies on the ray: cross(p + u·d, c) = 0.
    double denom = d.x * c.y - d.y * c.x;
    if (denom == 0) return a;
    double u = -(p.x * c.y - p.y * c.x) / denom;
    if (u < -0.000001 || u > 1.000001)
        throw std::logic_error("cut_segment_with_angle returned a parameter of " + number_text(u) + " with points " +
                               point_text(a - origin) + " " + point_text(b - origin) + " and cut line " +
                               point_text(c));
    return a + d * u;
}

Point cut_segment_with_circle(Point origin, double r, Point a, Point b) {
    Point p = a - origin;
    Point d = b - a;
    double dd = d * d;
    if (dd == 0) return a;
    double pd = p * d;
    double disc = pd * pd - dd * (p * p - r * r);
    double u = (-pd + std::sqrt(std::max(0.0, disc))) / dd;
    if (u < -0.000001 || u > 1.000001)
        throw std::logic_error("cut_segment_with_circle returned a parameter of " + number_text(u));
    return a + d * u;
}

namespace {

// The directions from the start of a ball of radius `tolerance` around `centre`, which lies
// `d` from the start, beyond the tolerance: within `half` of the centre's direction.
struct Ball {
    Point centre;
    double d, sin_half, cos_half;
};

Ball ball_around(Point centre, double d, double tolerance) {
    const double s = tolerance / d;
    return {centre, d, s, std::sqrt(1 - s * s)};
}

// Whether every direction of `inner` lies among those of `outer`, by a margin far above rounding
// (false where it does not). The angle between the centres plus inner's half must stay below
// outer's half, all within a right angle: compared through their sines and cosines.
bool clearly_within(const Ball& inner, const Ball& outer) {
    const double scale = inner.d * outer.d;
    const Point u = inner.centre, v = outer.centre;
    const double sin_apart = std::abs(u.x * v.y - u.y * v.x) / scale, cos_apart = (u.x * v.x + u.y * v.y) / scale;
    // The sine and cosine of the angle between outer's centre and inner's far side.
    const double sin_reach = sin_apart * inner.cos_half + cos_apart * inner.sin_half;
    const double cos_reach = cos_apart * inner.cos_half - sin_apart * inner.sin_half;
    return cos_apart > 0 && cos_reach > 1e-9 && sin_reach < outer.sin_half * (1 - 1e-9) - 1e-12;
}

// take_stitch where every point it takes in, and the one it ends before, lies clearly within the
// balls of the points before it: no angle is needed then, as the sleeve never cuts the stitch
// short. Empty where some point does not (the angles decide those). A smoothed travel is mostly
// such points, many of them copies.
std::optional<TakenStitch> take_clear_stitch(Point start, const std::vector<Point>& points, std::size_t idx,
                                             double length, double tolerance) {
    // The balls that narrow the sleeve: one that holds another is left out, and along a gently
    // bending path a farther ball mostly lies within the nearer ones, so there are few. Beyond a
    // few, the angles are quicker.
    constexpr std::size_t kBalls = 6;
    std::array<Ball, kBalls> balls;
    std::size_t count = 0;
    for (std::size_t i = idx; i < points.size(); ++i) {
        // A copy of the point before meets the same tests and narrows nothing further.
        if (i > idx && same_bits(points[i], points[i - 1])) continue;
        const Point v = points[i] - start;
        const double d = v.length();
        if (!std::isfinite(d)) return std::nullopt;
        for (std::size_t k = 0; k < count; ++k)
            if (!clearly_in_ball(balls[k].centre, balls[k].d, v, d, tolerance)) return std::nullopt;
        if (!(d < length))
            return TakenStitch{cut_segment_with_circle(start, length, i == idx ? start : points[i - 1], points[i]), i};
        // A ball the start lies in holds every direction.
        if (d <= tolerance) continue;
        // A ball that holds the new one is dropped (on a path that leads away from the start, most
        // do), and the new one is not needed where it holds a ball that stays: either way the
        // balls kept have the directions in common that all of them have.
        const Ball ball = ball_around(v, d, tolerance);
        std::size_t kept = 0;
        bool needed = true;
        for (std::size_t k = 0; k < count; ++k) {
            if (clearly_within(ball, balls[k])) continue;
            if (needed && clearly_within(balls[k], ball)) needed = false;
            balls[kept++] = balls[k];
        }
        count = kept;
        if (!needed) continue;
        if (count == kBalls) return std::nullopt;
        balls[count++] = ball;
    }
    return TakenStitch{points.back(), std::nullopt};
}

}  // namespace

std::optional<TakenStitch> take_stitch(Point start, const std::vector<Point>& points, std::size_t idx, double length,
                                       double tolerance) {
    if (idx >= points.size()) return std::nullopt;
    if (auto clear = take_clear_stitch(start, points, idx, length, tolerance)) return clear;
    AngleInterval sleeve = AngleInterval::all_angles();
    Point last = start;
    // The direction of a point and the directions of its ball, worked out once for all that ask
    // for them. Paths repeat points (a smoothed travel ends in a run of copies of its end), and a
    // copy, bit for bit the same, keeps what its first was given.
    Point seen{std::numeric_limits<double>::quiet_NaN(), 0};
    double ang = 0;
    bool have_ang = false;
    std::optional<AngleInterval> ball;
    // Whether the point before was taken in without narrowing the sleeve: a copy of it then
    // meets the very same tests and is taken in the same way, and the copies after it as well.
    bool settled = false;
    for (std::size_t i = idx; i < points.size(); ++i) {
        const Point& p = points[i];
        if (settled && same_bits(p, points[i - 1])) continue;
        settled = false;
        const Point from_start = p - start;
        if (!same_bits(from_start, seen)) {
            seen = from_start;
            have_ang = false;
            ball.reset();
        }
        auto angle = [&] {
            if (!have_ang) ang = from_start.angle(), have_ang = true;
            return ang;
        };
        if (sleeve.all || sleeve.contains_angle(angle())) {
            const double d = from_start.length();
            if (d < length) {
                if (!ball) ball = d <= tolerance ? AngleInterval::all_angles() : ball_at(d, angle(), tolerance);
                auto narrowed = sleeve.intersect(*ball);
                // p lies in both, so they cannot really be disjoint; rounding aside.
                const AngleInterval before = sleeve;
                sleeve = narrowed ? *narrowed : AngleInterval{angle(), angle(), false};
                settled = before.all == sleeve.all && same_bits(Point{before.a, before.b}, Point{sleeve.a, sleeve.b});
                last = p;
                continue;
            }
            return TakenStitch{cut_segment_with_circle(start, length, last, p), i};
        }
        std::optional<Point> cut = sleeve.cut_segment(start, last, p);
        Point c = cut ? *cut : last;
        if (start.distance(c) > length) c = cut_segment_with_circle(start, length, last, p);
        return TakenStitch{c, i};
    }
    return TakenStitch{points.back(), std::nullopt};
}

std::vector<std::vector<Point>> path_to_curves(const std::vector<Point>& points, double min_len) {
    if (points.size() < 3) return {points};
    std::vector<std::vector<Point>> curves;
    std::size_t last = 0;
    Point last_seg = points[1] - points[0];
    double seg_len = last_seg.length();
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        Point seg = points[i + 1] - points[i];
        double a2 = last_seg * last_seg, b2 = seg * seg;
        // A segment of no length turns nowhere and adds nothing (copies of a point end travels).
        if (b2 == 0) continue;
        double dot = last_seg * seg;
        // Turning by 45 degrees or more: cos² of the angle at most one half.
        if (a2 * b2 > 0 && dot * std::abs(dot) <= 0.5 * a2 * b2) {
            if (seg_len >= min_len) {
                curves.emplace_back(points.begin() + last, points.begin() + i + 1);
                last = i;
            }
            seg_len = 0;
        }
        last_seg = seg;
        seg_len += std::sqrt(b2);
    }
    curves.emplace_back(points.begin() + last, points.end());
    return curves;
}

StrictResult stitch_curve_evenly_strict(const std::vector<Point>& points, const std::vector<double>& lengths,
                                        double tolerance, double min_stitch_length, std::size_t k, double P) {
    StrictResult res{{}, k, P};
    if (points.size() < 2) return res;
    auto& stitches = res.stitches;
    Point last = points.front();
    std::optional<std::size_t> i = 1;
    while (i && *i < points.size()) {
        double L = lengths[k];
        if (P + 1 < L) L = std::max(0.1, L - P);
        std::size_t from = *i;
        auto q = take_stitch(last, points, from, L, tolerance);
        if (!q) break;
        if (stitches.empty() || q->point.distance(stitches.back()) >= min_stitch_length) {
            if (!stitches.empty()) {
                double D = stitches.back().distance(q->point);
                if (D > lengths[k] + 0.001 && D >= 2 * min_stitch_length) {
                    if (auto half = take_stitch(last, points, from, D / 2, tolerance)) stitches.push_back(half->point);
                }
            }
            stitches.push_back(q->point);
        }
        P += last.distance(q->point);
        if (P + 0.1 >= lengths[k]) {
            P = 0;
            k = (k + 1) % lengths.size();
        }
        last = q->point;
        i = q->next;
    }
    if (!stitches.empty() && last.distance(points.back()) < min_stitch_length) stitches.pop_back();
    stitches.push_back(points.back());
    P += last.distance(points.back());
    res.pos = k;
    res.carried = P;
    return res;
}

std::pair<std::vector<Point>, std::size_t> stitch_curve_randomly(const std::vector<Point>& points,
                                                                 const std::vector<double>& lengths, double tolerance,
                                                                 double sigma, const std::string& seed, std::size_t k) {
    std::vector<Point> stitches;
    if (points.size() < 2) return {stitches, k};
    double lo = std::max(0.0, lengths[k] * (1 - sigma));
    double hi = lengths[k] * (1 + sigma);
    double shortening = 0.0;
    auto rand = UniformFloatIterator(seed);
    Point last = points.front();
    std::optional<std::size_t> i = 1;
    while (i && *i < points.size()) {
        if (lengths.size() > 1) {
            lo = std::max(0.0, lengths[k] * (1 - sigma));
            hi = lengths[k] * (1 + sigma);
            k = (k + 1) % lengths.size();
        }
        double r = rand.next();
        double len = lerp(shortening, 1.0, r) * lerp(lo, hi, r);
        auto q = take_stitch(last, points, *i, len, tolerance);
        if (!q) break;
        stitches.push_back(q->point);
        // A zero-length draw counts as a full stitch so the next one is not forced short.
        shortening = len > 0 ? std::min(last.distance(q->point) / len, 1.0) : 1.0;
        last = q->point;
        i = q->next;
    }
    return {stitches, k};
}

std::vector<Point> zigzag_points(const std::vector<Point>& pts, double zigzag_spacing, double stroke_width,
                                 std::pair<double, double> pull_compensation, double zigzag_angle) {
    if (pts.size() < 2) return {};
    // Cumulative lengths for laying points at equal distances along the line.
    std::vector<double> cum(pts.size(), 0.0);
    for (std::size_t i = 1; i < pts.size(); ++i) cum[i] = cum[i - 1] + pts[i - 1].distance(pts[i]);
    double length = cum.back();
    if (length == 0) return {};
    if (!(zigzag_spacing > 0)) throw std::invalid_argument("zig-zag: the spacing must be positive");
    double h = zigzag_spacing / 2;
    long segments = std::max(2L, static_cast<long>(std::nearbyint(length / h)));
    if (segments % 2) ++segments;
    if (segments > 10'000'000) throw std::invalid_argument("zig-zag: too many points for this spacing");

    std::vector<Point> laid;
    laid.reserve(segments + 1);
    std::size_t seg = 1;
    for (long j = 0; j <= segments; ++j) {
        double d = length * static_cast<double>(j) / static_cast<double>(segments);
        while (seg + 1 < pts.size() && cum[seg] < d) ++seg;
        double span = cum[seg] - cum[seg - 1];
        double t = span > 0 ? std::clamp((d - cum[seg - 1]) / span, 0.0, 1.0) : 0.0;
        laid.push_back(lerp(pts[seg - 1], pts[seg], t));
    }
    laid.back() = pts.back();

    double rad = zigzag_angle * M_PI / 180.0;
    std::vector<Point> out(laid.size());
    for (std::size_t i = 0; i < laid.size(); ++i) {
        Point dir;
        if (i == 0) {
            dir = laid[1] - laid[0];
        } else if (i + 1 == laid.size()) {
            dir = laid[i] - laid[i - 1];
        } else {
            Point in = (laid[i] - laid[i - 1]).unit(), outv = (laid[i + 1] - laid[i]).unit();
            if (in.length() == 0) {
                dir = outv;
            } else if (outv.length() == 0) {
                dir = in;
            } else {
                dir = (in + outv) / 2;
            }
        }
        Point offset = dir.unit().rotate_left();
        if (zigzag_angle != 0)
            offset = {offset.x * std::cos(rad) - offset.y * std::sin(rad),
                      offset.x * std::sin(rad) + offset.y * std::cos(rad)};
        double amount =
            (i % 2) ? -(stroke_width / 2 + pull_compensation.first) : (stroke_width / 2 + pull_compensation.second);
        out[i] = laid[i] + offset * amount;
    }
    return out;
}

}  // namespace detail

namespace {

// stitch_curve_evenly, stopped at its first stitch on a segment from point `past` on (set
// `stopped` then); npos never stops.
std::pair<std::vector<Point>, std::size_t> stitch_curve_evenly_until(const std::vector<Point>& points,
                                                                     const std::vector<double>& lengths,
                                                                     double tolerance, std::size_t k, std::size_t past,
                                                                     bool& stopped) {
    std::vector<Point> stitches;
    if (points.size() < 2) return {stitches, k};
    check_lengths(lengths);
    k %= lengths.size();
    // Path length from every vertex to the end, so each stitch knows what is left.
    std::vector<double> left(points.size(), 0.0);
    for (std::size_t j = points.size() - 1; j-- > 0;) left[j] = left[j + 1] + points[j].distance(points[j + 1]);
    Point last = points.front();
    std::optional<std::size_t> i = 1;
    while (i && *i < points.size()) {
        const double to_next = last.distance(points[*i]);
        double d = to_next + left[*i];
        if (d == 0) break;
        double len = d / std::ceil(d / lengths[k]) + 1e-6;
        // A stitch no longer than the way to the next point ends on that way, where take_stitch
        // would cut it at its first look.
        std::optional<detail::TakenStitch> q;
        if (!(to_next < len))
            q = detail::TakenStitch{detail::cut_segment_with_circle(last, len, last, points[*i]), *i};
        else
            q = detail::take_stitch(last, points, *i, len, tolerance);
        k = (k + 1) % lengths.size();
        if (!q) break;
        stitches.push_back(q->point);
        last = q->point;
        i = q->next;
        // The stitch lies on the segment that ends at point i.
        if (i && *i > past) {
            stopped = true;
            break;
        }
    }
    return {stitches, k};
}

}  // namespace

std::pair<std::vector<Point>, std::size_t> stitch_curve_evenly(const std::vector<Point>& points,
                                                               const std::vector<double>& lengths, double tolerance,
                                                               std::size_t k) {
    bool stopped = false;
    return stitch_curve_evenly_until(points, lengths, tolerance, k, static_cast<std::size_t>(-1), stopped);
}

namespace {

// even_running_stitch; a flexible one stops at its first stitch on the path from point `past` on
// (npos never stops).
std::vector<Point> even_running_stitch_until(const std::vector<Point>& points, const std::vector<double>& lengths,
                                             double tolerance, double min_stitch_length, bool adapt_to_length,
                                             std::size_t past) {
    if (points.empty()) return {};
    check_lengths(lengths);
    std::vector<Point> stitches{points.front()};
    std::size_t k = 0;
    double carried = 0;
    // Where the curve starts among the points: each curve starts where the one before ends.
    std::size_t offset = 0;
    for (const auto& curve : detail::path_to_curves(points, 2 * tolerance)) {
        check_stop_flag();
        if (adapt_to_length) {
            bool stopped = false;
            auto [s, next] =
                stitch_curve_evenly_until(curve, lengths, tolerance, k, past >= offset ? past - offset : 0, stopped);
            stitches.insert(stitches.end(), s.begin(), s.end());
            k = next;
            offset += curve.empty() ? 0 : curve.size() - 1;
            // A curve that ends at point `past` or after it ends on the path from there on.
            if (stopped || offset >= past) break;
        } else {
            auto r = detail::stitch_curve_evenly_strict(curve, lengths, tolerance, min_stitch_length, k, carried);
            stitches.insert(stitches.end(), r.stitches.begin(), r.stitches.end());
            k = r.pos;
            carried = r.carried;
        }
    }
    return stitches;
}

}  // namespace

std::vector<Point> even_running_stitch_until(const std::vector<Point>& points, const std::vector<double>& lengths,
                                             double tolerance, std::size_t past) {
    return even_running_stitch_until(points, lengths, tolerance, 0, true, past);
}

std::vector<Point> even_running_stitch(const std::vector<Point>& points, const std::vector<double>& lengths,
                                       double tolerance, double min_stitch_length, bool adapt_to_length) {
    return even_running_stitch_until(points, lengths, tolerance, min_stitch_length, adapt_to_length,
                                     static_cast<std::size_t>(-1));
}

std::vector<Point> random_running_stitch(const std::vector<Point>& points, const std::vector<double>& lengths,
                                         double tolerance, double sigma, const std::string& seed) {
    if (points.empty()) return {};
    check_lengths(lengths);
    std::vector<Point> stitches{points.front()};
    std::size_t k = 0;
    std::size_t index = 0;
    for (const auto& curve : detail::path_to_curves(points, 2 * tolerance)) {
        check_stop_flag();
        auto [s, next] = detail::stitch_curve_randomly(curve, lengths, tolerance, sigma, join_args(seed, index++), k);
        stitches.insert(stitches.end(), s.begin(), s.end());
        k = next;
    }
    return stitches;
}

std::vector<Point> running_stitch(const std::vector<Point>& points, const std::vector<double>& stitch_length,
                                  double tolerance, bool is_random, double stitch_length_sigma,
                                  const std::string& random_seed, double min_stitch_length, bool adapt_to_length) {
    if (is_random) return random_running_stitch(points, stitch_length, tolerance, stitch_length_sigma, random_seed);
    return even_running_stitch(points, stitch_length, tolerance, min_stitch_length, adapt_to_length);
}

std::vector<Point> split_segment_even_n(Point a, Point b, int segments, double jitter_sigma,
                                        const std::optional<std::string>& random_seed) {
    if (segments < 2) return {};
    std::vector<double> fractions;
    fractions.reserve(segments - 1);
    for (int i = 1; i < segments; ++i) fractions.push_back(static_cast<double>(i) / segments);
    if (random_seed) {
        auto u = n_uniform_floats_of(static_cast<std::size_t>(segments - 1), *random_seed);
        for (std::size_t i = 0; i < fractions.size(); ++i) fractions[i] += (2 * u[i] - 1) * jitter_sigma / segments;
        std::sort(fractions.begin(), fractions.end());
    }
    std::vector<Point> out;
    out.reserve(fractions.size());
    for (double f : fractions) out.push_back(lerp(a, b, std::clamp(f, 0.0, 1.0)));
    return out;
}

std::vector<Point> split_segment_even_dist(Point a, Point b, double max_length, double jitter_sigma,
                                           const std::optional<std::string>& random_seed) {
    if (!(max_length > 0)) throw std::invalid_argument("split segment: the maximum length must be positive");
    double n = std::ceil(a.distance(b) / max_length);
    if (n > 10'000'000) throw std::invalid_argument("split segment: too many points");
    return split_segment_even_n(a, b, static_cast<int>(n), jitter_sigma, random_seed);
}

std::vector<Point> split_segment_random_phase(Point a, Point b, double length, double length_sigma,
                                              const std::string& random_seed) {
    double seg_len = a.distance(b);
    Point dir = (b - a).unit();
    std::vector<Point> out;
    double d = length * uniform_floats(random_seed, "phase")[0];
    if (d >= seg_len) return out;
    auto rand = UniformFloatIterator(random_seed);
    double min_step = std::max(length * 1e-6, 1e-9);  // guards against steps that never get anywhere
    while (d < seg_len) {
        out.push_back(a + dir * d);
        double step = length * (1 + length_sigma * (2 * rand.next() - 1));
        d += std::max(step, min_step);
    }
    return out;
}

std::vector<Point> split_segment_stagger_phase(Point a, Point b, double segment_length, double num_staggers,
                                               int this_segment_num, double min_val, std::optional<double> max_val) {
    if (!(segment_length > 0) || num_staggers == 0) throw std::invalid_argument("split segment: bad stagger values");
    double seg_len = a.distance(b);
    double hi = max_val.value_or(seg_len);
    Point dir = (b - a).unit();
    double start = pmod(static_cast<double>(this_segment_num) / num_staggers, 1.0) * segment_length;
    std::vector<Point> out;
    for (double d = start; d < seg_len; d += segment_length)
        if (d > min_val && d < hi) out.push_back(a + dir * d);
    return out;
}

}  // namespace korvanell
