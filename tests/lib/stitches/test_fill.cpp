#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "lib/stitches/fill.h"
#include "lib/svg/units.h"
#include "tests/lib/stitches/shapes.h"
#include "tests/lib/units.h"

using namespace korvanell;
using geos::Geometry;

namespace {

using test::MM;
using test::rect;

bool on_grid(double v, double spacing) {
    double k = v / spacing;
    return std::abs(k - std::round(k)) < 1e-9;
}

// Rows at angle 0 with a stagger cycle of one row.
LegacyFillParams legacy(double row_spacing, double max_stitch_length, bool reverse = false) {
    LegacyFillParams p;
    p.row_spacing = row_spacing;
    p.max_stitch_length = max_stitch_length;
    p.staggers = 1;
    p.reverse = reverse;
    return p;
}

}  // namespace

TEST(Grating, RowsLieOnTheDocumentGridWhateverTheShape) {
    const double spacing = 0.4 * MM;
    // Top edge at 1.1 mm: the grid line at 0.8 mm misses, the first row is at 1.2 mm.
    Rows a = intersect_region_with_grating(rect(0, 1.1 * MM, 10 * MM, 5 * MM), 0, spacing);
    ASSERT_FALSE(a.empty());
    EXPECT_NEAR(a.front().front().start.y, 1.2 * MM, 1e-9);
    // A neighbour at another height shares the lines; so does a turned grid.
    for (const auto& [shape, angle] :
         {std::pair{rect(12 * MM, 0.37 * MM, 20 * MM, 4.9 * MM), 0.0}, std::pair{rect(3, 7, 90, 61), 0.6}}) {
        Rows rows = intersect_region_with_grating(shape, angle, spacing);
        ASSERT_FALSE(rows.empty());
        for (const Row& row : rows)
            for (const korvanell::Run& run : row) {
                EXPECT_TRUE(on_grid(run.start * north(angle), spacing)) << run.start.to_string();
                EXPECT_TRUE(on_grid(run.end * north(angle), spacing));
                EXPECT_GT((run.end - run.start) * east(angle), 0);
            }
    }
}

TEST(Grating, AnnulusRowsSortedAndFlipped) {
    Geometry annulus =
        Geometry::polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{{40, 40}, {60, 40}, {60, 60}, {40, 60}}});
    for (bool flip : {false, true}) {
        Rows rows = intersect_region_with_grating(annulus, 0, 10, std::nullopt, flip);
        ASSERT_EQ(rows.size(), 10u);        // y = 0 is the top edge itself
        const Row& through_hole = rows[5];  // y = 50
        ASSERT_EQ(through_hole.size(), 2u);
        if (!flip) {
            EXPECT_EQ(through_hole[0], (korvanell::Run{{0, 50}, {40, 50}}));
            EXPECT_EQ(through_hole[1], (korvanell::Run{{60, 50}, {100, 50}}));
        } else {
            EXPECT_EQ(through_hole[0], (korvanell::Run{{100, 50}, {60, 50}}));
            EXPECT_EQ(through_hole[1], (korvanell::Run{{40, 50}, {0, 50}}));
        }
    }
}

TEST(Grating, EndRowSpacingSpreadsRows) {
    Rows rows = intersect_region_with_grating(rect(0, 0.5, 50, 200.5), 0, 2, 4.0);
    ASSERT_GT(rows.size(), 10u);
    auto y = [&](std::size_t i) { return rows[i].front().start.y; };
    EXPECT_NEAR(y(1) - y(0), 2.0, 0.05);
    double last_gap = y(rows.size() - 1) - y(rows.size() - 2);
    EXPECT_GT(last_gap, 3.6);
    EXPECT_LE(last_gap, 4.0 + 1e-9);
}

TEST(Grating, BadShapesFailCleanlyOrAreRepaired) {
    // A self-crossing outline is repaired: both lobes get rows.
    Geometry bowtie = Geometry::polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    Rows rows = intersect_region_with_grating(bowtie, 0, 5);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[2].size(), 2u);
    // Far too many rows for the spacing is refused rather than attempted.
    EXPECT_THROW(intersect_region_with_grating(rect(0, 0, 10, 1e12), 0, 0.5), std::length_error);
}

