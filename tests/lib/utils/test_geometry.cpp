#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "lib/utils/geometry.h"

using namespace korvanell;
using geos::GeomType;

namespace {
std::vector<Point> pts(const OptGeometry& g) { return g ? g->coords() : std::vector<Point>{}; }
Geometry line(std::vector<Point> p) { return Geometry::line_string(p); }
}  // namespace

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

TEST(GeometryFunctions, Cut) {
    auto [a, b] = cut(line({{0, 0}, {10, 0}}), 5);
    EXPECT_EQ(pts(a), (std::vector<Point>{{0, 0}, {5, 0}}));
    EXPECT_EQ(pts(b), (std::vector<Point>{{5, 0}, {10, 0}}));
    auto [c, d] = cut(line({{0, 0}, {5, 0}, {10, 0}}), 5);  // at a vertex: no new point
    EXPECT_EQ(pts(c), (std::vector<Point>{{0, 0}, {5, 0}}));
    EXPECT_EQ(pts(d), (std::vector<Point>{{5, 0}, {10, 0}}));
    for (double at : {0.0, -1.0}) {
        auto r = cut(line({{0, 0}, {10, 0}}), at);
        EXPECT_FALSE(r.first);
        EXPECT_TRUE(r.second);
    }
    for (double at : {10.0, 12.0}) {
        auto r = cut(line({{0, 0}, {10, 0}}), at);
        EXPECT_TRUE(r.first);
        EXPECT_FALSE(r.second);
    }
    EXPECT_EQ(pts(cut(line({{0, 0}, {10, 0}}), 0.25, true).first), (std::vector<Point>{{0, 0}, {2.5, 0}}));
}

TEST(GeometryFunctions, CutMultiple) {
    auto parts = cut_multiple(line({{0, 0}, {10, 0}}), {5, 0, 100, 5});
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_FALSE(parts[0]);
    EXPECT_EQ(pts(parts[1]), (std::vector<Point>{{0, 0}, {5, 0}}));
    EXPECT_FALSE(parts[2]);
    EXPECT_EQ(pts(parts[3]), (std::vector<Point>{{5, 0}, {10, 0}}));
    EXPECT_FALSE(parts[4]);
    auto three = cut_multiple(line({{0, 0}, {10, 0}}), {7, 2});
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(pts(three[1]), (std::vector<Point>{{2, 0}, {7, 0}}));
}

