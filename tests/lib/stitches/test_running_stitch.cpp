#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "lib/stitches/running_stitch.h"
#include "tests/lib/units.h"

using namespace korvanell;
using namespace korvanell::detail;

namespace {

using test::MM;

void expect_points_near(const std::vector<Point>& got, const std::vector<Point>& want, double tol = 1e-5) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << "point " << i;
    }
}

// Largest distance from a vertex of the path to the polyline of stitches.
double max_vertex_deviation(const std::vector<Point>& path, const std::vector<Point>& stitches) {
    double worst = 0;
    for (const Point& v : path) {
        double best = 1e18;
        for (std::size_t i = 0; i + 1 < stitches.size(); ++i) {
            Point a = stitches[i], b = stitches[i + 1], d = b - a;
            double t = d * d > 0 ? std::clamp(((v - a) * d) / (d * d), 0.0, 1.0) : 0.0;
            best = std::min(best, (a + d * t).distance(v));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

struct TaggedStitch {
    double x, y;
    std::set<std::string> tags;
    TaggedStitch(double x_, double y_) : x(x_), y(y_) {}
    bool has_tag(const std::string& t) const { return tags.count(t) != 0; }
};

}  // namespace

TEST(RunningStitch, EvenStitchesDivideTheLine) {
    auto s = even_running_stitch({{0, 0}, {10 * MM, 0}}, {3 * MM}, 0.2 * MM);
    expect_points_near(s, {{0, 0}, {2.5 * MM, 0}, {5 * MM, 0}, {7.5 * MM, 0}, {10 * MM, 0}});
    EXPECT_EQ(s.back(), Point(10 * MM, 0));  // ends exactly at the end
    EXPECT_TRUE(even_running_stitch({}, {3}, 0.1).empty());
    EXPECT_EQ(even_running_stitch({{1, 1}}, {3}, 0.1), (std::vector<Point>{{1, 1}}));
    EXPECT_THROW(even_running_stitch({{0, 0}, {1, 0}}, {0.0}, 0.1), std::invalid_argument);
    // Lengths are used in turn.
    auto alt = stitch_curve_evenly({{0, 0}, {100, 0}}, {10, 40}, 0.1);
    EXPECT_GT(alt.first.size(), 2u);
}

TEST(RunningStitch, CornersBecomeStitchPoints) {
    const double leg = 10 * MM, tol = 0.2 * MM;
    auto s = even_running_stitch({{0, 0}, {leg, 0}, {leg, leg}}, {3 * MM}, tol);
    EXPECT_NE(std::find(s.begin(), s.end(), Point(leg, 0)), s.end());
    // A second corner closer than 2 × tolerance to the first does not split again.
    auto curves = path_to_curves({{0, 0}, {leg, 0}, {leg, 0.3 * MM}, {2 * leg, 0.3 * MM}}, 2 * tol);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].back(), Point(leg, 0));
    EXPECT_EQ(curves[1].front(), Point(leg, 0));
    EXPECT_EQ(curves[1].size(), 3u);
    // A gentle bend (below 45 degrees) is no corner.
    EXPECT_EQ(path_to_curves({{0, 0}, {10, 0}, {20, 5}}, 0.1).size(), 1u);
    // Copies of a vertex turn nowhere: the corners, and the short stretches that are no curves
    // of their own, stay where they were.
    const std::vector<Point> zigzag{{0, 0}, {leg, 0}, {leg, 0.3 * MM}, {2 * leg, 0.3 * MM}, {2 * leg, leg}, {0, leg}};
    std::vector<Point> copied;
    for (const Point& p : zigzag) copied.insert(copied.end(), p == zigzag[2] ? 1 : 3, p);
    const auto plain = path_to_curves(zigzag, 2 * tol), with_copies = path_to_curves(copied, 2 * tol);
    ASSERT_EQ(with_copies.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(with_copies[i].front(), plain[i].front()) << i;
        EXPECT_EQ(with_copies[i].back(), plain[i].back()) << i;
    }
}

