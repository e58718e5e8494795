#include "host/transform.h"

#include <gtest/gtest.h>

#include "host/errors.h"

namespace {

using host::Transform;
using host::Point;

void expect_near(Point got, Point want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(TransformParse, ListsApplyRightToLeft) {
    expect_near(Transform::parse("translate(5,5) rotate(90) scale(2)").apply({1, 0}), {5, 7});

    const struct {
        const char* text;
        Point in, out;
    } cases[] = {
        {"", {3, 4}, {3, 4}},
        {"  ", {3, 4}, {3, 4}},
        {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
        {"matrix(1,2,3,4,5,6)", {1, 1}, {9, 12}},
        {"translate(10)", {1, 1}, {11, 1}},
        {"translate(-1.5e1 .5)", {0, 0}, {-15, 0.5}},
        {"scale(3)", {1, 2}, {3, 6}},
        {"scale(2,-1)", {1, 2}, {2, -2}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(180, 10, 10)", {0, 0}, {20, 20}},
        {"skewX(45)", {0, 1}, {1, 1}},
        {"skewY(45)", {1, 0}, {1, 1}},
        {"translate(1,0),scale(2)", {1, 1}, {3, 2}},
        {"translate(1,0)scale(2)", {1, 1}, {3, 2}},
        {" rotate ( 90 ) , translate(1) ", {0, 0}, {0, 1}},
        {"translate(1.5.5)", {0, 0}, {1.5, 0.5}},
    };
    for (const auto& c : cases) expect_near(Transform::parse(c.text).apply(c.in), c.out);
}

TEST(TransformParse, BadTextThrowsValueError) {
    for (const char* bad : {"translate", "translate(1", "translate(1,)", "foo(1)", "rotate(1,2)",
                            "matrix(1 2 3 4 5)", "scale()", "translate(a)", "scale(1 2 3 4 5 6 7 8)",
                            "translate(1) x", "(1)", "translate(1e999)"}) {
        EXPECT_THROW(Transform::parse(bad), host::ValueError) << bad;
    }
}

TEST(Transform, ComposeInvertAndRoundTripThroughText) {
    const Transform t = Transform::parse("translate(3,-2) rotate(33, 4, 5) skewX(10) scale(1.5, 0.25)");
    const Transform u = Transform::parse("matrix(0.3 -1.1 2 0.7 -8 9)");
    const Point p{2.5, -7.25};
    expect_near((t * u).apply(p), t.apply(u.apply(p)));
    EXPECT_TRUE((t * t.inverse()).approx_equal(Transform()));
    EXPECT_TRUE((t.inverse() * t).approx_equal(Transform()));
    expect_near(t.inverse().apply(t.apply(p)), p);
    expect_near(t.apply_vector({1, 0}), t.apply({1, 0}) - t.apply({0, 0}));

    // The text form reads back as exactly the same matrix.
    for (const Transform& x : {t, u, Transform(), Transform::translate(-4, 0.1), Transform::scale(2, 3)}) {
        EXPECT_EQ(Transform::parse(x.to_string()), x) << x.to_string();
    }
    EXPECT_EQ(Transform().to_string(), "");
    EXPECT_EQ(Transform::translate(5, -2.5).to_string(), "translate(5, -2.5)");
    EXPECT_TRUE(Transform().is_identity());
    EXPECT_FALSE(Transform::rotate(1).is_identity());
    EXPECT_TRUE(Transform::rotate(360).is_identity());
}

TEST(Transform, SingularMatrixHasNoInverse) {
    EXPECT_THROW(Transform::scale(0, 1).inverse(), host::ValueError);
    EXPECT_THROW(Transform(1, 2, 2, 4, 0, 0).inverse(), host::ValueError);
}

}  // namespace
