#include "toolkit/point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

using toolkit::Point;

TEST(Point, Arithmetic) {
    EXPECT_NEAR(Point(3, 4).unit().x, 0.6, 1e-15);
    EXPECT_EQ(Point(3, 4).unit().y, 0.8);
    EXPECT_EQ(Point(0, 0).unit(), Point(0, 0));
    EXPECT_EQ(Point(1, 2) * Point(3, 4), 11.0);
    EXPECT_EQ(Point(1, 2) * 2, Point(2, 4));
    EXPECT_EQ(2 * Point(1, 2), Point(2, 4));
    EXPECT_EQ(Point(1, 2) / 2, Point(0.5, 1));
    EXPECT_THROW(Point(1, 2) / 0, std::domain_error);
    EXPECT_EQ(-Point(1, -2), Point(-1, 2));
    EXPECT_EQ(Point(1, 0).rotate_left(), Point(0, 1));
    Point r = Point(1, 0).rotate(M_PI / 2);
    EXPECT_NEAR(r.x, 0, 1e-15);
    EXPECT_NEAR(r.y, 1, 1e-15);
    EXPECT_DOUBLE_EQ(Point(0, 0).distance({3, 4}), 5);
    EXPECT_EQ(Point(1, 2).scale(2, 3), Point(2, 6));
    EXPECT_EQ(Point(2.5, 3.5).as_int(), Point(2, 4));
    EXPECT_EQ(Point(-2.5, 0.4).as_int(), Point(-2, 0));
    EXPECT_EQ(Point(1, 2)[-1], 2);
    EXPECT_THROW(Point(1, 2)[2], std::out_of_range);
    EXPECT_EQ(Point(1, -2.5).to_string(), "(1.000, -2.500)");
    nlohmann::ordered_json j = Point(1, 2);
    EXPECT_EQ(j.dump(), R"({"x":1.0,"y":2.0})");
}
