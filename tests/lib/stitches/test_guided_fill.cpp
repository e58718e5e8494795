#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/stitches/guided_fill.h"
#include "lib/stitches/offset_rows.h"
#include "tests/lib/stitches/shapes.h"

using namespace korvanell;
using geos::Geometry;

namespace {

using test::square;

Geometry line(std::vector<Point> pts) { return Geometry::line_string(pts); }

GuidedFillParams guided_params(int strategy, double spacing = 10) {
    GuidedFillParams p;
    p.strategy = strategy;
    p.row_spacing = spacing;
    p.max_stitch_length = 9;
    p.staggers = 4;
    p.running_stitch_length = 5;
    p.running_stitch_tolerance = 0.2;
    p.random_seed = "seed";
    p.min_stitch_length = 0.3;
    return p;
}

// The y of a straight horizontal copy (NaN when it is not one). The guide's own first point
// is the row's second; the added ends may stray below 0.01 px.
double level(const std::vector<Point>& row) {
    const double y = row.at(1).y;
    for (const Point& p : row)
        if (std::abs(p.y - y) > 0.011) return NAN;
    return y;
}

std::vector<double> levels(const std::vector<std::vector<Point>>& rows) {
    std::vector<double> out;
    for (const auto& row : rows) out.push_back(level(row));
    return out;
}

TEST(GuidedFill, CopiesOfAStraightGuideAreFoundOnBothSidesUntilTheyMissTheBox) {
    const Geometry shape = square();
    const Geometry guide = prepare_guide_line(line({{20, 50}, {80, 50}}), shape, 0, "seed");
    // At the finer spacings the candidates are made ahead in batches, and the walk's ends fall
    // inside a batch.
    for (double spacing : {10.0, 1.0, 0.5}) {
        SCOPED_TRACE(spacing);
        const auto rows = intersect_region_with_grating_guideline(shape, guide, guided_params(0, spacing));
        // Away from the guide to its left (+y here) first, then back from the guide's other side.
        std::vector<double> expected;
        for (int k = 0; 50 + k * spacing <= 100 + 1e-9; ++k) expected.push_back(50 + k * spacing);
        for (int k = 1; 50 - k * spacing >= -1e-9; ++k) expected.push_back(50 - k * spacing);
        const auto found = levels(rows);
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 1e-6) << i;
        for (const auto& row : rows) {
            EXPECT_LT(row.front().x, 0);
            EXPECT_GT(row.back().x, 100);
        }
    }
}

// Rows none of whose points lie in the shape's box, or in the shape, still cross it: each is
// found all the same, as is every row that only runs along the hole's sides.
TEST(GuidedFill, RowsAreFoundWhereTheyCrossTheShapeBetweenTheirPoints) {
    const Geometry shape = Geometry::polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}},
                                             {{{30, 30}, {70, 30}, {70, 70}, {30, 70}, {30, 30}}});
    const struct {
        const char* name;
        std::vector<Point> guide;
    } guides[] = {
        {"points beside the box", {{-50, 50}, {150, 50}}},
        {"points in the hole", {{40, 50}, {60, 50}}},
    };
    for (const auto& g : guides) {
        SCOPED_TRACE(g.name);
        const Geometry guide = prepare_guide_line(line(g.guide), shape, 0, "seed");
        const auto found = levels(intersect_region_with_grating_guideline(shape, guide, guided_params(0)));
        const std::vector<double> expected{50, 60, 70, 80, 90, 100, 40, 30, 20, 10, 0};
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 1e-6) << i;
    }
}