TEST(GeometryFunctions, RollLinearRing) {
    Geometry r = roll_linear_ring(line({{0, 0}, {3, 0}}), 1);
    EXPECT_EQ(r.type(), GeomType::LinearRing);
    EXPECT_EQ(r.coords(), (std::vector<Point>{{1, 0}, {2, 0}, {3, 0}, {0, 0}, {1, 0}}));
    Geometry ring = Geometry::linear_ring({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    EXPECT_EQ(roll_linear_ring(ring, 6).coords(), (std::vector<Point>{{4, 2}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 2}}));
    EXPECT_EQ(roll_linear_ring(ring, 0).coords(), ring.coords());
}

TEST(GeometryFunctions, EnsureKinds) {
    Geometry poly = Geometry::box(0, 0, 1, 1);
    EXPECT_TRUE(ensure_multi_line_string(poly).is_empty());
    EXPECT_TRUE(ensure_multi_line_string(Geometry::linear_ring({{0, 0}, {1, 0}, {1, 1}})).is_empty());
    Geometry mixed = Geometry::from_wkt(
        "GEOMETRYCOLLECTION(POINT(0 0), LINESTRING(0 0, 1 0), MULTILINESTRING((0 0, 0 5), (1 1, 2 2)))");
    Geometry mls = ensure_multi_line_string(mixed);
    EXPECT_EQ(mls.type(), GeomType::MultiLineString);
    EXPECT_EQ(mls.num_geometries(), 3u);
    EXPECT_EQ(ensure_multi_line_string(mixed, 2.0).num_geometries(), 1u);

    Geometry two = Geometry::from_wkt("MULTIPOLYGON(((0 0,1 0,1 1,0 1,0 0)),((5 5,7 5,7 7,5 7,5 5)))");
    EXPECT_DOUBLE_EQ(ensure_polygon(two).area(), 4.0);
    EXPECT_EQ(ensure_multi_polygon(two, 1.0).num_geometries(), 1u);
    EXPECT_EQ(ensure_multi_polygon(poly).type(), GeomType::MultiPolygon);
    EXPECT_EQ(ensure_polygon(Geometry::geometry_collection({poly})).type(), GeomType::Polygon);

    Geometry withline = Geometry::from_wkt("GEOMETRYCOLLECTION(POINT(9 9), LINESTRING(0 0, 1 0, 2 2))");
    EXPECT_EQ(ensure_multi_point(withline).num_geometries(), 1u);
    EXPECT_EQ(ensure_multi_point(withline, true).wkt(), "MULTIPOINT (9 9, 0 0, 2 2)");
    EXPECT_TRUE(ensure_multi_point(Geometry::from_wkt("MULTILINESTRING((0 0, 1 1))"), true).is_empty());

    EXPECT_EQ(ensure_geometry_collection(two).num_geometries(), 2u);
    EXPECT_EQ(ensure_geometry_collection(poly).type(), GeomType::GeometryCollection);
}

TEST(GeometryFunctions, CollectCoordsAndLines) {
    const Geometry mixed = Geometry::from_wkt(
        "GEOMETRYCOLLECTION(POINT(9 9), POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1)), "
        "MULTILINESTRING((5 5,6 6)), LINESTRING EMPTY, POLYGON EMPTY)");
    std::vector<Point> coords;
    collect_coords(mixed, coords);
    // The point, the exterior ring, then the hole ring, then the line; empty parts add nothing.
    const std::vector<Point> expected = {{9, 9}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1},
                                         {2, 1}, {2, 2}, {1, 1}, {5, 5}, {6, 6}};
    EXPECT_EQ(coords, expected);

    std::vector<Geometry> lines;
    collect_lines(mixed, lines);
    ASSERT_EQ(lines.size(), 1u);  // polygons, points and empty lines are left out
    EXPECT_EQ(lines[0].wkt(), "LINESTRING (5 5, 6 6)");
    collect_lines(Geometry::linear_ring({{0, 0}, {1, 0}, {1, 1}}), lines);
    EXPECT_EQ(lines.size(), 2u);
}

TEST(GeometryFunctions, OffsetPoints) {
    struct Case {
        std::pair<double, double> px, prop;
        Point a, b;
    };
    for (const Case& c : {Case{{1, 1}, {0, 0}, {-1, 0}, {11, 0}}, Case{{-6, -6}, {0, 0}, {5, 0}, {5, 0}},
                          Case{{0, 0}, {0.1, 0.1}, {-1, 0}, {11, 0}}, Case{{-2, 0}, {0, 0}, {2, 0}, {10, 0}}}) {
        auto [a, b] = offset_points({0, 0}, {10, 0}, c.px, c.prop);
        EXPECT_NEAR(a.x, c.a.x, 1e-12);
        EXPECT_NEAR(b.x, c.b.x, 1e-12);
    }
    auto same = offset_points({1, 1}, {1, 1.00001}, {5, 5}, {0, 0});
    EXPECT_EQ(same.first, Point(1, 1));
}

TEST(GeometryFunctions, SmallHelpers) {
    std::vector<Coord> in{{0, 0}, {0.00001, 0}, {1, 1}, {1, 1}};
    EXPECT_EQ(remove_duplicate_points(in), (std::vector<Coord>{{0, 0}, {1, 1}}));
    EXPECT_EQ(remove_duplicate_points(std::vector<Coord>{{0.12345, 1.00005}}), (std::vector<Coord>{{0.1235, 1.0001}}));
    EXPECT_EQ(cut_path({{0, 0}, {10, 0}, {10, 10}}, 15), (std::vector<Point>{{0, 0}, {10, 0}, {10, 5}}));
    EXPECT_EQ(cut_path({{0, 0}, {1, 0}}, 5), (std::vector<Point>{{0, 0}, {1, 0}}));
    EXPECT_EQ(reverse_line_string(line({{0, 0}, {1, 0}, {2, 2}})).coords(),
              (std::vector<Point>{{2, 2}, {1, 0}, {0, 0}}));
    EXPECT_EQ(from_geometry_point(Geometry::point(1, 2)), Point(1, 2));
}
