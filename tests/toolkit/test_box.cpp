#include "toolkit/box.h"

#include <gtest/gtest.h>

#include <limits>

using toolkit::Box;
using toolkit::Point;

TEST(Box, EmptyBoxIsTheIdentityOfUnion) {
    const Box empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.width(), 0.0);
    EXPECT_EQ(empty.height(), 0.0);
    EXPECT_FALSE(empty.contains({0, 0}));

    const Box a(0, 0, 2, 1);
    EXPECT_EQ(empty | a, a);
    EXPECT_EQ(a | empty, a);
    EXPECT_EQ(empty | empty, Box());

    // Adding a point to an empty box gives a box of no size that holds just that point.
    Box p;
    p.add(Point{3, -4});
    EXPECT_FALSE(p.empty());
    EXPECT_EQ(p, Box(3, -4, 3, -4));
    EXPECT_EQ(p.width(), 0.0);
    EXPECT_TRUE(p.contains({3, -4}));
}

TEST(Box, UnionCoversBothAndSidesAreOrdered) {
    Box u = Box(4, 3, 1, 2) | Box(-1, 5, 0, 6);  // sides in any order
    EXPECT_EQ(u.left, -1);
    EXPECT_EQ(u.top, 2);
    EXPECT_EQ(u.right, 4);
    EXPECT_EQ(u.bottom, 6);
    EXPECT_EQ(u.width(), 5);
    EXPECT_EQ(u.height(), 4);
    EXPECT_EQ(u.center(), Point(1.5, 4));
    u |= Box();
    EXPECT_EQ(u, Box(-1, 2, 4, 6));
}

// A box with NaN sides (the envelope of an empty geometry) is empty, and every empty box
// compares equal to every other.
TEST(Box, NaNSidesMakeAnEmptyBox) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Box n(nan, nan, nan, nan);
    EXPECT_TRUE(n.empty());
    EXPECT_EQ(n, Box());
    EXPECT_EQ(n.width(), 0.0);
    EXPECT_NE(n, Box(0, 0, 0, 0));
    EXPECT_EQ(Box(0, 0, 1, 1) | n, Box(0, 0, 1, 1));
}
