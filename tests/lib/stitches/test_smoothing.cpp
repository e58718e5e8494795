/*
 * Checks path smoothing as resampling followed by corner cutting: single passes against worked
 * points, default passes by size, ends and bounds.
 */
#include <gtest/gtest.h>

#include "lib/stitches/smoothing.h"

using namespace korvanell;

namespace {

void expect_near(const std::vector<Point>& got, const std::vector<Point>& want, double tol) {
    // A size mismatch returns from this helper before either vector is indexed past its end; the
    // calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << i;
    }
}

}  // namespace

TEST(SmoothPath, Cases) {
    std::vector<Point> jagged{{0, 0}, {3, 4}, {6, 0}};
    EXPECT_EQ(smooth_path(jagged, 0), jagged);
    EXPECT_TRUE(smooth_path({}, 1).empty());

    auto tiny = smooth_path({{0, 0}, {1, 0}}, 1.0);
    // The start, the end and 32 points between, as one resampled point doubled five times gives.
    ASSERT_EQ(tiny.size(), 34u);
    EXPECT_EQ(tiny.front(), Point(0, 0));
    for (std::size_t i = 1; i < tiny.size(); ++i) EXPECT_NEAR(tiny[i].x, 1, 1e-6);

    auto one_pass = smooth_path({{0, 0}, {20, 0}}, 1.0, 1);
    // Resampling at 5 gives x = 5, 10, 15, 20; the pass keeps 5 and 20 and cuts each gap at its
    // quarters, 5 to 10 giving 6.25 and 8.75. The path's own ends go around these, so 20 comes
    // twice.
    std::vector<Point> want{{0, 0},     {5, 0},     {6.25, 0},  {8.75, 0}, {11.25, 0},
                            {13.75, 0}, {16.25, 0}, {18.75, 0}, {20, 0},   {20, 0}};
    expect_near(one_pass, want, 1e-5);

    // Resampling (-4,0) (0,0) (4,0) (4,4) at length 4 gives about (0,0) (4,0) (4,4); one pass of
    // corner cutting then makes (0,0) (1,0) (3,0) (4,1) (4,3) (4,4).
    auto cut = smooth_path({{-4, 0}, {0, 0}, {4, 0}, {4, 4}}, 0.8, 1);
    expect_near(cut, {{-4, 0}, {0, 0}, {1, 0}, {3, 0}, {4, 1}, {4, 3}, {4, 4}, {4, 4}}, 0.01);

    auto smooth = smooth_path(jagged, 0.5);
    EXPECT_EQ(smooth.front(), jagged.front());
    EXPECT_EQ(smooth.back(), jagged.back());
    double peak = 0;
    for (const Point& p : smooth) peak = std::max(peak, p.y);
    EXPECT_LT(peak, 4.0);  // the corner is cut
    EXPECT_GT(peak, 2.0);
}