TEST(GuidedFill, AGuideBesideTheShapeStartsAtTheNearestWholeSpacing) {
    const Geometry shape = square();
    for (int strategy : {0, 1}) {
        const Geometry guide = prepare_guide_line(line({{0, -37}, {100, -37}}), shape, strategy, "seed");
        const auto rows = intersect_region_with_grating_guideline(shape, guide, guided_params(strategy));
        ASSERT_FALSE(rows.empty()) << strategy;
        // Eight whole spacings toward the centroid, never at the guide itself.
        EXPECT_NEAR(rows.front().front().y, 43, 0.02) << strategy;
        std::set<long> found;
        for (const auto& row : rows) {
            EXPECT_TRUE(Geometry::line_string(row).intersects(shape)) << strategy;
            found.insert(std::lround(row.front().y));
        }
        EXPECT_EQ(found, (std::set<long>{3, 13, 23, 33, 43, 53, 63, 73, 83, 93})) << strategy;
    }
}

TEST(GuidedFill, RowsAreSortedAcrossTheShape) {
    const Geometry shape = square();
    const Geometry guide = prepare_guide_line(line({{20, 50}, {80, 50}}), shape, 0, "seed");
    auto rows = intersect_region_with_grating_guideline(shape, guide, guided_params(0));
    detail::sort_guided_rows(rows);
    const auto sorted = levels(rows);
    // Whichever way the rectangle of the row starts runs, the rows follow each other in order.
    const bool up = sorted.front() < sorted.back();
    for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_NEAR(sorted[i], sorted[i - 1] + (up ? 10 : -10), 1e-6) << i;
}

TEST(GuidedFill, EveryStrategyFillsTheShapeInsideItsOutline) {
    const Geometry shape = Geometry::point(50, 50).buffer(40, 16);
    const struct {
        const char* name;
        Geometry guide;
    } guides[] = {
        {"straight across", line({{0, 30}, {100, 60}})},
        {"curve inside", line({{30, 50}, {45, 40}, {55, 60}, {70, 50}})},
        {"closed inside", line({{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}})},
        {"beside", line({{-20, 0}, {-10, 100}})},
    };
    for (const auto& g : guides)
        for (int strategy : {0, 1, 2}) {
            const auto lists =
                guided_fill(shape, g.guide, std::nullopt, std::nullopt, std::nullopt, guided_params(strategy, 3));
            ASSERT_FALSE(lists.empty()) << g.name << " " << strategy;
            std::vector<Geometry> paths;
            for (const auto& stitches : lists) {
                std::vector<Point> pts;
                for (const Stitch& s : stitches) {
                    EXPECT_LT(shape.distance(Geometry::point(s.x, s.y)), 0.5) << g.name << " " << strategy;
                    pts.push_back(s);
                }
                if (pts.size() >= 2) paths.push_back(Geometry::line_string(pts));
            }
            // Every place inside the shape has thread within about a row spacing.
            const Geometry sewn = Geometry::multi_line_string(std::move(paths));
            const geos::PreparedGeometry near(sewn.buffer(3.5, 4));
            int missed = 0;
            for (double x = 14; x <= 86; x += 4)
                for (double y = 14; y <= 86; y += 4) {
                    const Geometry p = Geometry::point(x, y);
                    if (shape.distance(p) == 0 && shape.exterior_ring().distance(p) > 4 && !near.contains(p)) ++missed;
                }
            EXPECT_EQ(missed, 0) << g.name << " " << strategy;
        }
}

