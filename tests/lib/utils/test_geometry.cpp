/*
 * Checks helpers that cut lines, restart rings, filter geometries by kind, move points along their
 * line, drop repeated points and collect coordinates and lines. Apart from the last one, the tests
 * run a table of inputs and expected results through a single loop and stream the label or the
 * input into the assertion, so that a failure names its case. Cut results may be absent, so they
 * go through a small converter that makes them comparable as optional point lists. Filter results
 * are compared as WKT text. Only the moved points are compared with a tolerance; the other
 * expectations are exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/utils/geometry.h"

using namespace korvanell;
using geos::GeomType;

namespace {

using Points = std::vector<Point>;
using OptPoints = std::optional<Points>;

// Keeps a missing geometry apart from one without coordinates: the first becomes nullopt, the
// second an empty list, and the two compare unequal. A case can therefore demand that one side of
// a cut does not exist at all.
OptPoints pts(const OptGeometry& g) { return g ? OptPoints(g->coords()) : std::nullopt; }
Geometry line(const Points& p) { return Geometry::line_string(p); }

// The tolerance is needed because a value such as 20.0 / 3 need not come out with the same last
// bits when it is reached by another calculation.
void expect_near(Point got, Point want, const std::string& label) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << label << ": " << got.to_string();
    EXPECT_NEAR(got.y, want.y, 1e-9) << label << ": " << got.to_string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Cutting lines

TEST(Cut, SplitsAtADistanceAlongTheLine) {
    const Points straight{{0, 0}, {10, 0}};
    // Both lines are 10 long, and this one bends at distance 5. A cut at 7 therefore lies 2 up the
    // second segment, at (5, 2), and the normalized 0.25 means 0.25 * 10 = 2.5.
    const Points bent{{0, 0}, {5, 0}, {5, 5}};
    const struct {
        const char* label;
        Points line;
        double at;
        bool normalized;
        // A cut inside the line puts the cut point in both parts, as the end of one and the start
        // of the other. At 0 or below the whole line belongs to the second part, at 10 or above to
        // the first, and the other part is nullopt.
        OptPoints before, after;
    } cases[] = {
        {"inside a segment gets a new point", straight, 4, false, Points{{0, 0}, {4, 0}}, Points{{4, 0}, {10, 0}}},
        {"at a vertex adds no point", bent, 5, false, Points{{0, 0}, {5, 0}}, Points{{5, 0}, {5, 5}}},
        {"past a vertex", bent, 7, false, Points{{0, 0}, {5, 0}, {5, 2}}, Points{{5, 2}, {5, 5}}},
        {"normalized", bent, 0.25, true, Points{{0, 0}, {2.5, 0}}, Points{{2.5, 0}, {5, 0}, {5, 5}}},
        {"at the start: nothing before", straight, 0, false, std::nullopt, straight},
        {"before the start", straight, -1, false, std::nullopt, straight},
        {"at the end: nothing after", straight, 10, false, straight, std::nullopt},
        {"past the end", straight, 12, false, straight, std::nullopt},
        {"normalized past the end", straight, 1.5, true, straight, std::nullopt},
    };
    for (const auto& c : cases) {
        auto [before, after] = cut(line(c.line), c.at, c.normalized);
        EXPECT_EQ(pts(before), c.before) << c.label;
        EXPECT_EQ(pts(after), c.after) << c.label;
    }
}

TEST(Cut, MultipleDistancesGiveOnePartMoreThanDistances) {
    const Geometry ten = line({{0, 0}, {10, 0}});
    // Empty parts keep their place in the result, so n distances give n + 1 parts. The distances
    // 5, 0, 100, 5 sort to 0, 5, 5, 100: nothing before 0, then 0 to 5, nothing between the equal
    // cuts, then 5 to 10, and nothing after 100.
    const struct {
        const char* label;
        std::vector<double> at;
        bool normalized;
        std::vector<OptPoints> parts;
    } cases[] = {
        {"unsorted distances are sorted",
         {7, 2},
         false,
         {Points{{0, 0}, {2, 0}}, Points{{2, 0}, {7, 0}}, Points{{7, 0}, {10, 0}}}},
        {"normalized", {0.5}, true, {Points{{0, 0}, {5, 0}}, Points{{5, 0}, {10, 0}}}},
        {"cuts at the start, twice at one place and past the end leave empty parts",
         {5, 0, 100, 5},
         false,
         {std::nullopt, Points{{0, 0}, {5, 0}}, std::nullopt, Points{{5, 0}, {10, 0}}, std::nullopt}},
        {"no distances: the whole line", {}, false, {Points{{0, 0}, {10, 0}}}},
    };
    for (const auto& c : cases) {
        std::vector<OptPoints> got;
        for (const OptGeometry& part : cut_multiple(ten, c.at, c.normalized)) got.push_back(pts(part));
        EXPECT_EQ(got, c.parts) << c.label;
    }
}

TEST(Cut, PathIsShortenedToALength) {
    const Points l{{0, 0}, {10, 0}, {10, 10}};
    // The path is 20 long. For 15 the first segment uses up 10 and the remaining 5 end at (10, 5).
    // For 10 the path ends on the vertex without repeating it, 25 returns the path unchanged, and
    // 0 gives an empty list rather than a single point.
    const struct {
        double length;
        Points expected;
    } cases[] = {
        {15, {{0, 0}, {10, 0}, {10, 5}}},
        {10, {{0, 0}, {10, 0}}},
        {25, l},
        {0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(cut_path(l, c.length), c.expected) << c.length;
    // Too short to be a line: kept as it is.
    EXPECT_EQ(cut_path({{1, 1}}, 5), (Points{{1, 1}}));
}

TEST(RollLinearRing, StartsTheSameRingAtADistance) {
    const Geometry square = Geometry::linear_ring({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    // The perimeter is 16, so the normalized 0.5 is distance 8, the corner (4, 4). Distance 6
    // falls inside the second side: the new point (4, 2) both opens and closes the ring, while the
    // old start (0, 0) now appears once instead of twice. Distances 0 and 16 both name the old
    // start and must leave the coordinates as they were.
    const struct {
        double at;
        bool normalized;
        Points expected;
    } cases[] = {
        {6, false, {{4, 2}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 2}}},
        {8, false, {{4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}}},
        {0.5, true, {{4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}}},
        {0, false, square.coords()},
        {16, false, square.coords()},
    };
    for (const auto& c : cases) {
        const Geometry r = roll_linear_ring(square, c.at, c.normalized);
        // Checked apart from the coordinates, because a closed line string could hold the very
        // same points without being a ring.
        EXPECT_EQ(r.type(), GeomType::LinearRing) << c.at;
        EXPECT_EQ(r.coords(), c.expected) << c.at;
    }
    // A two-point line is made into a ring first.
    const Geometry from_line = roll_linear_ring(line({{0, 0}, {3, 0}}), 1);
    EXPECT_EQ(from_line.type(), GeomType::LinearRing);
    // The ring runs out along the line and back, 6 units in all: from 1 through 2 to 3, back to 0,
    // and on to 1.
    EXPECT_EQ(from_line.coords(), (Points{{1, 0}, {2, 0}, {3, 0}, {0, 0}, {1, 0}}));
}

// ---------------------------------------------------------------------------
// Geometry kinds

TEST(EnsureKinds, KeepOnlyPartsOfTheWantedKind) {
    using Fn = std::function<Geometry(const Geometry&)>;
    // The wrappers give functions with different parameters and result kinds one signature, so
    // that a single table can hold them. They also fix the optional arguments; where none is
    // passed, the default is what gets tested.
    const Fn lines = [](const Geometry& g) { return ensure_multi_line_string(g); };
    // The lines in the mixed input are 1, 5 and about 1.41 long, so a minimum of 2 leaves just the
    // one of length 5.
    const Fn long_lines = [](const Geometry& g) { return ensure_multi_line_string(g, 2.0); };
    const Fn polygons = [](const Geometry& g) { return ensure_multi_polygon(g); };
    // The limit is exclusive: the unit square has an area of exactly 1.0 and is dropped, while the
    // square of area 4 stays.
    const Fn big_polygons = [](const Geometry& g) { return ensure_multi_polygon(g, 1.0); };
    // Returns one polygon instead of a collection, so the size comparison decides: area 4 wins
    // over area 1, although the smaller square comes first.
    const Fn largest = [](const Geometry& g) { return ensure_polygon(g); };
    const Fn points = [](const Geometry& g) { return ensure_multi_point(g); };
    // The flag adds the first and last point of a line string, not its inner vertices: (0 0, 1 0,
    // 2 2) contributes (0 0) and (2 2). Multi-lines contribute nothing even with the flag set.
    const Fn points_and_ends = [](const Geometry& g) { return ensure_multi_point(g, true); };
    const Fn collection = [](const Geometry& g) { return ensure_geometry_collection(g); };

    // Holds a point, a line, a multi-line and a polygon, so each filter has something to keep and
    // something to leave out.
    const std::string mixed =
        "GEOMETRYCOLLECTION (POINT (9 9), LINESTRING (0 0, 1 0), MULTILINESTRING ((0 0, 0 5), (1 1, 2 2)), "
        "POLYGON ((0 0, 1 0, 1 1, 0 0)))";
    const std::string two_squares = "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 1, 0 0)), ((5 5, 7 5, 7 7, 5 7, 5 5)))";
    const struct {
        const char* label;
        Fn fn;
        std::string in, out;
    } cases[] = {
        {"lines of a collection, multi-lines taken apart", lines, mixed,
         "MULTILINESTRING ((0 0, 1 0), (0 0, 0 5), (1 1, 2 2))"},
        {"lines no longer than the minimum are dropped", long_lines, mixed, "MULTILINESTRING ((0 0, 0 5))"},
        {"a polygon has no lines", lines, "POLYGON ((0 0, 1 0, 1 1, 0 0))", "MULTILINESTRING EMPTY"},
        {"a ring is no line", lines, "LINEARRING (0 0, 1 0, 1 1, 0 0)", "MULTILINESTRING EMPTY"},
        {"one polygon becomes a multi-polygon", polygons, "POLYGON ((0 0, 1 0, 1 1, 0 0))",
         "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))"},
        {"polygons of a collection", polygons, mixed, "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))"},
        {"polygons no larger than the minimum are dropped", big_polygons, two_squares,
         "MULTIPOLYGON (((5 5, 7 5, 7 7, 5 7, 5 5)))"},
        {"the largest polygon", largest, two_squares, "POLYGON ((5 5, 7 5, 7 7, 5 7, 5 5))"},
        {"the largest polygon of a collection", largest, "GEOMETRYCOLLECTION (POLYGON ((0 0, 3 0, 3 3, 0 0)))",
         "POLYGON ((0 0, 3 0, 3 3, 0 0))"},
        {"points only", points, mixed, "MULTIPOINT (9 9)"},
        {"points and the ends of lines", points_and_ends,
         "GEOMETRYCOLLECTION (POINT (9 9), LINESTRING (0 0, 1 0, 2 2))", "MULTIPOINT (9 9, 0 0, 2 2)"},
        {"ends of a single line", points_and_ends, "LINESTRING (0 0, 1 0, 2 2)", "MULTIPOINT (0 0, 2 2)"},
        {"a multi-line gives no points", points_and_ends, "MULTILINESTRING ((0 0, 1 1))", "MULTIPOINT EMPTY"},
        {"a multi-polygon becomes a collection of its parts", collection, two_squares,
         "GEOMETRYCOLLECTION (POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0)), POLYGON ((5 5, 7 5, 7 7, 5 7, 5 5)))"},
        {"a single geometry is wrapped", collection, "POINT (1 2)", "GEOMETRYCOLLECTION (POINT (1 2))"},
        {"nothing stays nothing", collection, "POLYGON EMPTY", "GEOMETRYCOLLECTION EMPTY"},
    };
    // Comparing WKT checks the resulting type, the order of the parts and their coordinates in one
    // step, and also tells an empty result of the right type from one of another type.
    for (const auto& c : cases) EXPECT_EQ(c.fn(Geometry::from_wkt(c.in)).wkt(), c.out) << c.label;
}

// ---------------------------------------------------------------------------
// Small helpers

TEST(OffsetPoints, MovesPointsApartOrTogetherAlongTheirLine) {
    const struct {
        const char* label;
        Point a, b;
        // The first value of each pair belongs to a, the second to b. An end moves by its pixels
        // plus its share of the distance, positive meaning away from the other end: with distance
        // 10, 1 + 0.2 * 10 = 3 takes a to (0, -3). Inward moves that would cross are scaled to
        // meet: -8 and -4 ask for 12 of the available 10, so a moves 8 / 12 * 10 = 6.67.
        std::pair<double, double> px, proportional;
        Point moved_a, moved_b;
    } cases[] = {
        {"apart by pixels", {0, 0}, {10, 0}, {1, 1}, {0, 0}, {-1, 0}, {11, 0}},
        {"apart by a share of the distance", {0, 0}, {10, 0}, {0, 0}, {0.1, 0.1}, {-1, 0}, {11, 0}},
        {"pixels and share add up", {0, 0}, {0, 10}, {1, 0}, {0.2, 0.5}, {0, -3}, {0, 15}},
        {"one end only", {0, 0}, {10, 0}, {-2, 0}, {0, 0}, {2, 0}, {10, 0}},
        {"together, meeting at most", {0, 0}, {10, 0}, {-6, -6}, {0, 0}, {5, 0}, {5, 0}},
        {"together, meeting where their shares put them",
         {0, 0},
         {10, 0},
         {-8, -4},
         {0, 0},
         {20.0 / 3, 0},
         {20.0 / 3, 0}},
        {"points too close to have a direction stay", {1, 1}, {1, 1.00001}, {5, 5}, {0, 0}, {1, 1}, {1, 1.00001}},
    };
    for (const auto& c : cases) {
        auto [a, b] = offset_points(c.a, c.b, c.px, c.proportional);
        expect_near(a, c.moved_a, c.label);
        expect_near(b, c.moved_b, c.label);
    }
}

TEST(RemoveDuplicatePoints, RoundsToFourDecimalsAndDropsRepeats) {
    // Rounding comes before the comparison, so 0.00001 becomes 0 and counts as a repeat of the
    // point before it. 0.03125 and 0.09375 are exact in binary and thus true ties: 312.5 goes to
    // 312 and 937.5 to 938, the even neighbours.
    const struct {
        const char* label;
        std::vector<Coord> in, out;
    } cases[] = {
        {"repeats after rounding", {{0, 0}, {0.00001, 0}, {1, 1}, {1, 1}}, {{0, 0}, {1, 1}}},
        {"only consecutive repeats", {{0, 0}, {1, 1}, {0, 0}}, {{0, 0}, {1, 1}, {0, 0}}},
        {"the exact binary value decides", {{0.12345, 1.00005}}, {{0.1235, 1.0001}}},
        {"exact ties go to even", {{0.03125, 0.09375}}, {{0.0312, 0.0938}}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(remove_duplicate_points(c.in), c.out) << c.label;

    // Both values round to zero from below. Since -0.0 == 0.0 holds, an equality check would not
    // notice a leftover minus sign, so the sign bit is tested directly.
    const auto tiny_negative = remove_duplicate_points(std::vector<Point>{{-0.00001, -0.00004}});
    ASSERT_EQ(tiny_negative.size(), 1u);
    EXPECT_FALSE(std::signbit(tiny_negative[0].first)) << "no negative zero";
    EXPECT_FALSE(std::signbit(tiny_negative[0].second)) << "no negative zero";
}

TEST(Collect, CoordsInOrderAndLinesWithoutPolygonsOrPoints) {
    const Geometry mixed = Geometry::from_wkt(
        "GEOMETRYCOLLECTION(POINT(9 9), POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1)), "
        "MULTILINESTRING((5 5,6 6)), LINESTRING EMPTY, POLYGON EMPTY)");
    std::vector<Point> coords;
    collect_coords(mixed, coords);
    // The point, the exterior ring, then the hole ring, then the line; empty parts add nothing.
    const std::vector<Point> expected = {{9, 9}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0},
                                         {1, 1}, {2, 1}, {2, 2}, {1, 1}, {5, 5}, {6, 6}};
    // Closing points of rings are kept, which is why (0, 0) and (1, 1) each occur twice.
    EXPECT_EQ(coords, expected);

    std::vector<Geometry> lines;
    collect_lines(mixed, lines);
    ASSERT_EQ(lines.size(), 1u);  // polygons, points and empty lines are left out
    EXPECT_EQ(lines[0].wkt(), "LINESTRING (5 5, 6 6)");
    // The vector still holds the earlier line, so a size of 2 shows that results are appended
    // rather than replaced. It also shows that a ring counts as a line here, unlike in
    // ensure_multi_line_string.
    collect_lines(Geometry::linear_ring({{0, 0}, {1, 0}, {1, 1}}), lines);
    EXPECT_EQ(lines.size(), 2u);

    // Views of the parts see the same lines while the geometry lives.
    std::vector<GeometryView> views;
    collect_lines(mixed, views);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].wkt(), "LINESTRING (5 5, 6 6)");
}