TEST(Grating, FillsFarTooDenseAreRefusedWithTextForTheUser) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double rows, stitches;
        bool refused;
    } cases[] = {
        {2e6, 1e6, false}, {2e6 + 1, 0, true}, {0, 1e6 + 1, true}, {std::nan(""), 0, true}, {0, inf, true},
    };
    for (const auto& c : cases) {
        bool refused = false;
        try {
            check_fill_density(c.rows, c.stitches);
        } catch (const FillTooDense&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused) << c.rows << " rows, " << c.stitches << " stitches";
    }
    try {
        intersect_region_with_grating(rect(0, 0, 10, 1e12), 0, 0.5);
        ADD_FAILURE() << "a shape millions of rows across was cut";
    } catch (const FillTooDense& e) {
        EXPECT_NE(std::string(e.what()).find("row spacing"), std::string::npos) << e.what();
    }
}

TEST(Grating, NoExtentNoRows) {
    EXPECT_TRUE(intersect_region_with_grating(Geometry::from_wkt("POLYGON EMPTY"), 0, 1).empty());
    EXPECT_TRUE(intersect_region_with_grating(rect(0, 0, 10, 10), 0, 0).empty());
}

TEST(StitchRow, StaggersShiftNeighbouringRows) {
    const double L = 3 * MM, spacing = 1.0;
    std::vector<double> firsts;
    for (int row = 0; row < 4; ++row) {
        std::vector<Stitch> s;
        stitch_row(s, {0.0, row * spacing}, {100.0, row * spacing}, 0, spacing, L, 3, false);
        ASSERT_GE(s.size(), 3u);
        firsts.push_back(s[1].x);
        for (std::size_t i = 2; i + 1 < s.size(); ++i) EXPECT_NEAR(s[i].x - s[i - 1].x, L, 1e-9);
    }
    EXPECT_NEAR(firsts[0], 0.0, 1e-9);  // on the grid: a grid stitch on the start itself
    EXPECT_NEAR(firsts[1], L / 3, 1e-9);
    EXPECT_NEAR(firsts[2], 2 * L / 3, 1e-9);
    EXPECT_NEAR(firsts[3], firsts[0], 1e-9);
}

TEST(StitchRow, EndsAndTags) {
    const double L = 10;
    struct Case {
        const char* name;
        Point beg, end;
        bool skip_last;
        std::size_t count;
        Point last;
    };
    const double near_end = 20 + 0.05 * MM;
    const Case cases[] = {
        // The start lies on the grid, so a grid stitch falls on it too.
        {"end far from grid", {0, 0}, {25, 0}, false, 5, {25, 0}},
        {"end 0.05 mm after grid stitch", {0, 0}, {near_end, 0}, false, 4, {20, 0}},
        {"skip last", {0, 0}, {25, 0}, true, 4, {20, 0}},
        {"zero length", {5, 5}, {5, 5}, false, 1, {5, 5}},
    };
    for (const auto& c : cases) {
        std::vector<Stitch> s;
        stitch_row(s, c.beg, c.end, 0, 1, L, 1, c.skip_last);
        ASSERT_EQ(s.size(), c.count) << c.name;
        EXPECT_TRUE(s.front().has_tag("fill_row_start")) << c.name;
        EXPECT_EQ(Point(s.back()), c.last) << c.name;
        if (c.count > 1) {
            EXPECT_TRUE(s.back().has_tag("fill_row_end")) << c.name;
            for (std::size_t i = 1; i + 1 < s.size(); ++i) EXPECT_TRUE(s[i].has_tag("fill_row")) << c.name;
        }
    }
}