TEST(GuidedFill, RowsCutInBatchesOnManyThreadsComeOutAsEachRowCutInTurn) {
    // Enough rows to be shared among threads; each row's stagger and random lengths follow its
    // own index, and the hole cuts the middle rows in two. Rows that run far past the shape, as
    // extended guides do, on both sides and back across a corner of its box, are cut to the same
    // pieces with their flexible stitches stopped where the rest stays clear of the shape.
    const Geometry shape = Geometry::polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}},
                                             {{{30, 30}, {70, 30}, {70, 70}, {30, 70}, {30, 30}}});
    const Geometry guide = line({{-5, 0}, {40, 1}, {105, 0}});
    std::vector<std::vector<Point>> short_rows, long_rows, border_rows;
    for (double y = -1; y < 101; y += 0.5) {
        short_rows.push_back({{-5, y}, {40, y + 1}, {105, y}});
        std::vector<Point> wave;
        for (double x = -150; x <= 250; x += 4.7) wave.push_back({x, y + 6 * std::sin(x / 9)});
        for (double t = 0; t <= 1; t += 0.1) wave.push_back({250 - 160 * t, y + 10 + 30 * t});
        long_rows.push_back(std::move(wave));
    }
    // Rows along the sides of the shape and of its hole, whose middles lie on the border (which
    // contains none of them), and rows through the hole's corners.
    for (const double at : {0.0, 30.0, 70.0, 100.0}) {
        border_rows.push_back({{-5, at}, {105, at}});
        border_rows.push_back({{at, -5}, {at, 105}});
    }
    border_rows.push_back({{-5, -5}, {105, 105}});
    border_rows.push_back({{-5, 105}, {105, -5}});
    struct Case {
        const char* name;
        bool random, flexible;
        const std::vector<std::vector<Point>>& rows;
        bool hole_cuts_rows;  // into more pieces than there are rows
    };
    for (const Case& c :
         {Case{"random", true, true, short_rows, true}, Case{"random, long", true, true, long_rows, true},
          Case{"flexible, long", false, true, long_rows, true}, Case{"strict, long", false, false, long_rows, true},
          Case{"strict, border", false, false, border_rows, false}}) {
        SCOPED_TRACE(c.name);
        GuidedFillParams params = guided_params(0, 0.5);
        params.staggers = 3;
        params.enable_random_stitch_length = c.random;
        params.random_sigma = 0.3;
        params.flexible = c.flexible;
        const auto& rows = c.rows;

        detail::ShapeClipper clipper(shape);
        const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(shape);
        std::vector<std::vector<Point>> expected;
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (auto& piece :
                 detail::_linestring_to_segments(detail::_apply_stagger(rows[i], i, params, guide), clipper, prepared))
                expected.push_back(std::move(piece));
        if (c.hole_cuts_rows) ASSERT_GT(expected.size(), rows.size());
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(detail::_stagger_and_cut_segments(rows, shape, std::nullopt, params, guide), expected);
    }
}

TEST(GuidedFill, StaggersZeroSewsWhatStaggersOneSews) {
    const Geometry shape = square();
    for (int strategy : {0, 1, 2}) {
        GuidedFillParams zero = guided_params(strategy), one = guided_params(strategy);
        zero.staggers = 0;
        one.staggers = 1;
        const Geometry guide = line({{20, 40}, {50, 60}, {80, 45}});
        const auto a = guided_fill(shape, guide, std::nullopt, std::nullopt, std::nullopt, zero);
        const auto b = guided_fill(shape, guide, std::nullopt, std::nullopt, std::nullopt, one);
        ASSERT_EQ(a.size(), b.size()) << strategy;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].size(), b[i].size()) << strategy;
            for (std::size_t j = 0; j < a[i].size(); ++j) EXPECT_EQ(Point(a[i][j]), Point(b[i][j])) << strategy;
        }
    }
}

TEST(GuidedFill, ASelfCrossingGuideThatCannotBeReducedBecomesItsChord) {
    // Two crossings joined by two pieces: no piece is a closed loop, and no end can merge.
    const Geometry tangled = line({{0, 2}, {10, 2}, {10, 6}, {4, 6}, {4, -2}, {6, -2}, {6, 8}});
    const Geometry repaired = repair_non_simple_line(tangled);
    EXPECT_EQ(repaired.coords(), (std::vector<Point>{{0, 2}, {6, 8}}));
    // A loop is cut away and the rest merged back into one line.
    const Geometry looped = line({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, -10}});
    const Geometry cut = repair_non_simple_line(looped);
    EXPECT_TRUE(cut.is_simple());
    EXPECT_NEAR(cut.length(), 15, 1e-9);
}