TEST(RunningStitch, SleeveSkipsVerticesWithinTolerance) {
    std::vector<Point> wiggle;
    for (int i = 0; i <= 100; ++i) wiggle.push_back({i * 0.5, (i % 2) ? 0.05 : 0.0});
    // The wiggly path is 50.25 long: five stitches of about 10, straight over the wiggles.
    auto s = even_running_stitch(wiggle, {10.1}, 0.1);
    ASSERT_EQ(s.size(), 6u);
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_NEAR(s[i - 1].distance(s[i]), 10, 0.15);
    EXPECT_LE(max_vertex_deviation(wiggle, s), 0.1 + 1e-9);

    // A vertex farther than the tolerance ends the stitch where the path leaves the sleeve.
    auto t = take_stitch({0, 0}, {{5, 0}, {6, 3}, {20, 3}}, 0, 100, 0.1);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->next, std::optional<std::size_t>(1));
    EXPECT_LT(t->point.distance({5, 0}), 0.2);
}

namespace {

// take_stitch worked out afresh at every point, copies of a point included.
std::optional<TakenStitch> take_stitch_afresh(Point start, const std::vector<Point>& points, std::size_t idx,
                                              double length, double tolerance) {
    if (idx >= points.size()) return std::nullopt;
    AngleInterval sleeve = AngleInterval::all_angles();
    Point last = start;
    for (std::size_t i = idx; i < points.size(); ++i) {
        const Point p = points[i], from_start = p - start;
        if (sleeve.contains_point(from_start)) {
            const double d = from_start.length();
            if (d < length) {
                auto narrowed = sleeve.intersect(d <= tolerance ? AngleInterval::all_angles()
                                                                : AngleInterval::from_ball(from_start, tolerance));
                sleeve = narrowed ? *narrowed : AngleInterval{from_start.angle(), from_start.angle(), false};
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

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Runs of copies of a point (a smoothed travel ends in one) are settled once: every stitch must
// be the one taken point by point, to the last bit, whether the copies narrow the sleeve or not.
TEST(RunningStitch, CopiesOfAPointTakeTheStitchAsEachPointAlone) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> step(-3, 3), unit(0, 1);
    const double big = 1e15;  // where two points a little apart lie the same distance from the start
    for (int k = 0; k < 400; ++k) {
        const double offset = k % 10 == 0 ? big : 0;
        std::vector<Point> path{{offset, 0}};
        while (path.size() < 40) {
            const Point p = path.back() + Point{step(random) + 1.5, step(random)};
            const int copies = 1 + static_cast<int>(unit(random) * 4);
            for (int c = 0; c < copies && path.size() < 40; ++c) path.push_back(p);
            if (k % 3 == 0) path.push_back(Point{p.x, -0.0 * p.y});  // signed zeros
            if (k % 10 == 0) path.push_back(Point{std::nextafter(p.x, 2 * big), p.y});
        }
        const double tolerance = k % 4 == 0 ? 4.0 : 0.2 + unit(random);
        const double length = 2 + unit(random) * 20;
        for (const Point start : {path.front(), path.front() + Point{0.3, -0.2}})
            for (std::size_t idx = 0; idx < path.size(); idx += 3) {
                const auto got = take_stitch(start, path, idx, length, tolerance);
                const auto want = take_stitch_afresh(start, path, idx, length, tolerance);
                ASSERT_EQ(got.has_value(), want.has_value());
                ASSERT_TRUE(same_bits(got->point.x, want->point.x) && same_bits(got->point.y, want->point.y))
                    << k << " " << idx;
                ASSERT_EQ(got->next, want->next) << k << " " << idx;
            }
    }
    // Signed zeros: points that differ in them alone are no copies, though they lie the same way
    // from the start.
    const double zeros[] = {0.0, -0.0};
    std::uniform_int_distribution<int> pick(0, 1), value(0, 3);
    for (int k = 0; k < 3000; ++k) {
        auto coordinate = [&] {
            const double magnitudes[] = {0.0, 1.0, 5.0, 0.0};
            const double v = magnitudes[value(random)];
            return v == 0 ? zeros[pick(random)] : (pick(random) ? v : -v);
        };
        const Point start{zeros[pick(random)], zeros[pick(random)]};
        std::vector<Point> path;
        while (path.size() < 6) {
            const Point p{coordinate(), coordinate()};
            path.insert(path.end(), 1 + value(random) % 3, p);
        }
        const double length = pick(random) ? 0.5 : 3, tolerance = pick(random) ? 0.1 : 2;
        const auto got = take_stitch(start, path, 0, length, tolerance);
        const auto want = take_stitch_afresh(start, path, 0, length, tolerance);
        ASSERT_TRUE(got && want);
        ASSERT_TRUE(same_bits(got->point.x, want->point.x) && same_bits(got->point.y, want->point.y)) << k;
        ASSERT_EQ(got->next, want->next) << k;
    }
    // A run of copies of the end, as smoothing leaves it, seen from near and from afar.
    std::vector<Point> travel{{0, 0}};
    travel.insert(travel.end(), 33, Point{1.7, 0.4});
    for (const double tolerance : {0.1, 4.0})
        for (const double length : {1.0, 10.0}) {
            const auto got = take_stitch({0, 0}, travel, 1, length, tolerance);
            const auto want = take_stitch_afresh({0, 0}, travel, 1, length, tolerance);
            ASSERT_TRUE(got && want);
            EXPECT_EQ(got->point, want->point);
            EXPECT_EQ(got->next, want->next);
        }
}

// A point that lies in the balls of the points before it by a clear margin is taken in without its
// angles: every stitch must still be the one the angles give, to the last bit, with points on
// either side of a ball's edge by as little as rounding and on dense wavering paths.
TEST(RunningStitch, PointsNearTheEdgeOfABallTakeTheStitchAsTheAnglesDo) {
    auto expect_as_afresh = [](Point start, const std::vector<Point>& path, double length, double tolerance) {
        const auto got = take_stitch(start, path, 0, length, tolerance);
        const auto want = take_stitch_afresh(start, path, 0, length, tolerance);
        ASSERT_TRUE(got && want);
        ASSERT_TRUE(same_bits(got->point.x, want->point.x) && same_bits(got->point.y, want->point.y));
        ASSERT_EQ(got->next, want->next);
    };
    const double tolerance = 0.75;
    for (const double near : {3.0, 0.8})
        for (const double turn : {0.3, 2.0})
            for (const double slip : {-1e-3, -1e-9, -1e-12, -1e-15, 0.0, 1e-15, 1e-12, 1e-9, 1e-3})
                for (const double far : {2.0, 5.0, 12.0}) {
                    SCOPED_TRACE(testing::Message() << near << " " << turn << " " << slip << " " << far);
                    // The second point's direction on the edge of the first point's ball, give or
                    // take the slip; a third point straight on from the second.
                    const Point u = Point{std::cos(turn), std::sin(turn)} * near;
                    const double edge = turn + std::asin(tolerance / near) * (1 + slip);
                    const Point v = Point{std::cos(edge), std::sin(edge)} * far;
                    for (const double length : {4.0, 9.0, 30.0})
                        expect_as_afresh({0, 0}, {u, u, v, v * 1.5}, length, tolerance);
                }
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 2000; ++k) {
        const double tolerance = 0.05 + unit(random);
        const double step = 0.05 + unit(random) * 0.5, waver = tolerance * (0.5 + unit(random));
        std::vector<Point> path;
        double heading = unit(random) * 6.3;
        Point at{unit(random) * 5, unit(random) * 5};
        while (path.size() < 30) {
            heading += (unit(random) - 0.5) * 0.4;
            at = at + Point{std::cos(heading), std::sin(heading)} * step;
            path.push_back(at + Point{unit(random) - 0.5, unit(random) - 0.5} * waver);
            if (unit(random) < 0.2) path.push_back(path.back());
        }
        const Point start = path.front() - Point{std::cos(heading), std::sin(heading)} * step;
        expect_as_afresh(start, path, 0.5 + unit(random) * 6, tolerance);
    }
}

// Each even stitch is the one take_stitch gives from the stitch before, to the last bit, whether
// the stitch ends short of the next point or past it: on long straight legs, among points closer
// than a stitch and at copies of a point.
TEST(RunningStitch, EvenStitchesAreEachTheStitchTakenFromTheOneBefore) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 200; ++k) {
        std::vector<Point> path{{unit(random) * 10, unit(random) * 10}};
        while (path.size() < 30) {
            const double reach = unit(random) < 0.3 ? 40 : 3;
            path.push_back(path.back() + Point{unit(random) * reach, (unit(random) - 0.5) * reach});
            if (unit(random) < 0.1) path.push_back(path.back());
        }
        const std::vector<double> lengths{2 + unit(random) * 3, 1.5};
        const double tolerance = 0.1 + unit(random);
        std::vector<double> left(path.size(), 0.0);
        for (std::size_t j = path.size() - 1; j-- > 0;) left[j] = left[j + 1] + path[j].distance(path[j + 1]);
        std::vector<Point> want;
        Point last = path.front();
        std::optional<std::size_t> i = 1;
        for (std::size_t n = 0; i && *i < path.size(); ++n) {
            const double d = last.distance(path[*i]) + left[*i];
            if (d == 0) break;
            const auto q = take_stitch(last, path, *i, d / std::ceil(d / lengths[n % 2]) + 1e-6, tolerance);
            want.push_back(q->point);
            last = q->point;
            i = q->next;
        }
        const std::vector<Point> got = stitch_curve_evenly(path, lengths, tolerance, 0).first;
        ASSERT_EQ(got.size(), want.size()) << k;
        for (std::size_t j = 0; j < got.size(); ++j)
            ASSERT_TRUE(same_bits(got[j].x, want[j].x) && same_bits(got[j].y, want[j].y)) << k << " " << j;
    }
}

TEST(RunningStitch, StaysWithinToleranceOnCurves) {
    std::vector<Point> arc;
    for (int i = 0; i <= 400; ++i) {
        double a = i * M_PI / 400;
        arc.push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    for (double tol : {0.1, 0.5, 2.0}) {
        auto s = even_running_stitch(arc, {15}, tol);
        EXPECT_LE(max_vertex_deviation(arc, s), tol + 1e-6) << tol;
        for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LE(s[i - 1].distance(s[i]), 15 + 1e-5);
    }
}

// Stopped early, the run gives the whole run's first stitches, and the ones it leaves out lie
// among the points from `past` on: on curves that corners split, at every place to stop.
TEST(RunningStitch, StoppedRunIsTheStartOfTheWholeRun) {
    std::vector<Point> wave, corners;
    for (double x = 0; x <= 60; x += 1.3) wave.push_back({x, 3 * std::sin(x / 4)});
    for (int k = 0; k < 12; ++k) corners.push_back({5.0 * k, k % 2 ? 4.0 : 0.0});
    for (const auto* points : {&wave, &corners}) {
        const std::vector<Point> whole = even_running_stitch(*points, {2.5}, 0.2);
        for (std::size_t past = 0; past <= points->size(); ++past) {
            SCOPED_TRACE(testing::Message() << points->size() << " points, past " << past);
            const std::vector<Point> stopped = even_running_stitch_until(*points, {2.5}, 0.2, past);
            ASSERT_LE(stopped.size(), whole.size());
            EXPECT_TRUE(std::equal(stopped.begin(), stopped.end(), whole.begin()));
            Box rest;
            for (std::size_t i = std::min(past, points->size() - 1); i < points->size(); ++i) rest.add((*points)[i]);
            ASSERT_GE(stopped.size(), 2u);
            // The last stitch made and every one left out.
            for (std::size_t i = stopped.size() - 1; i < whole.size(); ++i) EXPECT_TRUE(rest.contains(whole[i])) << i;
            if (past + 3 < points->size()) EXPECT_LT(stopped.size(), whole.size());
        }
    }
}

TEST(RunningStitch, StrictModeCarriesTheGridAcrossCorners) {
    // Legs of 25 with stitch length 10: the stitch after the corner is 5 long.
    auto s = even_running_stitch({{0, 0}, {25, 0}, {25, 25}}, {10}, 0.1, 0.1, false);
    expect_points_near(s, {{0, 0}, {10, 0}, {20, 0}, {25, 0}, {25, 5}, {25, 15}, {25, 25}});
    // A last stitch shorter than the minimum is merged into the end point.
    auto m = even_running_stitch({{0, 0}, {20.5, 0}}, {10}, 0.1, 1.0, false);
    expect_points_near(m, {{0, 0}, {10, 0}, {20.5, 0}});
}

TEST(RunningStitch, RandomStitchesAreReproducible) {
    std::vector<Point> path{{0, 0}, {100, 0}, {100, 100}};
    auto a = running_stitch(path, {10}, 0.1, true, 0.2, "seed");
    auto b = running_stitch(path, {10}, 0.1, true, 0.2, "seed");
    auto c = running_stitch(path, {10}, 0.1, true, 0.2, "other");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.front(), Point(0, 0));
    EXPECT_EQ(a.back(), Point(100, 100));
    EXPECT_NE(std::find(a.begin(), a.end(), Point(100, 0)), a.end());
    for (std::size_t i = 1; i < a.size(); ++i) EXPECT_LE(a[i - 1].distance(a[i]), 12 + 1e-9);
    // Curve k uses the seed joined with k.
    auto first_curve = stitch_curve_randomly({{0, 0}, {100, 0}}, {10}, 0.1, 0.2, "seed/0", 0).first;
    EXPECT_EQ(std::vector<Point>(a.begin() + 1, a.begin() + 1 + first_curve.size()), first_curve);

    // Without sigma: full lengths after a random first stitch.
    auto z = random_running_stitch({{0, 0}, {100, 0}}, {10}, 0.1, 0.0, "s");
    ASSERT_GT(z.size(), 3u);
    EXPECT_LE(z[1].x, 10 + 1e-9);
    for (std::size_t i = 2; i + 1 < z.size(); ++i) EXPECT_NEAR(z[i].x - z[i - 1].x, 10, 1e-9);
}

TEST(RunningStitch, BeanStitch) {
    std::vector<Point> abc{{0, 0}, {1, 0}, {2, 0}};
    Point A{0, 0}, B{1, 0}, C{2, 0};
    EXPECT_EQ(bean_stitch(abc, {1}), (std::vector<Point>{A, B, A, B, C, B, C}));
    EXPECT_EQ(bean_stitch(abc, {0, 2}), (std::vector<Point>{A, B, C, B, C, B, C}));
    EXPECT_EQ(bean_stitch(std::vector<Point>{A}, {3}), std::vector<Point>{A});

    std::vector<TaggedStitch> tagged{{0, 0}, {1, 0}, {2, 0}};
    tagged[1].tags.insert("travel");
    auto t = bean_stitch(tagged, {1}, {"travel"});
    ASSERT_EQ(t.size(), 5u);  // A, B (once), C, B, C
    EXPECT_EQ(t[1].x, 1);
    EXPECT_EQ(t[2].x, 2);
}

TEST(RunningStitch, ZigZag) {
    struct Case {
        double length_mm;
        std::size_t points;
    };
    for (const Case& c : {Case{3, 5}, Case{2.5, 3}, Case{0.1, 3}, Case{5, 6 /* 5 segments -> 6 */ + 1}}) {
        std::vector<TaggedStitch> line{{0, 0}, {c.length_mm * MM, 0}};
        line[0].tags.insert("x");
        auto z = zigzag_stitch(line, 2 * MM, 4.0, {0.5, 1.0});
        ASSERT_EQ(z.size(), c.points) << c.length_mm;
        EXPECT_TRUE(z[0].tags.empty());
        for (std::size_t i = 0; i < z.size(); ++i) {
            EXPECT_NEAR(z[i].x, c.length_mm * MM * i / (z.size() - 1), 1e-9);
            EXPECT_NEAR(z[i].y, (i % 2) ? -2.5 : 3.0, 1e-9);  // odd points to the other side
        }
    }
    std::vector<Point> dot{{1, 1}, {1, 1}};
    EXPECT_EQ(zigzag_stitch(dot, 2.0, 4.0, {0, 0}), dot);
    auto turned = zigzag_stitch(std::vector<Point>{{0, 0}, {4, 0}}, 2.0, 2.0, {0, 0}, 90);
    EXPECT_NEAR(turned[0].x, -1, 1e-12);  // the offset turned a quarter
    EXPECT_NEAR(turned[0].y, 0, 1e-12);
}

TEST(RunningStitch, SegmentSplitters) {
    EXPECT_TRUE(split_segment_even_n({0, 0}, {10, 0}, 1).empty());
    expect_points_near(split_segment_even_dist({0, 0}, {10 * MM, 0}, 3 * MM),
                       {{2.5 * MM, 0}, {5 * MM, 0}, {7.5 * MM, 0}});
    auto jittered = split_segment_even_n({0, 0}, {10, 0}, 4, 0.5, std::string(""));
    ASSERT_EQ(jittered.size(), 3u);
    EXPECT_TRUE(std::is_sorted(jittered.begin(), jittered.end(), [](Point a, Point b) { return a.x < b.x; }));
    EXPECT_NE(jittered[0].x, 2.5);
    EXPECT_EQ(jittered, split_segment_even_n({0, 0}, {10, 0}, 4, 0.5, std::string("")));
    auto wild = split_segment_even_n({0, 0}, {10, 0}, 2, 10.0, std::string("x"));
    EXPECT_TRUE(wild[0].x == 0 || wild[0].x == 10);  // pushed past an end: the end

    auto rp = split_segment_random_phase({0, 0}, {100, 0}, 10, 0.1, "seed");
    ASSERT_FALSE(rp.empty());
    EXPECT_LT(rp[0].x, 10);
    for (std::size_t i = 1; i < rp.size(); ++i) EXPECT_NEAR(rp[i].x - rp[i - 1].x, 10, 1.0 + 1e-9);
    EXPECT_LT(rp.back().x, 100);
    EXPECT_EQ(rp, split_segment_random_phase({0, 0}, {100, 0}, 10, 0.1, "seed"));

    expect_points_near(split_segment_stagger_phase({0, 0}, {10, 0}, 4, 2, 1), {{2, 0}, {6, 0}});
    expect_points_near(split_segment_stagger_phase({0, 0}, {10, 0}, 3, 3, 0), {{3, 0}, {6, 0}, {9, 0}});
    expect_points_near(split_segment_stagger_phase({0, 0}, {10, 0}, 3, 3, 4, 2, 8), {{4, 0}, {7, 0}});
}

TEST(RunningStitch, AngleIntervals) {
    auto i = AngleInterval{0, 1};
    EXPECT_TRUE(i.contains_angle(0.5));
    EXPECT_TRUE(i.contains_angle(2 * M_PI + 0.5));
    EXPECT_FALSE(i.contains_angle(-0.5));
    auto wrap = AngleInterval{3, -3};  // across the ±π seam
    EXPECT_TRUE(wrap.contains_angle(M_PI));
    EXPECT_FALSE(wrap.contains_angle(0));
    EXPECT_FALSE(AngleInterval::from_segment({1, 0}, {-1, 0}));
    auto seg = AngleInterval::from_segment({1, -1}, {1, 1});
    ASSERT_TRUE(seg);
    EXPECT_TRUE(seg->contains_angle(0));
    auto both = i.intersect(AngleInterval{0.5, 2});
    ASSERT_TRUE(both);
    EXPECT_DOUBLE_EQ(both->a, 0.5);
    EXPECT_DOUBLE_EQ(both->b, 1);
    EXPECT_FALSE(i.intersect(AngleInterval{2, 3}));
    EXPECT_TRUE(AngleInterval::from_ball({0.05, 0}, 0.1).all);
    EXPECT_THROW(cut_segment_with_circle({0, 0}, 1, {5, 0}, {6, 0}), std::logic_error);
}
