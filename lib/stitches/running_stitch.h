#pragma once

// Needle points along polylines: even, strict and random running stitch, bean
// stitch, zig-zag along a line, and four ways to split one straight segment.
// Stateless; runs in the caller's thread and checks the stop flag per curve.

#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

std::vector<Point> running_stitch(const std::vector<Point>& points, const std::vector<double>& stitch_length,
                                  double tolerance, bool is_random, double stitch_length_sigma,
                                  const std::string& random_seed, double min_stitch_length = 0.1,
                                  bool adapt_to_length = true);

std::vector<Point> even_running_stitch(const std::vector<Point>& points, const std::vector<double>& stitch_length,
                                       double tolerance, double min_stitch_length = 0.1, bool adapt_to_length = true);

// even_running_stitch's flexible stitches (adapt_to_length) up to the first one on the path
// from point `past` of `points` on: the first stitches of the whole run, where the rest lie
// among the points from `past` on.
std::vector<Point> even_running_stitch_until(const std::vector<Point>& points, const std::vector<double>& stitch_length,
                                             double tolerance, std::size_t past);

std::vector<Point> random_running_stitch(const std::vector<Point>& points, const std::vector<double>& stitch_length,
                                         double tolerance, double stitch_length_sigma, const std::string& random_seed);

// Stitches of one curve (without its start, with its end) and the next position
// in the list of lengths.
std::pair<std::vector<Point>, std::size_t> stitch_curve_evenly(const std::vector<Point>& points,
                                                               const std::vector<double>& stitch_length,
                                                               double tolerance, std::size_t stitch_length_pos = 0);

std::vector<Point> split_segment_even_n(Point a, Point b, int segments, double jitter_sigma = 0,
                                        const std::optional<std::string>& random_seed = std::nullopt);
std::vector<Point> split_segment_even_dist(Point a, Point b, double max_length, double jitter_sigma = 0,
                                           const std::optional<std::string>& random_seed = std::nullopt);
std::vector<Point> split_segment_random_phase(Point a, Point b, double length, double length_sigma,
                                              const std::string& random_seed);
std::vector<Point> split_segment_stagger_phase(Point a, Point b, double segment_length, double num_staggers,
                                               int this_segment_num, double min_val = 0,
                                               std::optional<double> max_val = std::nullopt);

// Each stitch after the first is sewn back and forth: the pair (previous, this)
// is repeated repeats[(j - 1) mod n] more times, unless the stitch carries one of
// the tags to ignore. Works on points and on any stitch type with `has_tag`.
template <class S>
std::vector<S> bean_stitch(const std::vector<S>& stitches, const std::vector<int>& repeats,
                           const std::vector<std::string>& tags_to_ignore = {}) {
    if (stitches.size() < 2 || repeats.empty()) return stitches;
    std::vector<S> out;
    out.reserve(stitches.size() * 2);
    out.push_back(stitches.front());
    for (std::size_t j = 1; j < stitches.size(); ++j) {
        const S& prev = stitches[j - 1];
        const S& cur = stitches[j];
        out.push_back(cur);
        bool ignore = false;
        if constexpr (requires(const S& s, const std::string& t) { s.has_tag(t); }) {
            for (const auto& t : tags_to_ignore)
                if (cur.has_tag(t)) ignore = true;
        }
        if (ignore) continue;
        int times = repeats[(j - 1) % repeats.size()];
        for (int r = 0; r < times; ++r) {
            out.push_back(prev);
            out.push_back(cur);
        }
    }
    return out;
}

namespace detail {
// Positions of a zig-zag along the line through `pts` (see zigzag_stitch).
std::vector<Point> zigzag_points(const std::vector<Point>& pts, double zigzag_spacing, double stroke_width,
                                 std::pair<double, double> pull_compensation, double zigzag_angle);
}  // namespace detail

// A zig-zag laid along the line through the stitches. The results are new
// stitches that carry only their positions.
template <class S>
std::vector<S> zigzag_stitch(const std::vector<S>& stitches, double zigzag_spacing, double stroke_width,
                             std::pair<double, double> pull_compensation, double zigzag_angle = 0) {
    std::vector<Point> pts;
    pts.reserve(stitches.size());
    for (const auto& s : stitches) pts.emplace_back(s.x, s.y);
    auto laid = detail::zigzag_points(pts, zigzag_spacing, stroke_width, pull_compensation, zigzag_angle);
    if (laid.empty()) return stitches;
    std::vector<S> out;
    out.reserve(laid.size());
    for (const auto& p : laid) out.push_back(S(p.x, p.y));
    return out;
}
template <class S>
std::vector<S> zigzag_stitch(const std::vector<S>& stitches, const std::vector<double>& zigzag_spacing,
                             double stroke_width, std::pair<double, double> pull_compensation,
                             double zigzag_angle = 0) {
    if (zigzag_spacing.empty()) return stitches;
    return zigzag_stitch(stitches, zigzag_spacing.front(), stroke_width, pull_compensation, zigzag_angle);
}

// Building blocks, exposed for their own tests.
namespace detail {

// A set of directions seen from a point: the angles swept counter-clockwise from
// a to b (modulo 2π), or every direction.
struct AngleInterval {
    double a = 0, b = 0;
    bool all = false;

    static AngleInterval all_angles() { return {0, 0, true}; }
    static AngleInterval from_ball(Point p, double tolerance);
    static std::optional<AngleInterval> from_segment(Point a, Point b);
    bool contains_angle(double x) const;
    bool contains_point(Point p) const { return all || contains_angle(p.angle()); }
    std::optional<AngleInterval> intersect(const std::optional<AngleInterval>& other) const;
    // Where the segment a→b (absolute points) leaves the interval seen from origin.
    std::optional<Point> cut_segment(Point origin, Point a, Point b) const;
};

Point cut_segment_with_angle(Point origin, double angle, Point a, Point b);
Point cut_segment_with_circle(Point origin, double r, Point a, Point b);

struct TakenStitch {
    Point point;
    std::optional<std::size_t> next;  // absent when the curve is done
};
// The longest stitch from `start` along points[idx...] no longer than `length`
// that passes within `tolerance` of every vertex it skips; absent past the end.
std::optional<TakenStitch> take_stitch(Point start, const std::vector<Point>& points, std::size_t idx, double length,
                                       double tolerance);

std::vector<std::vector<Point>> path_to_curves(const std::vector<Point>& points, double min_len);

struct StrictResult {
    std::vector<Point> stitches;
    std::size_t pos;
    double carried;
};
StrictResult stitch_curve_evenly_strict(const std::vector<Point>& points, const std::vector<double>& stitch_length,
                                        double tolerance, double min_stitch_length, std::size_t pos, double carried);

std::pair<std::vector<Point>, std::size_t> stitch_curve_randomly(const std::vector<Point>& points,
                                                                 const std::vector<double>& stitch_length,
                                                                 double tolerance, double sigma,
                                                                 const std::string& seed, std::size_t pos);

}  // namespace detail

}  // namespace korvanell