TEST(GuidedFill, RowsThatAllMissTheShapeGiveTheTatamiFallbackAlongTheChord) {
    // A diamond, and a guide across the corner of its bounding box that the copies, shifted
    // along the guide itself, never leave.
    const Geometry shape = Geometry::polygon({{50, 10}, {90, 50}, {50, 90}, {10, 50}, {50, 10}});
    GuidedFillParams p = guided_params(0, 3);
    p.guide_angle = -std::numbers::pi / 4;
    const Geometry guide = line({{0, 30}, {30, 0}});
    const auto lists = guided_fill(shape, guide, std::nullopt, std::nullopt, std::nullopt, p);

    TatamiFillParams t;
    t.angle = std::numbers::pi / 4;  // rows along the chord, which runs up and to the right
    t.row_spacing = p.row_spacing;
    t.max_stitch_length = p.max_stitch_length;
    t.running_stitch_length = p.running_stitch_length;
    t.running_stitch_tolerance = p.running_stitch_tolerance;
    t.staggers = 4;
    const auto tatami = tatami_fill(shape, t);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_GT(tatami.size(), 100u);
    ASSERT_EQ(lists[0].size(), tatami.size());
    for (std::size_t i = 0; i < tatami.size(); ++i) EXPECT_EQ(Point(lists[0][i]), Point(tatami[i])) << i;
}

TEST(GuidedFill, AnAnchorLineStartsAClosedRowAtItsFirstCrossingAndStitchesEveryCrossing) {
    std::vector<Point> ring;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * std::numbers::pi * i / 64 + 0.3;
        ring.push_back({50 + 20 * std::cos(a), 50 + 20 * std::sin(a)});
    }
    ring.push_back(ring.front());
    const Geometry anchor = line({{50, 0}, {50, 100}});
    const auto [stitched, anchored] = detail::_get_anchored_stitch_line(ring, anchor, 3, guided_params(1), anchor);
    ASSERT_TRUE(anchored);
    const Geometry crossings = line(ring).intersection(anchor);
    ASSERT_EQ(crossings.num_geometries(), 2u);
    Point bottom = crossings.geometry_n(0).first_coord(), top = crossings.geometry_n(1).first_coord();
    if (bottom.y < top.y) std::swap(bottom, top);
    // The ring starts at angle 0.3 and runs with increasing angle: it meets x = 50 first at y = 70.
    EXPECT_NEAR(bottom.y, 70, 0.1);
    EXPECT_LT(stitched.front().distance(bottom), 1e-9);
    int at_bottom = 0, at_top = 0;
    for (const Point& p : stitched) {
        at_bottom += p.distance(bottom) < 1e-9;
        at_top += p.distance(top) < 1e-9;
    }
    EXPECT_EQ(at_bottom, 2);  // where the row starts and where it closes
    EXPECT_EQ(at_top, 2);     // the end of one piece and the start of the next
    for (std::size_t i = 1; i < stitched.size(); ++i) EXPECT_LE(stitched[i - 1].distance(stitched[i]), 9 + 1e-6);

    const auto [unchanged, missed] =
        detail::_get_anchored_stitch_line(ring, line({{0, 0}, {5, 5}}), 3, guided_params(1), anchor);
    EXPECT_FALSE(missed);
    EXPECT_EQ(unchanged, ring);
}

TEST(GuidedFill, DegenerateGuidesFallBackWithoutHanging) {
    const Geometry shape = square();
    const Geometry guides[] = {line({{10, 10}, {10, 10}}), Geometry::empty(geos::GeomType::MultiLineString),
                               line({{10, 10}, {20, 20}, {10, 10}})};
    for (const auto& guide : guides)
        for (int strategy : {0, 1, 2}) {
            const auto lists = guided_fill(shape, guide, Geometry::empty(geos::GeomType::MultiLineString), std::nullopt,
                                           std::nullopt, guided_params(strategy));
            ASSERT_FALSE(lists.empty()) << guide.wkt() << " " << strategy;
            EXPECT_GT(lists.front().size(), 10u) << guide.wkt() << " " << strategy;
        }
}