TEST(StitchRow, RandomLengthIsSeeded) {
    std::vector<Stitch> a, b, c;
    stitch_row(a, {0, 0}, {200, 0}, 0, 1, 10, 1, false, true, 0.3, "seed/1");
    stitch_row(b, {0, 0}, {200, 0}, 0, 1, 10, 1, false, true, 0.3, "seed/1");
    stitch_row(c, {0, 0}, {200, 0}, 0, 1, 10, 1, false, true, 0.3, "seed/2");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(AdjustStagger, GridPointAtOrBefore) {
    for (double angle : {0.0, 0.7, -2.0}) {
        for (Point p : {Point{13.7, 2.2}, Point{-40.1, 9.3}}) {
            Point q = adjust_stagger(p, angle, 1.5, 4, 2);
            double back = (p - q) * east(angle);
            EXPECT_GE(back, -1e-9);
            EXPECT_LT(back, 4);
            EXPECT_NEAR((p - q) * north(angle), 0, 1e-9);
            // Stepping a grid point onto itself leaves it there.
            Point again = adjust_stagger(q, angle, 1.5, 4, 2);
            double d = q.distance(again);
            EXPECT_TRUE(d < 1e-6 || std::abs(d - 4) < 1e-6);
        }
    }
}

TEST(LegacyFill, UShapeGivesThreeSections) {
    // Arms 10 wide, base 100 wide; the base's top edge lies midway between rows.
    Geometry u = Geometry::polygon({{0, 0}, {10, 0}, {10, 75}, {90, 75}, {90, 0}, {100, 0}, {100, 100}, {0, 100}});
    auto sections = legacy_fill(u, legacy(10, 30));
    ASSERT_EQ(sections.size(), 3u);
    // Rows at 10..70 in each arm, 80 and 90 in the base.
    EXPECT_LT(sections[0].front().x, 11);
    EXPECT_GT(sections[1].front().x, 89);
    EXPECT_NEAR(sections[2].front().y, 80, 1e-9);
    // Back and forth: the second run of the base starts where the first ended.
    auto rev = legacy_fill(u, legacy(10, 30, true));
    ASSERT_EQ(rev.size(), 3u);
    EXPECT_EQ(Point(rev[0].front()), Point(sections[2].back()));
    EXPECT_EQ(Point(rev[2].back()), Point(sections[0].front()));
}

TEST(LegacyFill, SimpleRectangleIsOneSerpentine) {
    auto sections = legacy_fill(rect(0, 0.5, 50, 10.5), legacy(1, 10));
    ASSERT_EQ(sections.size(), 1u);
    const auto& s = sections[0];
    EXPECT_EQ(Point(s.front()), Point(0, 1));
    EXPECT_EQ(Point(s.back()), Point(0, 10));  // ten rows, even count ends on the left
}

TEST(ApplyStitches, GridPointsPlusFarEnds) {
    std::vector<Point> got = apply_stitches({{0, 0}, {10 * MM, 0}}, {3 * MM}, 2, 1 * MM, 1);
    std::vector<double> want{0, 1.5, 4.5, 7.5, 10};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i].x, want[i] * MM, 1e-9) << i;
}

TEST(ApplyStitches, BendsBecomeDetailPoints) {
    std::vector<Point> line{{0, 0}, {50, 0}, {50, 40}};
    auto got = apply_stitches(line, {10}, 1, 2, 0);
    bool has_corner = false;
    for (const Point& p : got) has_corner = has_corner || p == Point(50, 0);
    EXPECT_TRUE(has_corner);
}

TEST(FilterSmallStitches, KeepsOnlyFarEnough) {
    std::vector<Point> pts{{0, 0}, {0.06, 0}, {0.12, 0}, {0.18, 0}};
    auto got = filter_small_stitches(pts);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], Point(0.12, 0));
    EXPECT_TRUE(filter_small_stitches(std::vector<Point>{}).empty());
}

namespace {

// Rows cut the plain way, each grating line against the whole shape: what the
// grating must give for shapes of any size.
Rows rows_cut_whole(const Geometry& shape, double angle, double spacing) {
    Rows rows;
    Box b = shape.bounds();
    Point min_corner{b.left, b.top}, c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    double diagonal = std::hypot(b.width(), b.height());
    Point e = east(angle), n = north(angle);
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& polygon : shape.parts())
        for (const Point& p : polygon.exterior_ring().coords())
            lo = std::min(lo, (p - c) * n), hi = std::max(hi, (p - c) * n);
    double r = std::fmod(lo + c * n, spacing);
    if (r < 0) r += spacing;
    lo -= r;
    for (double y = lo; y < hi; y += spacing) {
        Point mid = c + n * y;
        Geometry inside =
            Geometry::line_string({mid - e * (diagonal / 2), mid + e * (diagonal / 2)}).intersection(shape);
        Row row;
        for (const auto& piece : inside.parts()) {
            if (piece.type() != geos::GeomType::LineString) continue;
            auto pts = piece.coords();
            if (pts.size() < 2) continue;
            Run run{pts.front(), pts.back()};
            if ((run.end - run.start) * e < 0) std::swap(run.start, run.end);
            row.push_back(run);
        }
        if (row.empty()) continue;
        std::sort(row.begin(), row.end(), [&](const Run& a, const Run& b) { return a.start * e < b.start * e; });
        Row merged;
        for (const Run& run : row) {
            if (!merged.empty() && merged.back().end == run.start)
                merged.back().end = run.end;
            else
                merged.push_back(run);
        }
        std::stable_sort(merged.begin(), merged.end(), [&](const Run& a, const Run& b) {
            return a.start.distance(min_corner) < b.start.distance(min_corner);
        });
        rows.push_back(std::move(merged));
    }
    return rows;
}

}  // namespace

