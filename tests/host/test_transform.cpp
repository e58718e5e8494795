/*
 * Checks reading transform lists, writing them back as text, and inverting them. Parsed results
 * are judged by where they send a point, within 1e-9; the read-back test instead compares whole
 * matrices. Text that cannot be read and matrices without an inverse both raise ValueError.
 */
#include "host/transform.h"

#include <gtest/gtest.h>

#include "host/errors.h"

namespace {

using host::parse_transform;
using host::Point;
using host::Transform;
using host::transform_text;

void expect_near(Point got, Point want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(TransformParse, ListsApplyRightToLeft) {
    // (1, 0) is scaled to (2, 0), turned to (0, 2) and shifted to (5, 7).
    expect_near(parse_transform("translate(5,5) rotate(90) scale(2)").apply({1, 0}), {5, 7});

    // matrix(1 2 3 4 5 6) lists columns: (1, 1) gives 1 + 3 + 5 = 9 and 2 + 4 + 6 = 12. A second
    // decimal point starts a new number, so 1.5.5 is 1.5 and 0.5.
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
    for (const auto& c : cases) expect_near(parse_transform(c.text).apply(c.in), c.out);
}

TEST(TransformParse, BadTextThrowsValueError) {
    // translate(1e999) is well formed but too large for a double, and is rejected too.
    for (const char* bad :
         {"translate", "translate(1", "translate(1,)", "foo(1)", "rotate(1,2)", "matrix(1 2 3 4 5)", "scale()",
          "translate(a)", "scale(1 2 3 4 5 6 7 8)", "translate(1) x", "(1)", "translate(1e999)"}) {
        EXPECT_THROW(parse_transform(bad), host::ValueError) << bad;
    }
}

TEST(Transform, TextReadsBackAsTheSameMatrix) {
    const Transform t = parse_transform("translate(3,-2) rotate(33, 4, 5) skewX(10) scale(1.5, 0.25)");
    const Transform u = parse_transform("matrix(0.3 -1.1 2 0.7 -8 9)");
    for (const Transform& x :
         {t, u, t * u, host::inverse(t), Transform(), Transform::translate(-4, 0.1), Transform::scale(2, 3)}) {
        EXPECT_EQ(parse_transform(transform_text(x)), x) << transform_text(x);
    }
    EXPECT_EQ(transform_text(Transform()), "");
    EXPECT_EQ(transform_text(Transform::translate(5, -2.5)), "translate(5, -2.5)");
    EXPECT_EQ(transform_text(Transform::scale(2, 0.5)), "scale(2, 0.5)");
    EXPECT_EQ(transform_text(Transform(1, 0.5, 0, 1, 0, 3)), "matrix(1, 0.5, 0, 1, 0, 3)");
}

TEST(Transform, SingularMatrixHasNoInverse) {
    EXPECT_THROW(host::inverse(Transform::scale(0, 1)), host::ValueError);
    try {
        // The determinant is 1 * 4 - 2 * 2 = 0 although none of those four entries is zero; the
        // message must quote the matrix.
        host::inverse(Transform(1, 2, 2, 4, 0, 0));
        ADD_FAILURE() << "no error";
    } catch (const host::ValueError& e) {
        EXPECT_STREQ(e.what(), "transform is not invertible: matrix(1, 2, 2, 4, 0, 0)");
    }
}

}  // namespace
