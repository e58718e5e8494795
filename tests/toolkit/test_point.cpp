/*
 * Checks a two-coordinate point used as a vector: scaling to length one, turning, rounding to
 * whole numbers, indexing, and the text and JSON forms. Lengths, angles and turned coordinates are
 * compared within a tolerance, because trigonometry and square roots leave small errors, while
 * rounded, indexed and zero values must match exactly.
 */
#include "toolkit/point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

using toolkit::Point;

namespace {

void expect_near(Point got, Point want, const std::string& label) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << label << ": " << got.to_string();
    EXPECT_NEAR(got.y, want.y, 1e-9) << label << ": " << got.to_string();
}

}  // namespace

TEST(Point, UnitKeepsTheDirectionAtLengthOne) {
    for (Point p : {Point(3, 4), Point(-3, 4), Point(0, -0.001), Point(1e6, 1)}) {
        const Point u = p.unit();
        EXPECT_NEAR(u.length(), 1.0, 1e-14) << p.to_string();
        EXPECT_NEAR(u.angle(), p.angle(), 1e-14) << p.to_string();
    }
    // No direction: no unit vector, and no division by zero.
    EXPECT_EQ(Point(0, 0).unit(), Point(0, 0));
}

TEST(Point, RotationTurnsFromXTowardsYAndKeepsTheLength) {
    expect_near(Point(1, 0).rotate(M_PI / 2), {0, 1}, "quarter turn");
    expect_near(Point(1, 0).rotate(-M_PI / 2), {0, -1}, "quarter turn back");
    for (Point p : {Point(1, 0), Point(3, -4), Point(-2, 0.5)}) {
        expect_near(p.rotate_left(), p.rotate(M_PI / 2), "rotate_left " + p.to_string());
        EXPECT_NEAR(p.rotate(1.234).length(), p.length(), 1e-12) << p.to_string();
        // The product of two points is the dot product here: (3, -4) turns into (4, 3), and 4 * 3
        // + 3 * -4 = 0.
        EXPECT_NEAR(p.rotate_left() * p, 0.0, 1e-12) << "rotate_left is perpendicular to " << p.to_string();
    }
}

TEST(Point, AsIntRoundsHalvesToTheEvenNeighbour) {
    // 2.5 and 3.5 are exact in binary, so they are true ties; 2.500001 lies past the tie and goes
    // up to 3.
    const struct {
        double in, out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.4, 0}, {-0.6, -1}, {2.500001, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(Point(c.in, 0).as_int(), Point(c.out, 0)) << c.in;
        EXPECT_EQ(Point(0, c.in).as_int(), Point(0, c.out)) << c.in;
    }
}

TEST(Point, IndexCountsFromEitherEndAndRefusesOthers) {
    const Point p(1, 2);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[-2], 1);
    EXPECT_EQ(p[-1], 2);
    // With two coordinates, -3 would come to -3 + 2 = -1, so it is refused just as 2 is.
    for (long i : {2L, 3L, -3L}) EXPECT_THROW(p[i], std::out_of_range) << i;
    EXPECT_THROW(p / 0, std::domain_error);
}

TEST(Point, TextAndJsonForms) {
    EXPECT_EQ(Point(1, -2.5).to_string(), "(1.000, -2.500)");
    EXPECT_EQ(Point(0.0004, 1234.5678).to_string(), "(0.000, 1234.568)");
    // ordered_json keeps insertion order, so the dump also fixes that x is written before y.
    nlohmann::ordered_json j = Point(1, 2);
    EXPECT_EQ(j.dump(), R"({"x":1.0,"y":2.0})");
}
