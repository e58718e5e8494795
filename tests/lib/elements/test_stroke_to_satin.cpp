#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "lib/elements/utils/stroke_to_satin.h"
#include "lib/svg/units.h"
#include "tests/lib/support.h"
#include "tests/lib/units.h"

namespace korvanell {
namespace {

using test::MM;
const JoinStyleArgs MITRE{geos::JoinStyle::Mitre, 4.0};

double length_of(const std::array<Point, 2>& rung) { return rung[0].distance(rung[1]); }
Point middle_of(const std::array<Point, 2>& rung) { return (rung[0] + rung[1]) * 0.5; }

TEST(StrokeToSatin, StraightStrokeGivesParallelRailsAndOneRungAcrossTheMiddle) {
    const double width = 4 * MM;
    auto satin = convert_path_to_satin({{0, 0}, {100, 0}}, width, MITRE);
    ASSERT_TRUE(satin);
    // Both rails run in the path's direction, the first on the negative offset side.
    const std::vector<Point> rail0 = satin->rails[0], rail1 = satin->rails[1];
    ASSERT_EQ(rail0.size(), 2u);
    ASSERT_EQ(rail1.size(), 2u);
    EXPECT_NEAR(rail0.front().x, 0, 1e-9);
    EXPECT_NEAR(rail0.back().x, 100, 1e-9);
    EXPECT_NEAR(rail1.front().x, 0, 1e-9);
    EXPECT_NEAR(rail1.back().x, 100, 1e-9);
    for (const Point& p : rail0) EXPECT_NEAR(p.y, -width / 2, 1e-9);
    for (const Point& p : rail1) EXPECT_NEAR(p.y, width / 2, 1e-9);
    ASSERT_EQ(satin->rungs.size(), 1u);
    EXPECT_NEAR(length_of(satin->rungs[0]), 1.2 * width, 1e-9);
    EXPECT_NEAR(middle_of(satin->rungs[0]).x, 50, 1e-9);
    EXPECT_NEAR(middle_of(satin->rungs[0]).y, 0, 1e-9);
}

TEST(StrokeToSatin, RightAngleCornerScoresAndRungsOnEitherSide) {
    Geometry path = Geometry::line_string({{0, 0}, {100, 0}, {100, 100}});
    const auto scores = get_scores(path);
    for (std::size_t i = 0; i <= 100; ++i) EXPECT_EQ(scores[i] != 0, i >= 46 && i <= 54) << i;
    EXPECT_EQ(scores[50], 8100 * 16);
    EXPECT_EQ(local_minima(std::vector<long long>(scores.begin(), scores.end())), (std::vector<std::size_t>{45, 55}));

    auto satin = convert_path_to_satin(path.coords(), 4, MITRE);
    ASSERT_TRUE(satin);
    ASSERT_EQ(satin->rungs.size(), 2u);
    EXPECT_NEAR(middle_of(satin->rungs[0]).x, 90, 1e-9);
    EXPECT_NEAR(middle_of(satin->rungs[0]).y, 0, 1e-9);
    EXPECT_NEAR(middle_of(satin->rungs[1]).x, 100, 1e-9);
    EXPECT_NEAR(middle_of(satin->rungs[1]).y, 10, 1e-9);
}

TEST(StrokeToSatin, LocalMinimaAreWhereTheSlopeRises) {
    const struct {
        std::vector<long long> values;
        std::vector<std::size_t> minima;
    } cases[] = {
        {{0, 0, 0, 0}, {}},
        {{3, 2, 2, 5}, {1, 2}},  // the first flat bin after a fall and the last before a
                                 // rise
        {{1, 0, 1, 0, 1}, {1, 3}},
        {{0, 1, 2, 1, 0}, {}},
        {{5}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(local_minima(c.values), c.minima);
}

TEST(StrokeToSatin, RungsAtNodesKeepAMillimetreApart) {
    // Collinear nodes: no corner, so the rungs come from the nodes alone; the node at x = 31
    // lies within 1 mm of the one at x = 30.
    auto satin = convert_path_to_satin({{0, 0}, {30, 0}, {31, 0}, {60, 0}, {90, 0}}, 4, MITRE, true);
    ASSERT_TRUE(satin);
    std::vector<double> xs;
    for (const auto& rung : satin->rungs) xs.push_back(middle_of(rung).x);
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], 30, 1e-9);
    EXPECT_NEAR(xs[1], 60, 1e-9);
    // Without rungs at nodes a straight stroke has only its middle rung.
    EXPECT_EQ(convert_path_to_satin({{0, 0}, {30, 0}, {31, 0}, {60, 0}, {90, 0}}, 4, MITRE)->rungs.size(), 1u);
}

TEST(StrokeToSatin, ClosedStrokeIsOpenedHalvedAndRejoinedByARung) {
    const double width = 10;
    const std::vector<Point> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    EXPECT_EQ(fix_loop(square).front(), Point(50, 0));
    EXPECT_EQ(fix_loop(square).back(), Point(50, 0));
    auto satin = convert_path_to_satin(square, width, MITRE);
    ASSERT_TRUE(satin);
    // The halves meet at the far side of the square, where a rung 20 % longer than the gap
    // between the rails joins them.
    const auto joint = std::find_if(satin->rungs.begin(), satin->rungs.end(),
                                    [](const auto& rung) { return middle_of(rung).distance(Point(50, 100)) < 1e-6; });
    ASSERT_NE(joint, satin->rungs.end());
    EXPECT_NEAR(length_of(*joint), 1.2 * width, 1e-6);
    // Both rails go round the whole square and come back to where they started.
    for (const auto& rail : satin->rails) {
        ASSERT_GE(rail.size(), 2u);
        EXPECT_NEAR(rail.front().x, 50, 1e-6);
        EXPECT_NEAR(rail.back().x, 50, 1e-6);
    }
}

TEST(StrokeToSatin, EndsCloserThanAPixelAreAlwaysHalved) {
    const std::vector<Point> horseshoe{{0, 0}, {0, 50}, {50, 50}, {50, 0}, {0.5, 0}};
    EXPECT_THROW(path_to_satin(horseshoe, 4, MITRE, false), SelfIntersectionError);
    auto satin = convert_path_to_satin(horseshoe, 4, MITRE);
    ASSERT_TRUE(satin);
    EXPECT_GE(satin->rungs.size(), 1u);
}

TEST(StrokeToSatin, DegenerateStrokesGiveNothingAndStayCheap) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::vector<Point>> paths = {
        {},
        {{5, 5}},
        {{5, 5}, {5, 5}, {5.00001, 5}},  // one point after rounding
        {{0, 0}, {0.6, 0}},              // shorter than a pixel: no piece can ever convert
        {{0, 0}, {0.3, 0.3}, {0.6, 0}},
    };
    for (const auto& path : paths) EXPECT_FALSE(convert_path_to_satin(path, 4, MITRE)) << path.size();
    // Every piece of a tiny path fails; halving it to the depth limit would take a million
    // offsets.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(StrokeToSatin, LoopTighterThanHalfTheWidthLeavesOutWhatCannotConvert) {
    // A small curl in the middle of a long stroke 10 px wide.
    const std::vector<Point> curl{{0, 0}, {50, 0}, {53, 3}, {50, 6}, {47, 3}, {50, 0.2}, {100, 0.2}};
    const auto started = std::chrono::steady_clock::now();
    auto satin = convert_path_to_satin(curl, 10, MITRE);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    ASSERT_TRUE(satin);
    for (const auto& rail : satin->rails) {
        ASSERT_GE(rail.size(), 2u);
        EXPECT_NEAR(rail.front().x, 0, 1e-6);
        EXPECT_NEAR(rail.back().x, 100, 1e-6);
    }
}

TEST(StrokeToSatin, MergeJoinsRailsAndAddsARungWhereThePiecesMeet) {
    StrokeSatin first{{std::vector<Point>{{0, 0}, {10, 0}}, std::vector<Point>{{0, 4}, {10, 4}}},
                      {{{{5, -1}, {5, 5}}}}};
    StrokeSatin second{{std::vector<Point>{{10, 0}, {20, 0}}, std::vector<Point>{{10, 4}, {20, 4}}},
                       {{{{15, -1}, {15, 5}}}}};
    StrokeSatin joined = _merge(first, second);
    EXPECT_EQ(joined.rails[0], (std::vector<Point>{{0, 0}, {10, 0}, {20, 0}}));
    EXPECT_EQ(joined.rails[1], (std::vector<Point>{{0, 4}, {10, 4}, {20, 4}}));
    ASSERT_EQ(joined.rungs.size(), 3u);
    EXPECT_NEAR(joined.rungs[1][0].y, -0.4, 1e-12);
    EXPECT_NEAR(joined.rungs[1][1].y, 4.4, 1e-12);
    EXPECT_EQ(joined.rungs[2], second.rungs[0]);

    StrokeSatin stub{{std::vector<Point>{{10, 0}}, std::vector<Point>{{10, 4}, {20, 4}}}, {}};
    EXPECT_EQ(_merge(first, stub).rails[0], first.rails[0]);
    EXPECT_EQ(_merge(first, stub).rungs.size(), 1u);
}

TEST(StrokeToSatin, SetFirstNodeStartsAtTheFirstCleanSegment) {
    // The short first segment lies in the corner, where the probe meets only the outer edge.
    std::vector<std::vector<Point>> paths{{{0, 0}, {2, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}};
    set_first_node(paths, 10);
    ASSERT_FALSE(paths[0].empty());
    EXPECT_EQ(paths[0].front(), Point(51, 0));
    EXPECT_EQ(paths[0].back(), Point(51, 0));
    EXPECT_EQ(paths[0].size(), 7u);

    std::vector<std::vector<Point>> dot{{{3, 3}, {3, 3}}};
    set_first_node(dot, 10);
    EXPECT_EQ(dot[0], (std::vector<Point>{{3, 3}, {3, 3}}));
}

TEST(StrokeToSatin, SplitPathHalvesByLength) {
    const auto halves = split_path({{0, 0}, {10, 0}, {10, 30}});
    EXPECT_EQ(halves[0], (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(halves[1], (std::vector<Point>{{10, 10}, {10, 30}}));
}

}  // namespace
}  // namespace korvanell
