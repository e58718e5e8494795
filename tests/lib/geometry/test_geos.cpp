/*
 * These tests pin down the C++ layer over the GEOS engine: owning geometries, views into their
 * parts, prepared geometries, the spatial index and the helper functions built on them. Most
 * results are small enough to calculate by hand and are compared exactly where the arithmetic
 * allows it. A second group covers ownership, partly at compile time, because a view is valid only
 * while its engine object exists. Threads are tried both with geometries built inside them and
 * with detached copies handed over. The last test uses the engine itself as the reference for the
 * library's own nearest-point search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <thread>
#include <type_traits>

#include "lib/geometry/geos.h"

using namespace korvanell;
using namespace korvanell::geos;

TEST(Geos, BuildsAndReadsBackCoordinates) {
    Geometry line = Geometry::line_string({{0, 0}, {3, 4}, {3, 10}});
    EXPECT_EQ(line.type(), GeomType::LineString);
    // The first segment is a 3-4-5 triangle's long side and the second is 6 long.
    EXPECT_DOUBLE_EQ(line.length(), 11.0);
    EXPECT_EQ(line.coords(), (std::vector<Point>{{0, 0}, {3, 4}, {3, 10}}));
    Geometry ring = Geometry::linear_ring({{0, 0}, {1, 0}, {1, 1}});
    EXPECT_EQ(ring.coords().size(), 4u);  // closed automatically
    Geometry square = Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    // The outer 100 less the hole's 4.
    EXPECT_DOUBLE_EQ(square.area(), 96.0);
    EXPECT_EQ(square.num_interior_rings(), 1u);
    EXPECT_EQ(square.bounds(), (Box{0, 0, 10, 10}));
    // A line needs two points; the engine's refusal arrives as an exception and not as a null
    // geometry.
    EXPECT_THROW(Geometry::line_string({{1, 1}}), GeosError);
}

TEST(Geos, EngineErrorsBecomeExceptions) {
    EXPECT_THROW(Geometry::from_wkt("POLYGON((0 0, 1"), GeosError);
    // The two diagonals cross at (5, 5). Repair leaves two triangles with base 10 and height 5, so
    // 25 + 25 = 50.
    Geometry bowtie = Geometry::from_wkt("POLYGON((0 0, 10 10, 10 0, 0 10, 0 0))");
    EXPECT_FALSE(bowtie.is_valid());
    EXPECT_NE(bowtie.is_valid_reason().find("Self-intersection"), std::string::npos);
    Geometry fixed = bowtie.make_valid();
    EXPECT_TRUE(fixed.is_valid());
    EXPECT_NEAR(fixed.area(), 50.0, 1e-9);
}

TEST(Geos, OverlaysAndMeasures) {
    Geometry a = Geometry::box(0, 0, 10, 10);
    Geometry b = Geometry::box(5, 5, 15, 15);
    EXPECT_DOUBLE_EQ(a.intersection(b).area(), 25.0);
    // The overlap is a 5 x 5 square, so the union is 200 - 25, one difference 100 - 25 and the
    // symmetric difference twice 75.
    EXPECT_DOUBLE_EQ(a.union_(b).area(), 175.0);
    EXPECT_DOUBLE_EQ(a.difference(b).area(), 75.0);
    EXPECT_DOUBLE_EQ(a.sym_difference(b).area(), 150.0);
    // Geometries can only be moved, which rules out an initializer list. The union consumes the
    // vector, so it gets clones and leaves a and b usable.
    std::vector<Geometry> both;
    both.push_back(a.clone());
    both.push_back(b.clone());
    EXPECT_DOUBLE_EQ(unary_union(std::move(both)).area(), 175.0);
    Geometry line = Geometry::line_string({{0, 0}, {10, 0}});
    EXPECT_DOUBLE_EQ(line.project(Point{4, 3}), 4.0);
    // The flag makes the distance a fraction of the length: 0.25 of 10 is 2.5.
    EXPECT_EQ(line.interpolate(0.25, true).first_coord(), (Point{2.5, 0}));
    auto np = line.nearest_points(Geometry::point(5, 7));
    // The first point lies on the object itself and the second on the argument.
    EXPECT_EQ(np[0], (Point{5, 0}));
    EXPECT_EQ(np[1], (Point{5, 7}));
    EXPECT_DOUBLE_EQ(line.hausdorff_distance(Geometry::line_string({{0, 1}, {10, 1}})), 1.0);
    // A square buffer standing on a corner: one segment per quarter circle.
    Geometry diamond = Geometry::point(0, 0).buffer(1.0, 1);
    // Four corners plus the repeated first one. The diagonals are 2 long, giving an area of 2 * 2
    // / 2.
    EXPECT_EQ(diamond.exterior_ring().coords().size(), 5u);
    EXPECT_DOUBLE_EQ(diamond.area(), 2.0);
    EXPECT_EQ(line.densify(2.5).coords().size(), 5u);
    // A positive offset goes to the left of the line's direction, which is towards +y for a line
    // running along +x.
    EXPECT_NEAR(line.offset_curve(1.0, 4).bounds().top, 1.0, 1e-12);
}

TEST(Geos, OwnedWorkarounds) {
    Geometry line = Geometry::line_string({{0, 0}, {10, 0}, {10, 10}});
    Geometry sub = line.substring(5, 15);
    // The corner at distance 10 lies between the two ends and is kept as a point of the result.
    EXPECT_EQ(sub.coords(), (std::vector<Point>{{5, 0}, {10, 0}, {10, 5}}));
    // Swapped distances give the same stretch in the opposite direction.
    EXPECT_EQ(line.substring(15, 5).coords(), (std::vector<Point>{{10, 5}, {10, 0}, {5, 0}}));
    // A negative distance counts back from the end: 20 - 5 = 15, which is the point (10, 5).
    EXPECT_EQ(line.substring(-5, 20).coords(), (std::vector<Point>{{10, 5}, {10, 10}}));
    // A stretch of no length becomes a point, so callers must not assume a line.
    EXPECT_EQ(line.substring(3, 3).type(), GeomType::Point);

    Geometry cw = Geometry::polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    Geometry o = cw.orient(1);
    // A positive signed area means counter-clockwise with y pointing up. Holes get the opposite
    // direction to the outer ring.
    EXPECT_GT(signed_area(o.exterior_ring().coords()), 0);
    EXPECT_LT(signed_area(o.interior_ring(0).coords()), 0);
    Geometry clockwise = cw.orient(-1);
    EXPECT_LT(signed_area(clockwise.exterior_ring().coords()), 0);

    Geometry moved = Geometry::box(0, 0, 1, 1).transform(Affine::translate(2, 3));
    EXPECT_EQ(moved.bounds(), (Box{2, 3, 3, 4}));
    Geometry turned = Geometry::point(2, 1).rotate_degrees(90, {1, 1});
    // The tolerance is needed because the cosine of 90 degrees does not come out as exactly zero.
    EXPECT_NEAR(turned.x(), 1, 1e-12);
    EXPECT_NEAR(turned.y(), 2, 1e-12);
}

TEST(Geos, PreparedAndIndex) {
    PreparedGeometry square(Geometry::box(0, 0, 10, 10));
    EXPECT_TRUE(square.contains(Point{5, 5}));
    EXPECT_FALSE(square.contains(Point{10, 5}));  // on the boundary
    // Covering allows contact with the boundary, so the diagonal's ends on the corners do no harm,
    // whereas a point on the edge is not contained.
    EXPECT_TRUE(square.covers(Geometry::line_string({{0, 0}, {10, 10}})));

    std::vector<Geometry> items;
    // Item i covers x from 2i to 2i + 1, with gaps one unit wide between the items.
    for (int i = 0; i < 50; ++i) items.push_back(Geometry::box(i * 2, 0, i * 2 + 1, 1));
    STRtree tree(items);
    // Item 1 ends at 3, before the query's 3.5, and item 4 starts at 8, before its end at 8.5.
    EXPECT_EQ(tree.query(Geometry::box(3.5, 0, 8.5, 1)), (std::vector<std::size_t>{2, 3, 4}));
    // This is a tie too: item 20 ends at 41 and item 21 starts at 42, both half a unit away in x.
    EXPECT_EQ(tree.nearest(Geometry::point(41.5, 5)), std::optional<std::size_t>(20));
    // Equally near to items 1 and 2: the lower index wins.
    EXPECT_EQ(tree.nearest(Geometry::point(3.5, 0.5)), std::optional<std::size_t>(1));
}

TEST(Geos, WorksOnManyThreads) {
    std::vector<std::thread> threads;
    std::vector<double> areas(4);
    for (int t = 0; t < 4; ++t) {
        // The number is captured by value because the loop goes on changing it. Each thread writes
        // its own slot, so the vector needs no lock.
        threads.emplace_back([t, &areas] {
            Geometry acc = Geometry::box(0, 0, 1, 1);
            for (int i = 1; i < 50; ++i) acc = acc.union_(Geometry::box(i, 0, i + 1, 1 + t));
            areas[t] = acc.area();
        });
    }
    for (auto& th : threads) th.join();
    // One unit box and 49 boxes of height 1 + t: for t = 2 that is 1 + 147 = 148.
    for (int t = 0; t < 4; ++t) EXPECT_DOUBLE_EQ(areas[t], 1 + 49.0 * (1 + t));
}

TEST(Geos, SplittingAndMore) {
    Geometry line = Geometry::line_string({{0, 0}, {10, 0}});
    // The point at 20 is off the line and is ignored; the other two cut it into three pieces.
    auto by_points = split(line, Geometry::multi_point({{3, 0}, {7, 0}, {20, 0}}));
    ASSERT_EQ(by_points.num_geometries(), 3u);
    EXPECT_EQ(by_points.geometry_n(1).coords(), (std::vector<Point>{{3, 0}, {7, 0}}));
    EXPECT_EQ(split(line, Geometry::point(0, 0)).num_geometries(), 1u);  // an end does not split
    EXPECT_EQ(split(line, Geometry::line_string({{5, -1}, {5, 1}})).num_geometries(), 2u);
    // A splitter that runs along the line for a stretch gives no definite cutting point and is
    // refused.
    EXPECT_THROW(split(line, Geometry::line_string({{2, 0}, {4, 0}})), GeosError);
    auto halves = split(Geometry::box(0, 0, 10, 10), Geometry::line_string({{5, -1}, {5, 11}}));
    ASSERT_EQ(halves.num_geometries(), 2u);
    EXPECT_DOUBLE_EQ(halves.geometry_n(0).area() + halves.geometry_n(1).area(), 100.0);

    // The limit is inclusive: a distance of exactly 2 counts as within 2.
    EXPECT_TRUE(line.distance_within(Geometry::point(5, 2), 2.0));
    EXPECT_FALSE(line.distance_within(Geometry::point(5, 2), 1.9));
    // On a grid of 0.1 the edge at 1.04 snaps to 1.0. That closes the gap, so the result is one
    // polygon and not two parts.
    Geometry snapped = Geometry::box(0, 0, 1, 1).union_prec(Geometry::box(1.04, 0, 2, 1), 0.1);
    EXPECT_EQ(snapped.type(), GeomType::Polygon);
    EXPECT_FALSE(Geometry::multi_point({{0, 0}, {10, 0}, {5, 5}}).voronoi_edges().is_empty());

    std::vector<Geometry> items;
    items.push_back(Geometry::box(0, 0, 1, 1));
    items.push_back(Geometry::box(2, 0, 3, 1));
    items.push_back(Geometry::point(5, 5));
    STRtree tree(items);
    EXPECT_EQ(tree.query(Geometry::box(0.5, 0.5, 2.5, 2.5), STRtree::Predicate::Intersects),
              (std::vector<std::size_t>{0, 1}));
    // The predicate reads from the query to the item: the point is within the box, not the other
    // way round.
    EXPECT_EQ(tree.query(Geometry::point(0.5, 0.5), STRtree::Predicate::Within), (std::vector<std::size_t>{0}));
    // The distance from (4, 4) to (5, 5) is about 1.414, just under the limit.
    EXPECT_EQ(tree.query_dwithin(Geometry::point(4, 4), 1.5), (std::vector<std::size_t>{2}));
    PreparedGeometry prep(Geometry::box(0, 0, 1, 1));
    EXPECT_TRUE(prep.distance_within(Geometry::point(2, 0.5), 1.0));
    EXPECT_DOUBLE_EQ(prep.distance(Geometry::point(3, 0.5)), 2.0);
}

// Parts are views into their owner, so asking a temporary for them must not compile.
template <class G>
concept GivesParts = requires(G&& g) {
    // Forwarding keeps the value category, so a plain type stands for a temporary and a reference
    // type for a named object.
    std::forward<G>(g).parts();
};
template <class G>
concept GivesRing = requires(G&& g) {
    std::forward<G>(g).exterior_ring();
};

static_assert(!std::is_copy_constructible_v<Geometry> && !std::is_copy_assignable_v<Geometry>);
// Moves that cannot throw let a growing vector move its elements; with copying ruled out it could
// give no strong guarantee otherwise.
static_assert(std::is_nothrow_move_constructible_v<Geometry> && std::is_nothrow_move_assignable_v<Geometry>);
// A temporary view may still be asked for parts, because it owns nothing that would die with it.
static_assert(GivesParts<Geometry&> && GivesParts<GeometryView> && !GivesParts<Geometry>);
static_assert(GivesRing<const Geometry&> && !GivesRing<Geometry>);
static_assert(std::is_constructible_v<GeometryView, Geometry&> && !std::is_constructible_v<GeometryView, Geometry>);
// The index refers to the caller's geometries, so building it from a temporary vector would leave
// it pointing at freed ones.
static_assert(std::is_constructible_v<STRtree, std::vector<Geometry>&> &&
              !std::is_constructible_v<STRtree, std::vector<Geometry>>);

TEST(GeosOwnership, CloneOutlivesItsSource) {
    // Held in an optional so that the source can be destroyed in the middle of the test.
    std::optional<Geometry> source =
        Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    Geometry copy = source->clone();
    Geometry hole = source->interior_ring(0).clone();
    EXPECT_NE(copy.get(), source->get());
    source.reset();
    EXPECT_DOUBLE_EQ(copy.area(), 96.0);
    EXPECT_EQ(hole.type(), GeomType::LinearRing);
    EXPECT_EQ(hole.coords().size(), 5u);
    // Cloning a null view gives a null geometry rather than an exception.
    EXPECT_TRUE(GeometryView().clone().is_null());
}

TEST(GeosOwnership, MovedFromIsNullAndReusable) {
    Geometry a = Geometry::box(0, 0, 1, 1);
    // Remembered to show that a move hands over the engine object itself and does not build
    // another.
    const GEOSGeometry* engine = a.get();
    Geometry b = std::move(a);
    EXPECT_TRUE(a.is_null());
    EXPECT_EQ(b.get(), engine);
    a = Geometry::point(1, 2);
    b = std::move(a);  // frees the box
    EXPECT_TRUE(a.is_null());
    EXPECT_EQ(b.type(), GeomType::Point);
    // Asking a null geometry for a measure throws instead of passing null to the engine.
    EXPECT_THROW(a.area(), GeosError);
}

TEST(GeosOwnership, ViewsSurviveMovingTheirOwner) {
    Geometry multi = Geometry::from_wkt("MULTIPOLYGON(((0 0, 1 0, 1 1, 0 1, 0 0)), ((5 5, 7 5, 7 7, 5 7, 5 5)))");
    std::vector<GeometryView> parts = multi.parts();
    // The views point at engine objects and not at the C++ wrapper, so moving the wrapper into the
    // vector leaves them valid.
    GeometryView ring = parts[1].exterior_ring();
    std::vector<Geometry> holder;
    holder.push_back(std::move(multi));
    EXPECT_DOUBLE_EQ(parts[1].area(), 4.0);
    EXPECT_EQ(ring.coords().front(), (Point{5, 5}));

    // A borrowing prepared geometry and an index keep working the same way.
    std::vector<Geometry> moved;
    {
        PreparedGeometry prepared = PreparedGeometry::borrowing(holder[0]);
        STRtree tree(holder);
        moved = std::move(holder);
        EXPECT_TRUE(prepared.contains(Point{6, 6}));
        EXPECT_EQ(tree.query(Geometry::point(6, 6), STRtree::Predicate::Intersects), (std::vector<std::size_t>{0}));
    }
}

TEST(GeosOwnership, PreparedGeometryMovesItsEngineObjectOnce) {
    PreparedGeometry a(Geometry::box(0, 0, 10, 10));
    PreparedGeometry b(std::move(a));
    EXPECT_TRUE(b.contains(Point{5, 5}));
    Geometry other = Geometry::box(20, 20, 30, 30);
    PreparedGeometry c = PreparedGeometry::borrowing(other);
    c = std::move(b);  // drops the borrowed one, takes over the owned one
    EXPECT_TRUE(c.contains(Point{5, 5}));
    // (25, 25) lies in the borrowed box, so this fails if the assignment kept any of the old
    // target.
    EXPECT_FALSE(c.contains(Point{25, 25}));
    EXPECT_TRUE(other.contains(Geometry::point(25, 25)));  // a borrowed geometry is left alone
}

// A shape on a precision grid is built by a factory of its own, and every copy and result
// made from it uses that factory too. The engine counts a factory's users without a lock,
// so copies handed to worker threads must be detached: clones there free the factory
// under each other's feet.
TEST(Geos, DetachedCopiesServeOtherThreads) {
    const Geometry shape = Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}})
                               .set_precision(1e-10);
    const Geometry floating = Geometry::line_string({{0, 0.1}, {3, 4.7}});
    for (const Geometry* original : {&shape, &floating}) {
        const Geometry copy = original->detached();
        // A tolerance of zero demands identical coordinates, and the next check demands the same
        // precision grid, so detaching must not lose it.
        EXPECT_TRUE(copy.equals_exact(*original, 0));
        EXPECT_EQ(GEOSGeom_getPrecision_r(context(), copy.get()), GEOSGeom_getPrecision_r(context(), original->get()));
    }

    std::vector<Geometry> copies;
    // All copies are made here, before any thread starts, because detaching reads the shared
    // original.
    for (int t = 0; t < 4; ++t) copies.push_back(shape.detached());
    std::vector<std::thread> threads;
    std::vector<double> areas(copies.size());
    for (std::size_t t = 0; t < copies.size(); ++t)
        threads.emplace_back([&, t] {
            // The many repetitions give a factory shared by mistake the chance to be counted
            // wrongly.
            for (int i = 0; i < 20000; ++i) {
                const Geometry c = copies[t].clone();
                // The outer ring alone is 40 long; the hole does not count. Each thread adds to
                // its own slot.
                areas[t] += c.exterior_ring().clone().length();
            }
        });
    for (auto& th : threads) th.join();
    for (double a : areas) EXPECT_DOUBLE_EQ(a, 20000 * 40.0);
}

namespace {

// Gives corners on a circle, with the turn in radians. The first corner is not repeated at the
// end; the polygon constructor closes the ring.
std::vector<Point> regular_ring(Point center, double radius, int sides, double turn) {
    std::vector<Point> ring;
    for (int k = 0; k < sides; ++k) {
        const double angle = turn + 2 * std::numbers::pi * k / sides;
        ring.push_back({center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)});
    }
    return ring;
}

// Geometries can only be moved, so they are pushed one by one in argument order. Named arguments
// are moved from as well, so callers must not use them afterwards.
template <class... Parts>
Geometry parts_of(Parts&&... parts) {
    std::vector<Geometry> all;
    (all.push_back(std::move(parts)), ...);
    return Geometry::multi_polygon(std::move(all));
}

}  // namespace

// The point nearest to another polygon is the engine's, to the bit: ties between mirrored
// segments of shapes side by side, holes and several parts in the shape it lies on, and the
// shapes it hands to the engine whole (boxes that meet, a target with a hole or two parts);
// so is the point it comes nearest to.
TEST(Geos, NearestPointOnAPolygonIsTheEngines) {
    std::vector<std::pair<Geometry, Geometry>> cases;
    for (int sides : {4, 8, 24, 64, 97})
        for (Point offset : {Point(3, 0), Point(0, 3), Point(3, 3), Point(-3, 0), Point(2.9, -0.4)}) {
            cases.emplace_back(Geometry::polygon(regular_ring({1.5, 1.5}, 1.2, sides, 0)),
                               Geometry::polygon(regular_ring(Point(1.5, 1.5) + offset, 1.2, sides, 0)));
        }
    // The fixed seed makes a failing case come back on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int n = 0; n < 300; ++n) {
        const Point c(unit(random) * 10, unit(random) * 10);
        const double r = 0.2 + unit(random) * 2;
        // The target's centre lies more than 2r to the right. Its radius stays under 1.2, so most
        // pairs are apart, but with a small r they can still overlap.
        const Point d(c.x + 2 * r + 0.1 + unit(random) * 5, unit(random) * 10);
        const int sides = 3 + static_cast<int>(unit(random) * 60);
        const double turn = unit(random) * 7;
        Geometry from = Geometry::polygon(regular_ring(c, r, sides, turn));
        if (n % 3 == 1)
            from = Geometry::polygon(regular_ring(c, r, sides, turn), {regular_ring(c, r / 2, sides + 2, -turn)});
        // The two parts have radius r and centres 3r + 1 apart, which keeps a gap of at least r +
        // 1 between them.
        if (n % 3 == 2)
            from = parts_of(Geometry::polygon(regular_ring(c, r, sides, turn)),
                            Geometry::polygon(regular_ring(c + Point(0, 3 * r + 1), r, sides + 1, turn),
                                              {regular_ring(c + Point(0, 3 * r + 1), r / 3, 5, 0)}));
        // The target is a collection of a single polygon, a form the search must treat like the
        // polygon itself.
        cases.emplace_back(std::move(from),
                           parts_of(Geometry::polygon(regular_ring(d, 0.2 + unit(random), 5 + n % 40, -turn))));
    }
    const Geometry square = Geometry::box(0, 0, 2, 2);
    // Level pairs: the bottom edge meets the far end of the ring beside it first, the right
    // edge its start (the ring's segments near the square come in two runs).
    cases.emplace_back(Geometry::polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}),
                       Geometry::polygon({{3, 1}, {3, 2}, {4, 2}, {4, 0}, {3, 0}}));
    cases.emplace_back(square.clone(), Geometry::box(1, 1, 4, 4));
    cases.emplace_back(square.clone(),
                       Geometry::polygon(regular_ring({6, 1}, 2, 12, 0), {regular_ring({6, 1}, 1, 6, 0)}));
    cases.emplace_back(square.clone(), parts_of(Geometry::box(3, 0, 4, 1), Geometry::box(3, 2, 4, 3)));
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& [from, to] = cases[k];
        // Compared without a tolerance: of several equally near points, the very one the engine
        // picks is required.
        EXPECT_EQ(nearest_point_on(from, to), from.nearest_points(to)[0]) << k << " " << from.wkt() << " " << to.wkt();
        // Both points: the shapes meet where they are one.
        EXPECT_EQ(nearest_points_between(from, to), from.nearest_points(to)) << k;
    }
}