TEST(GuidedFill, TravelsRouteThroughTheGraphAsItStandsWhenTheyAreSewn) {
    // Every travel is routed as if the travel lines beneath the rows sewn before it were taken
    // out of the graph one row at a time; the holes make travels that many sewn rows close.
    std::vector<Geometry> holes;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) holes.push_back(test::disc({25 + 25.0 * i + 5 * j, 25 + 25.0 * j}, 7, 16));
    const Geometry shape = square().difference(geos::unary_union(std::move(holes)));
    struct Case {
        const char* name;
        int strategy;
        bool underpath, skip_last;
        Geometry guide;
    };
    const Case cases[] = {
        {"wave", 0, true, false, line({{0, 50}, {30, 40}, {60, 60}, {100, 50}})},
        {"wave without underpath", 0, false, true, line({{0, 50}, {30, 40}, {60, 60}, {100, 50}})},
        {"offsets of a ring", 1, true, true, line({{45, 45}, {55, 45}, {55, 55}, {45, 55}, {45, 45}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuidedFillParams p = guided_params(c.strategy, 1.5);
        p.underpath = c.underpath;
        p.skip_last = c.skip_last;
        const Geometry guide = prepare_guide_line(c.guide, shape, c.strategy, p.random_seed);
        std::vector<std::vector<Point>> rows = intersect_region_with_grating_guideline(shape, guide, p);
        if (c.strategy == 1) rows = connect_offset_lines(shape, rows, p.row_spacing, p.skip_last, p.max_stitch_length);
        detail::sort_guided_rows(rows);
        const auto segments = detail::_stagger_and_cut_segments(rows, shape, std::nullopt, p, guide);
        FillGraph fill_graph = build_fill_stitch_graph(shape, segments, Point{0, 0}, Point{100, 100});
        graph_make_valid(fill_graph);
        const FillGraph travel_graph = build_travel_graph(fill_graph, shape, 0, p.underpath);
        const StitchPath raw = find_stitch_path(fill_graph, travel_graph, Point{0, 0}, Point{100, 100}, p.underpath);
        const TravelClamp clamp(shape);

        FillGraph reference_graph = travel_graph;
        const StitchPath path = collapse_sequential_outline_edges(raw, fill_graph);
        std::vector<Stitch> expected;
        if (!path.empty() && !path.front().is_segment()) expected.emplace_back(to_point(path.front()[0]));
        std::size_t travels = 0, closing_rows = 0;
        for (const PathEdge& step : path) {
            if (step.is_segment()) {
                detail::walk_row(fill_graph, step, p.skip_last, [&](Point q, std::size_t j, std::size_t n) {
                    TagSet tags{"guided_fill", "fill_row"};
                    if (j == 0) tags.add("fill_row_start");
                    if (j + 1 == n) tags.add("fill_row_end");
                    expected.emplace_back(q, StitchOptions().set_tags(tags));
                });
                closing_rows += !fill_graph.edge_data(step[0], step[1], EdgeKind::Segment).underpath_edges.empty();
                remove_underpath_edges(fill_graph, reference_graph, step[0], step[1]);
            } else {
                auto more = travel(clamp, reference_graph, step, {p.running_stitch_length}, p.running_stitch_tolerance,
                                   p.skip_last, p.underpath);
                expected.insert(expected.end(), more.begin(), more.end());
                ++travels;
            }
        }
        ASSERT_GT(travels, 10u);
        if (c.underpath) {
            ASSERT_GT(closing_rows, 10u);
        }
        EXPECT_EQ(path_to_stitches(clamp, raw, travel_graph, fill_graph, p), expected);
    }
}

}  // namespace