TEST(Grating, FineOutlinesGiveTheSameRowsAsCuttingTheWholeShape) {
    // 25,000 outline points: the grating cuts each row against the segments
    // near it only. The outline has a straight stretch lying on a row, vertices
    // exactly on rows, a spike that a row only touches, and holes.
    std::vector<Point> outer;
    for (int k = 0; k < 25'000; ++k) {
        double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * k / 25'000;  // from the top, clockwise on screen
        double r = 100 + 6 * std::sin(7 * a);
        outer.push_back({150 + r * std::cos(a), 150 + r * std::sin(a)});
    }
    // The top of the outline becomes a flat edge on the row at y = 48 with a spike touching the row at y = 44.
    std::erase_if(outer, [](const Point& p) { return p.y < 50; });
    outer.push_back({130, 48});
    outer.push_back({150, 48});
    outer.push_back({155, 44});
    outer.push_back({160, 48});
    outer.push_back({170, 48});
    std::vector<std::vector<Point>> holes{{{120, 120}, {120, 140}, {140, 140}, {140, 120}},
                                          {{160, 180}, {170, 200}, {180, 180}}};
    std::vector<Geometry> shapes;
    shapes.push_back(Geometry::polygon(outer, holes).normalize());
    // Holes whose edges lie along the rows of angles 0 and -90 degrees, and a diamond
    // whose corners lie on rows of both, and whose edges rotated rows cross near them.
    shapes.push_back(
        Geometry::polygon({{0, 0}, {200, 0}, {200, 160}, {0, 160}}, {{{20, 40}, {20, 60}, {60, 60}, {60, 40}},
                                                                     {{100, 48}, {88, 60}, {100, 72}, {112, 60}},
                                                                     {{140, 100}, {140, 124}, {172, 124}, {172, 100}}})
            .normalize());
    // Small shapes, a few rows across, whose pieces are told inside or outside without sorting the
    // outline into bands: corners on rows, a spike touching one, an edge along one, a hole and two parts.
    shapes.push_back(Geometry::polygon({{10, 2}, {18, 8}, {10, 14}, {2, 8}}).normalize());
    shapes.push_back(Geometry::polygon({{0, 0}, {6, 0}, {8, -4}, {10, 0}, {16, 0}, {16, 10}, {0, 10}}).normalize());
    shapes.push_back(
        Geometry::polygon({{0, 0}, {12, 0}, {12, 9}, {0, 9}}, {{{3, 3}, {3, 6}, {9, 6}, {9, 3}}}).normalize());
    shapes.push_back(
        Geometry::from_wkt("MULTIPOLYGON(((0 0, 5 0, 5 5, 0 5, 0 0)), ((7 1, 12 1, 9 7, 7 1)))").normalize());
    for (const Geometry& shape : shapes) {
        ASSERT_TRUE(shape.is_valid());
        for (double angle : {0.0, 0.35, -std::numbers::pi / 2, std::numbers::pi / 4}) {
            Rows got = intersect_region_with_grating(shape, angle, 4.0);
            Rows want = rows_cut_whole(shape, angle, 4.0);
            ASSERT_EQ(got.size(), want.size()) << angle;
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], want[i]) << "angle " << angle << " row " << i;
        }
    }
}

TEST(Grating, FineCircleIsCutInLinearTime) {
    // A 200,000-point circle 1,000 rows high: cutting every row against the
    // whole outline would walk 200 million segments.
    std::vector<Point> ring;
    for (int k = 0; k < 200'000; ++k) {
        double a = 2 * std::numbers::pi * k / 200'000;
        ring.push_back({500 + 400 * std::cos(a), 500 + 400 * std::sin(a)});
    }
    Geometry circle = Geometry::polygon(ring);
    auto started = std::chrono::steady_clock::now();
    Rows rows = intersect_region_with_grating(circle, 0.3, 0.8);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(rows.size(), 1000u);
    for (const Row& row : rows) EXPECT_EQ(row.size(), 1u);
    EXPECT_LT(seconds, 20.0);
}
