/*
 * Checks that affine transforms compose, invert and rotate points as expected. Products and
 * inverses are compared with a tolerance because their coefficients are rounded, while right-angle
 * turns are compared exactly.
 */
#include "toolkit/affine.h"

#include <gtest/gtest.h>
#include <cmath>

using toolkit::Affine;
using toolkit::Point;

namespace {

void expect_near(Point got, Point want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(Affine, ComposeAndInvertRoundTrip) {
    const Affine t =
        Affine::translate(3, -2) * Affine::rotate(33, 4, 5) * Affine::skew_x(10) * Affine::scale(1.5, 0.25);
    const Affine u(0.3, -1.1, 2, 0.7, -8, 9);
    const Point p{2.5, -7.25};
    // The right-hand factor acts first: t * u takes p through u and then through t.
    expect_near((t * u).apply(p), t.apply(u.apply(p)));
    // A vector takes no translation, which is why the image of the origin is subtracted from the
    // point's image.
    expect_near(t.apply_vector({1, 0}), t.apply({1, 0}) - t.apply({0, 0}));

    for (const Affine& m : {t, u, t * u}) {
        const Affine inv = m.inverted().value();
        EXPECT_TRUE((m * inv).approx_equal(Affine())) << m.a;
        EXPECT_TRUE((inv * m).approx_equal(Affine())) << m.a;
        expect_near(inv.apply(m.apply(p)), p);
    }
    EXPECT_FALSE(Affine::scale(0, 1).inverted());
    // Singular without a zero on the diagonal: 1 * 4 - 2 * 2 = 0.
    EXPECT_FALSE(Affine(1, 2, 2, 4, 0, 0).inverted());
    EXPECT_FALSE(Affine(1e300, 0, 0, 1e300, 0, 0).inverted());  // determinant overflows
}

// Right angles are exact, so a quarter turn four times over is the identity to the bit.
TEST(Affine, RotateRightAnglesExactlyAndAboutACentre) {
    const struct {
        double degrees;
        Point out;  // image of (1, 0)
    } cases[] = {{0, {1, 0}}, {90, {0, 1}}, {180, {-1, 0}}, {270, {0, -1}}, {-90, {0, -1}}, {450, {0, 1}}};
    for (const auto& c : cases) EXPECT_EQ(Affine::rotate(c.degrees).apply({1, 0}), c.out) << c.degrees;

    const Affine quarter = Affine::rotate(90);
    EXPECT_TRUE((quarter * quarter * quarter * quarter).is_identity());
    EXPECT_TRUE(Affine::rotate(360).is_identity());
    EXPECT_FALSE(Affine::rotate(1).is_identity());

    expect_near(Affine::rotate(30).apply({1, 0}), {std::sqrt(3.0) / 2, 0.5});
    const Affine about = Affine::rotate(180, 10, 10);
    // A half turn about (10, 10) sends (x, y) to (20 - x, 20 - y), so the centre stays put.
    EXPECT_EQ(about.apply({0, 0}), Point(20, 20));
    EXPECT_EQ(about.apply({10, 10}), Point(10, 10));
}

}  // namespace
