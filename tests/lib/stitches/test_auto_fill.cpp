#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "lib/exceptions.h"
#include "lib/graph/algorithms.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/circular_fill.h"
#include "lib/stitches/fill.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"
#include "lib/utils/prng.h"
#include "tests/lib/units.h"

using namespace korvanell;
using geos::Geometry;

namespace {

using test::MM;

std::vector<std::vector<Point>> segments_of(const Geometry& shape, double angle, double spacing) {
    std::vector<std::vector<Point>> out;
    for (const auto& row : intersect_region_with_grating(shape, angle, spacing))
        for (const auto& run : row) out.push_back({run.start, run.end});
    return out;
}

// Every original row of the fill graph appears in the path as a row step.
void expect_all_rows_sewn(const FillGraph& g, const StitchPath& path) {
    std::set<std::pair<FillNode, FillNode>> sewn;
    for (const auto& e : path)
        if (e.is_segment()) sewn.insert(std::minmax(e[0], e[1]));
    for (const auto& e : g.edges())
        if (e.key == EdgeKey(EdgeKind::Segment)) {
            EXPECT_TRUE(sewn.count(std::minmax(e.u, e.v))) << "row not sewn";
        }
}

// Consecutive steps join up.
void expect_continuous(const StitchPath& path) {
    for (std::size_t i = 1; i < path.size(); ++i) EXPECT_EQ(path[i - 1][1], path[i][0]) << "step " << i;
}

TatamiFillParams tatami_params(double angle = 0) {
    TatamiFillParams p;
    p.angle = angle;
    p.row_spacing = 0.25 * MM;
    p.max_stitch_length = 3 * MM;
    p.running_stitch_length = 1.5 * MM;
    p.running_stitch_tolerance = 0.2 * MM;
    p.staggers = 4;
    return p;
}

const Geometry kRect = Geometry::box(0, 0.5, 100, 10.5);  // ten rows at y = 1..10 with spacing 1

}  // namespace

TEST(PathEdgeTest, EqualityKindsAndText) {
    PathEdge a({0, 0}, {1, 2}, EdgeKind::Segment), b({1, 2}, {0, 0}, EdgeKind::Segment),
        c({0, 0}, {1, 2}, EdgeKind::Outline);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == PathEdge({0, 0}, {1, 2}, EdgeKey::copy(EdgeKind::Segment, 0)));
    EXPECT_FALSE(EdgeKey::copy(EdgeKind::Segment, 0) == EdgeKey::lead_in(EdgeKind::Segment, 0));
    struct Case {
        EdgeKey key;
        const char* text;
        bool outline, segment, original;
    };
    for (const Case& k :
         {Case{EdgeKind::Segment, "segment", false, true, true},
          Case{EdgeKey::copy(EdgeKind::Segment, 3), "segment-3", false, true, false},
          Case{EdgeKey::lead_in(EdgeKind::Segment, 0), "segment-start0", false, true, false},
          Case{EdgeKey::copy(EdgeKind::Outline, 2), "outline-2", true, false, false},
          Case{EdgeKind::Extra, "extra", true, false, false}, Case{EdgeKind::Initial, "initial", true, false, false},
          Case{EdgeKind::Travel, "travel", false, false, false},
          Case{EdgeKind::Collapsed, "collapsed", false, false, false}}) {
        PathEdge e({0, 0}, {1, 1}, k.key);
        EXPECT_EQ(k.key.to_string(), k.text);
        EXPECT_EQ(e.is_outline(), k.outline) << k.text;
        EXPECT_EQ(e.is_segment(), k.segment) << k.text;
        EXPECT_EQ(e.is_original_segment(), k.original) << k.text;
    }
    EXPECT_EQ(c.to_string(), "PathEdge(outline, ((0.0, 0.0), (1.0, 2.0)))");
}

TEST(LinesCross, AgreesWithTheGeometryEngine) {
    using L = std::vector<Point>;
    struct Case {
        L a, b;
    };
    std::vector<Case> cases{
        {{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}},          // proper crossing
        {{{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}},           // T: end of b on a's interior
        {{{0, 0}, {10, 0}}, {{10, 0}, {15, 5}}},         // end to end
        {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}},          // collinear overlap
        {{{0, 0}, {10, 0}}, {{10, 0}, {15, 0}}},         // collinear, touching at ends
        {{{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}},          // parallel
        {{{0, 0}, {5, 5}, {10, 0}}, {{0, 5}, {10, 5}}},  // touches at an inner vertex
        {{{0, 0}, {5, 5}, {10, 0}}, {{5, 5}, {5, 9}}},   // b ends on a's inner vertex
        {{{0, 0}, {4, 0}, {8, 0}}, {{4, -3}, {4, 3}}},   // through a's inner vertex
    };
    std::uint32_t seed = 7;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 20) / 256.0;
    };
    for (int i = 0; i < 300; ++i)
        cases.push_back({{{rnd(), rnd()}, {rnd(), rnd()}}, {{rnd(), rnd()}, {rnd(), rnd()}, {rnd(), rnd()}}});
    for (const auto& c : cases) {
        bool want = Geometry::line_string(c.a).crosses(Geometry::line_string(c.b));
        EXPECT_EQ(detail::lines_cross(c.a, c.b), want)
            << Geometry::line_string(c.a).wkt() << " " << Geometry::line_string(c.b).wkt();
        EXPECT_EQ(detail::lines_cross(c.b, c.a), want);
    }
}

TEST(Outlines, NearestOutlineAndProjection) {
    Geometry annulus =
        Geometry::polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{{40, 40}, {60, 40}, {60, 60}, {40, 60}}});
    EXPECT_EQ(which_outline(annulus, {5, 50}), 0);
    EXPECT_EQ(which_outline(annulus, {45, 50}), 1);
    EXPECT_NEAR(project(annulus, {50, -3}, 0), 50, 1e-9);
    EXPECT_NEAR(project(annulus, {100, 30}, 0), 130, 1e-9);
}

namespace {

// The plain scan over every segment that the outline lookups must agree with.
struct ScanOutlines {
    std::vector<std::vector<Point>> rings;

    static double seg_distance(Point p, Point a, Point b, double* t_out = nullptr) {
        Point d = b - a;
        double dd = d * d;
        double t = dd > 0 ? std::clamp(((p - a) * d) / dd, 0.0, 1.0) : 0.0;
        if (t_out) *t_out = t;
        return (a + d * t).distance(p);
    }
    int which(Point p) const {
        int best = -1;
        double best_d = INFINITY;
        for (std::size_t i = 0; i < rings.size(); ++i) {
            double d = INFINITY;
            for (std::size_t j = 0; j + 1 < rings[i].size(); ++j)
                d = std::min(d, seg_distance(p, rings[i][j], rings[i][j + 1]));
            if (d < best_d) best_d = d, best = static_cast<int>(i);
        }
        return best;
    }
    double project(Point p, int i) const {
        const auto& r = rings[static_cast<std::size_t>(i)];
        std::vector<double> along{0.0};
        for (std::size_t j = 1; j < r.size(); ++j) along.push_back(along.back() + r[j - 1].distance(r[j]));
        double best_d = INFINITY, at = 0;
        for (std::size_t j = 0; j + 1 < r.size(); ++j) {
            double t;
            double d = seg_distance(p, r[j], r[j + 1], &t);
            if (d < best_d) best_d = d, at = along[j] + t * (along[j + 1] - along[j]);
        }
        return at;
    }
};

std::vector<Point> circle_ring(Point c, double r, std::size_t n, bool clockwise = false) {
    std::vector<Point> pts;
    for (std::size_t k = 0; k < n; ++k) {
        double a = 2 * M_PI * static_cast<double>(k) / static_cast<double>(n) * (clockwise ? -1 : 1);
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return pts;
}

}  // namespace

TEST(Outlines, IndexedLookupsAgreeWithAScan) {
    // A wavy outline fine enough to need the index, square holes whose sides
    // give equally near segments, and query points all over and around it.
    std::vector<Point> outer;
    for (int k = 0; k < 3000; ++k) {
        double a = 2 * M_PI * k / 3000;
        double r = 100 + 8 * std::sin(13 * a);
        outer.push_back({120 + r * std::cos(a), 120 + r * std::sin(a)});
    }
    std::vector<std::vector<Point>> holes{{{90, 90}, {90, 110}, {110, 110}, {110, 90}},
                                          {{130, 130}, {130, 150}, {150, 150}, {150, 130}},
                                          circle_ring({120, 60}, 10, 500, true)};
    Geometry shape = Geometry::polygon(outer, holes);
    ShapeOutlines outlines(shape);
    ScanOutlines scan;
    for (std::size_t i = 0; i < outlines.size(); ++i) scan.rings.push_back(outlines.ring(i));

    std::vector<Point> queries{{100, 100}, {140, 140}, {120, 120}, {90, 100},
                               {110, 90},  {120, 60},  {-50, 120}, {400, 400}};
    for (std::size_t k = 0; k < outer.size(); k += 4) queries.push_back(outer[k]);  // on the outline, as row ends are
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int k = 0; k < 1000; ++k) queries.push_back({-20 + 280 * next(), -20 + 280 * next()});
    for (const Point& p : queries) {
        int want = scan.which(p);
        ASSERT_EQ(outlines.which_outline(p), want) << p.x << " " << p.y;
        for (int i = 0; i < static_cast<int>(outlines.size()); ++i)
            ASSERT_EQ(outlines.project(p, i), scan.project(p, i)) << p.x << " " << p.y << " ring " << i;
    }
}

TEST(Outlines, NearestOutlineAmongManyHolesAgreesWithAScan) {
    // Row ends lie on the holes' outlines, inside the outer ring's box and the box of their
    // own hole; ties between rings go to the lower index even where the ring of the nearest
    // box comes later.
    std::vector<std::vector<Point>> holes;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col)
            holes.push_back(circle_ring({30.0 + 50 * col, 30.0 + 50 * row}, 12, 64, true));
    // Equally near (10 away) to the point (130, 230) in the notch of the L, whose box holds it,
    // and to the square just beyond, which comes first.
    holes.insert(holes.begin(), {{140, 225}, {140, 235}, {150, 235}, {150, 225}});
    holes.push_back({{100, 200}, {100, 240}, {120, 240}, {120, 220}, {140, 220}, {140, 200}});
    Geometry shape = Geometry::polygon({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, holes);
    ShapeOutlines outlines(shape);
    ScanOutlines scan;
    for (std::size_t i = 0; i < outlines.size(); ++i) scan.rings.push_back(outlines.ring(i));

    std::vector<Point> queries{{130, 230}, {150, 150}, {5, 5}, {-10, 150}, {310, 320}};
    for (const auto& hole : holes)
        for (std::size_t k = 0; k < hole.size(); ++k)
            queries.push_back(hole[k] + (hole[(k + 1) % hole.size()] - hole[k]) * 0.37);
    std::uint64_t state = 99;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int k = 0; k < 2000; ++k) queries.push_back({-20 + 340 * next(), -20 + 340 * next()});
    ASSERT_EQ(scan.which({130, 230}), 1);
    for (const Point& p : queries) ASSERT_EQ(outlines.which_outline(p), scan.which(p)) << p.x << " " << p.y;
}

TEST(Outlines, FineOutlineLookupsStayFast) {
    // 200,000 outline points and 20,000 lookups: a scan per lookup would take
    // billions of steps; the index takes a few dozen per lookup.
    Geometry circle = Geometry::polygon(circle_ring({500, 500}, 400, 200'000));
    auto started = std::chrono::steady_clock::now();
    ShapeOutlines outlines(circle);
    double sum = 0;
    for (int k = 0; k < 20'000; ++k) {
        double a = 0.000314 * k;
        Point p{500 + 400 * std::cos(a), 500 + 400 * std::sin(a)};
        ASSERT_EQ(outlines.which_outline(p), 0);
        sum += outlines.project(p, 0);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(sum, 0);
    EXPECT_LT(seconds, 20.0);
}

TEST(FillGraphTest, RectangleIsEvenAndWalksBackAndForth) {
    auto segs = segments_of(kRect, 0, 1);
    ASSERT_EQ(segs.size(), 10u);
    FillGraph g = build_fill_stitch_graph(kRect, segs);
    for (std::size_t i : g.node_indices()) EXPECT_EQ(g.degree_at(i), 4u);
    std::size_t edges = g.number_of_edges();
    graph_make_valid(g);
    EXPECT_EQ(g.number_of_edges(), edges);  // nothing to add

    FillGraph t = build_travel_graph(g, kRect, 0, true);
    StitchPath path = find_stitch_path(g, t, std::nullopt);
    expect_continuous(path);
    expect_all_rows_sewn(g, path);
    const FillNode start{0, 1};
    EXPECT_EQ(path.front()[1], start);

    std::vector<PathEdge> rows;
    for (const auto& e : path)
        if (e.is_segment()) rows.push_back(e);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front()[0].second, 10);  // the walk starts on the bottom row
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0].second, rows[i - 1][0].second - 1);  // then back up, row by row
        if (i + 1 < rows.size()) {
            EXPECT_NE(rows[i][0].first, rows[i - 1][0].first);  // back and forth
        }
    }
    EXPECT_EQ(rows.back()[1], start);
    // Between neighbouring rows exactly one travel step after collapsing.
    StitchPath collapsed = collapse_sequential_outline_edges(path, g);
    for (std::size_t i = 1; i + 1 < collapsed.size(); ++i)
        if (!collapsed[i].is_segment()) {
            EXPECT_TRUE(collapsed[i - 1].is_segment());
            EXPECT_TRUE(collapsed[i + 1].is_segment());
        }
}

TEST(FillGraphTest, StartingPointSplitsTheNearestOutlinePiece) {
    auto segs = segments_of(kRect, 0, 1);
    bool had_extra = build_fill_stitch_graph(kRect, segs).has_edge({100, 10}, {0, 10}, EdgeKind::Extra);
    FillGraph g = build_fill_stitch_graph(kRect, segs, Point{50, 12});
    const FillNode start{50, 10.5};
    ASSERT_TRUE(g.has_node(start));
    EXPECT_TRUE(g.has_edge({100, 10}, start, EdgeKind::Outline));
    EXPECT_TRUE(g.has_edge(start, {0, 10}, EdgeKind::Outline));
    EXPECT_FALSE(g.has_edge({100, 10}, {0, 10}, EdgeKind::Outline));
    EXPECT_EQ(g.has_edge({100, 10}, {0, 10}, EdgeKind::Extra), had_extra);  // the copy stays between the old nodes
    EXPECT_EQ(g.node_data(start).outline, 0);
}

TEST(FillGraphTest, StartNearUnreachedHoleGetsLeadInRows) {
    // A hole between two rows: no row reaches it.
    Geometry shape = Geometry::polygon({{0, 0.5}, {100, 0.5}, {100, 20.5}, {0, 20.5}},
                                       {{{40, 10.2}, {60, 10.2}, {60, 10.8}, {40, 10.8}}});
    auto segs = segments_of(shape, 0, 1);
    FillGraph g = build_fill_stitch_graph(shape, segs, Point{50, 10.5});
    std::vector<FillNode> on_hole;
    for (const auto& n : g.nodes())
        if (g.node_data(n).outline == 1) on_hole.push_back(n);
    ASSERT_EQ(on_hole.size(), 1u);
    const FillNode start = on_hole[0];
    EXPECT_NEAR(start.first, 50, 1e-9);
    std::size_t lead_ins = 0;
    for (const auto& e : g.edges_of(start)) lead_ins += e.key == EdgeKey(EdgeKind::Segment);
    EXPECT_EQ(lead_ins, 2u);
    graph_make_valid(g);
    EXPECT_TRUE(graph::is_eulerian(g));
    FillGraph t = build_travel_graph(g, shape, 0, true);
    StitchPath path = find_stitch_path(g, t, Point{50, 10.5});
    expect_continuous(path);
    expect_all_rows_sewn(g, path);
    // The copies made to even out the degrees are sewn as rows too.
    std::size_t copies = 0, sewn_copies = 0;
    auto is_row_copy = [](const EdgeKey& k) { return k.kind == EdgeKind::Segment && k.role == EdgeKey::Role::Copy; };
    for (const auto& e : g.edges()) copies += is_row_copy(e.key);
    for (const auto& e : path) sewn_copies += is_row_copy(e.key);
    EXPECT_GT(copies, 0u);
    EXPECT_EQ(sewn_copies, copies);
}

TEST(FillGraphTest, DisconnectedGraphIsMadeValidPieceByPiece) {
    Geometry two = Geometry::from_wkt(
        "MULTIPOLYGON(((0 0.5, 30 0.5, 30 5.5, 0 5.5, 0 0.5)), ((50 0.5, 80 0.5, 80 6.5, 50 6.5, 50 0.5)))");
    auto segs = segments_of(two, 0, 1);
    FillGraph g = build_fill_stitch_graph(two, segs);
    EXPECT_GT(graph::connected_components(g).size(), 1u);
    EXPECT_NO_THROW(graph_make_valid(g));
    for (std::size_t i : g.node_indices()) EXPECT_EQ(g.degree_at(i) % 2, 0u);
    FillGraph t = build_travel_graph(g, two, 0, false);
    StitchPath path = find_stitch_path(g, t, std::nullopt);
    expect_continuous(path);
    expect_all_rows_sewn(g, path);
}

TEST(FindStitchPath, EndPointOppositeWithAndWithoutUnderpath) {
    Geometry annulus = Geometry::polygon({{0, 0.5}, {100, 0.5}, {100, 60.5}, {0, 60.5}},
                                         {{{30, 20.3}, {70, 20.3}, {70, 40.3}, {30, 40.3}}});
    auto segs = segments_of(annulus, 0, 1);
    const Point start{-2, 2}, end{102, 59};
    {
        FillGraph g = build_fill_stitch_graph(annulus, segs, start, end);
        graph_make_valid(g);
        FillGraph t = build_travel_graph(g, annulus, 0, true);
        StitchPath path = find_stitch_path(g, t, start, end, true);
        expect_continuous(path);
        expect_all_rows_sewn(g, path);
        ASSERT_GE(path.size(), 3u);
        EXPECT_EQ(path[1].key, EdgeKey(EdgeKind::Initial));
        EXPECT_NEAR(to_point(path.back()[1]).distance(end), 2.0, 1e-9);
        EXPECT_TRUE(t.node_data(path.back()[1]).outline.has_value());
    }
    {
        // Start on the exterior, end on the hole, no underpathing: the lead-in
        // follows a shortest path and may cross the shape along rows.
        const Point hole_end{50, 30};
        FillGraph g = build_fill_stitch_graph(annulus, segs, start, hole_end);
        graph_make_valid(g);
        FillGraph t = build_travel_graph(g, annulus, 0, false);
        StitchPath path = find_stitch_path(g, t, start, hole_end, false);
        expect_continuous(path);
        expect_all_rows_sewn(g, path);
        ASSERT_GE(path.size(), 2u);
        EXPECT_EQ(path[1].key.role, EdgeKey::Role::LeadIn);
        EXPECT_TRUE(path[1].key.kind == EdgeKind::Outline || path[1].key.kind == EdgeKind::Segment);
    }
}

TEST(TravelGraph, SmallShapeTravelsAlongOutlineOnePxApart) {
    // No line of either 1 mm diagonal grating crosses it.
    Geometry small = Geometry::box(0.2, 1.8, 1.7, 3.3);
    auto segs = segments_of(small, 0, 1);
    FillGraph g = build_fill_stitch_graph(small, segs);
    graph_make_valid(g);
    FillGraph t = build_travel_graph(g, small, 0, true);
    for (const auto& e : t.edges()) {
        EXPECT_EQ(e.key, EdgeKey(EdgeKind::Outline));
        EXPECT_LT(to_point(e.u).distance(to_point(e.v)), 2.0);  // a node every px, the rest of a side left over
    }
}

TEST(TravelGraph, SewnRowsCloseTheTravelBeneathThem) {
    Geometry big = Geometry::box(0, 0.5, 200, 100.5);
    auto segs = segments_of(big, 0, 2);
    FillGraph g = build_fill_stitch_graph(big, segs);
    graph_make_valid(g);
    FillGraph t = build_travel_graph(g, big, 0, true);
    std::size_t travel_edges = 0;
    for (const auto& e : t.edges()) travel_edges += e.key == EdgeKey(EdgeKind::Travel);
    ASSERT_GT(travel_edges, 0u);
    // A middle row has travel lines beneath it; after sewing it none remain.
    FillNode a{0, 50}, b{200, 50};
    const auto& under = g.edge_data(a, b, EdgeKind::Segment).underpath_edges;
    ASSERT_FALSE(under.empty());
    Point from{100, 30}, to{100, 70};
    // Route across the row exists before and must avoid it after.
    auto crosses_row = [&](const std::vector<Stitch>& st) {
        for (std::size_t i = 1; i < st.size(); ++i)
            if ((st[i - 1].y - 50) * (st[i].y - 50) < 0 && st[i].x > 10 && st[i].x < 190) return true;
        return false;
    };
    auto nodes = t.nodes();
    FillNode n_from = nearest_node(nodes, from), n_to = nearest_node(nodes, to);
    auto before = travel(big, t, PathEdge(n_from, n_to, EdgeKind::Collapsed), {3.0}, 0.5, false, true);
    EXPECT_TRUE(crosses_row(before));
    remove_underpath_edges(g, t, a, b);
    for (const auto& ref : under) {
        const auto& edge = t.edge_at(ref.edge);
        EXPECT_FALSE(t.has_edge(t.node_at(edge.u), t.node_at(edge.v), EdgeKind::Travel));
    }
    auto after = travel(big, t, PathEdge(n_from, n_to, EdgeKind::Collapsed), {3.0}, 0.5, false, true);
    ASSERT_FALSE(after.empty());
    EXPECT_FALSE(crosses_row(after));  // goes round by the outline instead
    EXPECT_EQ(Point(after.back()), to_point(n_to));
    for (const auto& s : after) EXPECT_TRUE(s.has_tag("travel"));
}

// Each row lists exactly the travel lines that cross it, in line order, whatever the angle
// of the rows (rows at an angle are found by their offset across the rows, not their boxes)
// and for curved rows (searched segment by segment through a grid, or a box tree when a few long
// segments would fill it): the lists agree with testing every travel line against every row.
TEST(TravelGraph, RowsListTheTravelLinesBeneathThemAsAFullScanFindsThem) {
    const Geometry shape = Geometry::from_wkt(
        "POLYGON((0 0, 160 0, 160 120, 0 120, 0 0), (30 30, 30 60, 60 60, 60 30, 30 30),"
        " (100 70, 90 90, 120 100, 100 70))");
    auto clipped = [&](const std::vector<std::vector<Point>>& lines) {
        std::vector<std::vector<Point>> out;
        for (const auto& line : lines)
            for (auto& piece : detail::clip_path_to_shape(line, shape))
                if (piece.size() > 1) out.push_back(std::move(piece));
        return out;
    };
    // Waves whose segments run along and across the travel lines at many slopes.
    std::vector<std::vector<Point>> waves;
    for (double y = -4; y < 124; y += 1.5) {
        std::vector<Point> wave;
        for (double x = 0; x <= 160; x += 0.75) wave.push_back({x, y + 4 * std::sin(x / 7 + y / 13)});
        waves.push_back(std::move(wave));
    }
    waves = clipped(waves);
    // Zigzags with a corner on every upright travel line of the cross grating at angle 0, and
    // stretches along some of them: rows that meet lines at their corners, where the boxes of
    // their segments just touch the lines', and share stretches with them.
    const TravelLines upright = travel_lines(shape, 0, true);
    std::vector<double> columns;
    for (const auto& pts : upright.lines)
        if (pts.size() == 2 && pts[0].x == pts[1].x && !(pts[0] == pts[1])) columns.push_back(pts[0].x);
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    ASSERT_GT(columns.size(), 20u);
    std::vector<std::vector<Point>> zigzags;
    for (double y = 1.3; y < 119; y += 2.1) {
        std::vector<Point> zigzag;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            zigzag.push_back({columns[i], y + (i % 2 ? 0.6 : -0.6)});
            if (i % 7 == 3) zigzag.push_back({columns[i], y + 1.1});
        }
        zigzags.push_back(std::move(zigzag));
    }
    zigzags = clipped(zigzags);
    // A fan of long rows over short wiggles: the long ones would each fill most of a grid made
    // for the short ones.
    std::vector<std::vector<Point>> fan;
    for (double x = 0; x <= 160; x += 8) fan.push_back({{x, 0}, {160 - x / 2, 120}});
    for (double y = 2; y < 118; y += 4) {
        std::vector<Point> wiggle;
        for (double x = 2; x < 20; x += 0.05) wiggle.push_back({x, y + 0.02 * std::sin(x * 40)});
        fan.push_back(std::move(wiggle));
    }
    fan = clipped(fan);
    struct Case {
        double angle;
        const char* rows;
    };
    const Case cases[] = {{0.0, "straight"},  {0.35, "straight"}, {std::numbers::pi / 4, "straight"},
                          {-1.2, "straight"}, {0.0, "waves"},     {0.35, "waves"},
                          {0.0, "zigzags"},   {0.0, "fan"},       {0.7, "fan"}};
    for (const auto& [angle, kind] : cases) {
        SCOPED_TRACE(testing::Message() << angle << " " << kind);
        const std::string rows_kind = kind;
        FillGraph g = build_fill_stitch_graph(shape, rows_kind == "waves"     ? waves
                                                     : rows_kind == "zigzags" ? zigzags
                                                     : rows_kind == "fan"     ? fan
                                                                              : segments_of(shape, angle, 1.5));
        graph_make_valid(g);
        const TravelLines lines = angle == 0 ? upright : travel_lines(shape, angle, true);
        ASSERT_TRUE(lines.underpath);
        const FillGraph t = build_travel_graph(g, shape, lines);
        std::size_t rows = 0, listed = 0;
        for (std::size_t e : g.edge_ids()) {
            const auto& edge = g.edge_at(e);
            if (edge.key != EdgeKey(EdgeKind::Segment)) continue;
            std::vector<std::pair<FillNode, FillNode>> want, got;
            for (const auto& pts : lines.lines) {
                if (pts.front() == pts.back()) continue;
                bool interior_meet = false;
                const auto& row = edge.data.geometry;
                if (!detail::segments_cross(pts, row, 0, row.size() - 1, interior_meet) && interior_meet)
                    want.emplace_back(to_node(pts.front()), to_node(pts.back()));
            }
            for (const auto& ref : edge.data.underpath_edges) {
                const auto& travel_edge = t.edge_at(ref.edge);
                EXPECT_EQ(travel_edge.key, EdgeKey(EdgeKind::Travel));
                got.emplace_back(t.node_at(travel_edge.u), t.node_at(travel_edge.v));
            }
            ASSERT_EQ(got, want) << "row " << e;
            ++rows;
            listed += got.size();
        }
        EXPECT_GT(rows, 20u);
        EXPECT_GT(listed, rows);
    }
}

// Straight rows are tested against each travel line one segment of the line at a time: a line
// that ends on a row, bends on it, runs along it or passes through its end is listed beneath the
// row exactly when it crosses it.
TEST(TravelGraph, StraightRowsListTheLinesThatCrossThemWhereLinesTouchOrRunAlongThem) {
    const Geometry shape = Geometry::from_wkt("POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))");
    std::vector<std::vector<Point>> rows;
    for (double y : {2.0, 4.0, 6.0, 8.0}) rows.push_back({{0, y}, {10, y}});
    struct Case {
        std::vector<Point> line;
        std::set<double> crossed;  // the rows' heights
    };
    const std::vector<Case> cases = {
        {{{1, 1}, {1, 9}}, {2, 4, 6, 8}},                  // straight across
        {{{5, 1}, {7, 9}}, {2, 4, 6, 8}},                  // slanted across
        {{{2, 1}, {2, 4}}, {2}},                           // ends on a row
        {{{3, 1}, {3, 4}, {5, 5}}, {2, 4}},                // bends on a row
        {{{4, 3}, {6, 4}, {8, 4}, {9, 5}}, {}},            // runs along a row
        {{{0.5, 1}, {0, 2}, {0.5, 3}}, {}},                // bends at a row's end
        {{{9, 1}, {10, 2}, {9, 3}, {9, 5}, {8, 5}}, {4}},  // bends at a row's end, then across
    };
    FillGraph g = build_fill_stitch_graph(shape, rows);
    graph_make_valid(g);
    TravelLines lines;
    lines.gratings_cut = lines.underpath = true;
    for (const Case& c : cases) {
        lines.lines.push_back(c.line);
        lines.outline_distance.push_back(1.0);
    }
    const FillGraph t = build_travel_graph(g, shape, lines);
    std::size_t rows_seen = 0;
    for (std::size_t e : g.edge_ids()) {
        const auto& edge = g.edge_at(e);
        if (edge.key != EdgeKey(EdgeKind::Segment)) continue;
        const double y = edge.data.geometry.front().y;
        SCOPED_TRACE(y);
        ++rows_seen;
        std::vector<std::pair<FillNode, FillNode>> want, got;
        for (const Case& c : cases)
            if (c.crossed.count(y)) want.emplace_back(to_node(c.line.front()), to_node(c.line.back()));
        for (const auto& ref : edge.data.underpath_edges)
            got.emplace_back(t.node_at(t.edge_at(ref.edge).u), t.node_at(t.edge_at(ref.edge).v));
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(rows_seen, rows.size());
}

TEST(TravelGraph, NodesOnTheOutlineAreWhereALookupOfEachPutsThem) {
    // Enough rows and grating ends that their outlines are looked up in slices.
    const Geometry shape = Geometry::from_wkt(
        "POLYGON((0 0, 900 0, 900 600, 0 600, 0 0), (90 90, 90 180, 180 180, 180 90, 90 90),"
        " (600 210, 570 270, 660 300, 600 210))");
    const Geometry holes = shape.difference(Geometry::point(360, 450).buffer(75, 16));
    for (const Geometry* s : {&shape, &holes}) {
        const ShapeOutlines outlines(*s);
        auto expect_looked_up = [&](const FillGraph& graph, std::size_t i) {
            const Point p = to_point(graph.node_at(i));
            const FillNodeData& data = std::as_const(graph).node_data(graph.node_at(i));
            const int want = outlines.which_outline(p);
            ASSERT_EQ(data.outline.value_or(-1), want) << p.x << " " << p.y;
            if (want >= 0) {
                ASSERT_EQ(data.projection, outlines.project(p, want)) << p.x << " " << p.y;
            }
        };
        FillGraph g = build_fill_stitch_graph(*s, segments_of(*s, 0.3, 0.8));
        ASSERT_GT(g.number_of_nodes(), 1024u);
        for (std::size_t i : g.node_indices()) expect_looked_up(g, i);
        graph_make_valid(g);
        const TravelLines lines = travel_lines(*s, 0.3, true);
        const FillGraph t = build_travel_graph(g, *s, lines);
        std::size_t ends = 0;
        for (const Rows* rows : {&lines.diag1, &lines.diag2, &lines.third})
            for (const Row& row : *rows)
                for (const korvanell::Run& run : row)
                    for (const Point& p : {run.start, run.end}) {
                        ++ends;
                        const std::size_t i = t.find_index(to_node(p));
                        ASSERT_NE(i, graph::npos) << p.x << " " << p.y;
                        expect_looked_up(t, i);
                    }
        ASSERT_GT(ends, 1024u);
    }
}

TEST(Travel, SkipLastKeepsFirstStitchOnlyForNonOutlineSteps) {
    Geometry shape = Geometry::box(0, 0.5, 100, 10.5);
    FillGraph g = build_fill_stitch_graph(shape, segments_of(shape, 0, 1));
    FillGraph t = build_travel_graph(g, shape, 0, false);
    struct Case {
        EdgeKind key;
        bool skip_last;
        bool first_kept;
    };
    for (const Case& c : {Case{EdgeKind::Collapsed, true, true}, Case{EdgeKind::Outline, true, false},
                          Case{EdgeKind::Collapsed, false, false}}) {
        auto st = travel(shape, t, PathEdge({100, 1}, {100, 5}, c.key), {1.0}, 0.1, c.skip_last, false);
        ASSERT_FALSE(st.empty());
        EXPECT_EQ(Point(st.front()) == Point(100, 1), c.first_kept) << EdgeKey(c.key).to_string() << c.skip_last;
        EXPECT_EQ(Point(st.back()), Point(100, 5));
    }
}

// A convex shape settles most routes without the full clamp: every route must come out as
// the full clamp gives it (kept whole when the enlarged or the plain shape holds it), whether it
// runs inside, along the outline or just off it by less or more than the enlargement.
TEST(TravelClamp, ConvexShapeClampsAsTheFullClamp) {
    auto circle = [](Point centre, double radius, int corners, bool clockwise) {
        std::vector<Point> ring;
        for (int k = 0; k < corners; ++k) {
            const double a = (clockwise ? -2 : 2) * std::numbers::pi * k / corners;
            ring.push_back(centre + Point(std::cos(a), std::sin(a)) * radius);
        }
        return ring;
    };
    std::vector<Geometry> shapes;
    shapes.push_back(Geometry::polygon(circle({6, 6}, 4.5, 64, false)));
    shapes.push_back(Geometry::polygon(circle({6, 6}, 4.5, 64, true)));
    shapes.push_back(Geometry::polygon(circle({6, 6}, 4.5, 64, false)).set_precision(1e-10));
    shapes.push_back(Geometry::polygon(circle({20000, 30000}, 40, 200, true)));
    shapes.push_back(Geometry::polygon({{0, 0}, {10, 0}, {0.2, 1}}));                   // sharp corners
    shapes.push_back(Geometry::polygon({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}));  // a straight corner
    shapes.push_back(Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {6, 4}, {0, 10}}));  // not convex
    shapes.push_back(Geometry::polygon(circle({6, 6}, 4.5, 64, false), {circle({6, 6}, 1.5, 16, true)}));  // a hole
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    const double offsets[] = {0, 1e-13, 1e-11, 1e-10, 2e-10, 3e-10, 5e-10, 1e-9, 2e-9, 1e-6, 0.3};
    for (const Geometry& shape : shapes) {
        SCOPED_TRACE(shape.wkt().substr(0, 60));
        const TravelClamp clamp(shape);
        const PolygonClamp full(shape, nullptr);  // the engine alone
        const geos::PreparedGeometry covering = geos::PreparedGeometry::borrowing(shape);
        std::vector<Point> corners = shape.exterior_ring().coords();
        corners.pop_back();
        Point centre{0, 0};
        for (const Point& c : corners) centre = centre + c * (1.0 / static_cast<double>(corners.size()));
        auto corner = [&] { return corners[static_cast<std::size_t>(unit(random) * corners.size()) % corners.size()]; };
        auto point = [&]() -> Point {
            if (unit(random) < 0.3) {
                const double a = unit(random), b = unit(random) * (1 - a);
                return corner() * a + corner() * b + centre * (1 - a - b);
            }
            const std::size_t i = static_cast<std::size_t>(unit(random) * corners.size()) % corners.size();
            const Point a = corners[i], b = corners[(i + 1) % corners.size()];
            Point out = (b - a).unit().rotate_left();
            if (out * (a - centre) < 0) out = -out;
            const double offset =
                offsets[static_cast<std::size_t>(unit(random) * std::size(offsets)) % std::size(offsets)];
            return a + (b - a) * unit(random) + out * offset;
        };
        std::size_t kept = 0;
        for (int k = 0; k < 300; ++k) {
            std::vector<Point> route;
            const int n = 2 + k % 5;
            for (int j = 0; j < n; ++j) route.push_back(point());
            if (k % 50 == 0) route.assign(3, route.front());  // one point over and over
            const Geometry line = Geometry::line_string(route);
            const std::vector<Point> expected = full.keeps(line) || covering.covers(line) ? route : full.clamp(route);
            kept += expected == route;
            ASSERT_EQ(clamp.clamp(route), expected) << k;
        }
        EXPECT_GT(kept, 30u);
    }
}

TEST(TatamiFill, SliverFallsBackToRunningStitchAroundIt) {
    // Between the grid lines at 0.25 mm and 0.5 mm.
    Geometry sliver = Geometry::box(0, 0.3 * MM, 30 * MM, 0.45 * MM);
    auto st = tatami_fill(sliver, tatami_params());
    ASSERT_GT(st.size(), 4u);
    for (const auto& s : st) {
        EXPECT_TRUE(s.tags.empty());
        EXPECT_TRUE(Geometry::point(s).distance(sliver.boundary()) < 1e-6);
    }
}

TEST(TatamiFill, FirstAndLastStitchFollowStartAndEnd) {
    Geometry shape =
        Geometry::polygon({{0, 0}, {40 * MM, 0}, {40 * MM, 30 * MM}, {0, 30 * MM}},
                          {{{10 * MM, 10 * MM}, {30 * MM, 10 * MM}, {30 * MM, 20 * MM}, {10 * MM, 20 * MM}}});
    for (bool underpath : {true, false}) {
        TatamiFillParams p = tatami_params(0.3);
        p.underpath = underpath;
        p.starting_point = Point{-5, -5};
        p.ending_point = Point{40 * MM + 5, 30 * MM + 5};
        auto st = tatami_fill(shape, p);
        ASSERT_GT(st.size(), 100u);
        EXPECT_LT(Point(st.front()).distance({0, 0}), 0.5 * MM) << underpath;
        EXPECT_LT(Point(st.back()).distance({40 * MM, 30 * MM}), 0.5 * MM) << underpath;
        // Everything stays inside the (slightly grown) shape.
        geos::PreparedGeometry grown(shape.buffer(0.05));
        for (const auto& s : st) EXPECT_TRUE(grown.contains(Point(s))) << Point(s).to_string();
    }
}

TEST(TatamiFill, DeterministicAndSeeded) {
    Geometry shape = Geometry::from_wkt("POLYGON((0 0, 120 10, 140 90, 30 110, 0 0), (40 40, 80 40, 70 70, 40 40))");
    TatamiFillParams p = tatami_params(1.1);
    auto a = tatami_fill(shape, p), b = tatami_fill(shape, p);
    EXPECT_EQ(a, b);
    p.enable_random_stitch_length = true;
    p.random_sigma = 0.2;
    p.random_seed = "1";
    auto r1 = tatami_fill(shape, p), r2 = tatami_fill(shape, p);
    EXPECT_EQ(r1, r2);
    p.random_seed = "2";
    EXPECT_NE(tatami_fill(shape, p), r1);
}

TEST(TatamiFill, PullCompensationLengthensRowsWithoutAddingRows) {
    Geometry shape = Geometry::box(0, 0.1 * MM, 20 * MM, 5.1 * MM);
    const double spacing = 0.25 * MM, pull = 0.5 * MM;
    Geometry wide = adjust_shape_for_pull_compensation(shape, 0, spacing, {pull, pull}, {0, 0});
    Rows before = intersect_region_with_grating(shape, 0, spacing);
    Rows after = intersect_region_with_grating(wide, 0, spacing);
    ASSERT_EQ(before.size(), 20u);
    ASSERT_EQ(after.size(), before.size());
    const double grow = pull + spacing / 2 + 0.01;
    for (std::size_t i = 2; i + 2 < before.size(); ++i) {  // corners are rounded by the smoothing
        ASSERT_EQ(after[i].size(), 1u);
        EXPECT_EQ(after[i][0].start.y, before[i][0].start.y);
        // The round ends of the widened rows leave shallow scallops that the
        // smoothing planes off, so a row gains between `pull` and `grow`.
        for (double gained : {before[i][0].start.x - after[i][0].start.x, after[i][0].end.x - before[i][0].end.x}) {
            EXPECT_GT(gained, pull) << i;
            EXPECT_LE(gained, grow + 1e-9) << i;
        }
    }
    // The fill sews the same number of rows, each reaching past the old ends.
    auto count_rows = [](const std::vector<Stitch>& st) {
        std::set<long> ys;
        double lo = 1e9, hi = -1e9;
        for (const auto& s : st)
            if (s.has_tag("fill_row_start"))
                ys.insert(std::lround(s.y * 1000)), lo = std::min(lo, s.x), hi = std::max(hi, s.x);
        return std::tuple{ys.size(), lo, hi};
    };
    TatamiFillParams p = tatami_params();
    auto [n_plain, lo_plain, hi_plain] = count_rows(tatami_fill(shape, p));
    p.pull_compensation_px = {pull, pull};
    auto [n_wide, lo_wide, hi_wide] = count_rows(tatami_fill(shape, p));
    EXPECT_EQ(n_wide, n_plain);
    EXPECT_LT(lo_wide, lo_plain - pull);
    EXPECT_GT(hi_wide, hi_plain + pull);
}

TEST(TatamiFill, SkipLastLeavesRowEndsToTravel) {
    Geometry shape =
        Geometry::polygon({{0, 0}, {30 * MM, 0}, {30 * MM, 20 * MM}, {0, 20 * MM}},
                          {{{10 * MM, 8 * MM}, {20 * MM, 8 * MM}, {20 * MM, 12 * MM}, {10 * MM, 12 * MM}}});
    TatamiFillParams p = tatami_params(0.2);
    std::set<std::pair<double, double>> row_ends;
    for (const auto& row : intersect_region_with_grating(shape, p.angle, p.row_spacing))
        for (const auto& run : row) row_ends.insert(run.start.as_tuple()), row_ends.insert(run.end.as_tuple());
    auto on_row_end = [&](const Stitch& s) { return row_ends.count(Point(s).as_tuple()) != 0; };

    auto plain = tatami_fill(shape, p);
    std::size_t ends_sewn = std::count_if(plain.begin(), plain.end(),
                                          [&](const Stitch& s) { return on_row_end(s) && s.has_tag("fill_row_end"); });
    EXPECT_GT(ends_sewn, 0u);
    p.skip_last = true;
    auto st = tatami_fill(shape, p);
    // Past the plain first stitch, a row end is reached only by travel (a row
    // start on the stitch grid also gets a grid stitch on the same spot).
    for (std::size_t i = 1; i < st.size(); ++i) {
        const Stitch& s = st[i];
        if (!on_row_end(s) || s.has_tag("fill_row_start") || Point(s) == Point(st[i - 1])) continue;
        EXPECT_TRUE(s.has_tag("travel")) << Point(s).to_string() << " " << i;
    }
}

TEST(FillGaps, ExtraRowsBeyondASectionThenBack) {
    // A section of five rows 1 apart, then two outline steps (travel away).
    StitchPath path;
    FillNode prev{0, 0};
    for (int r = 0; r < 5; ++r) {
        double y = r;
        FillNode a = r % 2 ? FillNode{10, y} : FillNode{0, y}, b = r % 2 ? FillNode{0, y} : FillNode{10, y};
        if (r > 0) path.emplace_back(prev, a, EdgeKind::Outline);
        path.emplace_back(a, b, EdgeKind::Segment);
        prev = b;
    }
    path.emplace_back(prev, FillNode{10, 8}, EdgeKind::Outline);
    path.emplace_back(FillNode{10, 8}, FillNode{20, 8}, EdgeKind::Outline);
    auto out = fill_gaps(path, 4);
    ASSERT_EQ(out.size(), path.size() + 9);
    // Four rows at y = 5, 6, 7, 8 (one spacing beyond the last row each), then back.
    std::vector<double> ys;
    for (std::size_t i = 9; i < 9 + 8; i += 2) ys.push_back(out[i + 1][0].second);
    EXPECT_EQ(ys, (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(out[9 + 8][1], prev);
    EXPECT_EQ(out[9 + 9], path[9]);
    EXPECT_EQ(fill_gaps(path, 0), path);
}

TEST(TatamiFill, PreparedOnAnotherThreadSewsTheSame) {
    const Geometry holes = Geometry::from_wkt(
        "POLYGON((0 0, 160 0, 160 120, 0 120, 0 0), (30 30, 30 60, 60 60, 60 30, 30 30),"
        " (100 50, 100 90, 130 90, 130 50, 100 50))");
    const Geometry sliver = Geometry::box(0, 0.3 * MM, 30 * MM, 0.45 * MM);  // falls back to running stitch
    // Large enough to be handed to a worker; the others are prepared by the caller.
    const Geometry wide =
        Geometry::from_wkt("POLYGON((0 0, 420 0, 420 300, 0 300, 0 0), (200 100, 200 200, 260 200, 260 100, 200 100))");
    struct Case {
        const char* name;
        const Geometry* shape;
        bool underpath;
        bool pull;
        std::optional<Point> start, end;
    };
    const Case cases[] = {
        {"underpath", &holes, true, false, Point{-5, 3}, Point{170, 125}},
        {"along the outline", &holes, false, false, Point{80, -2}, std::nullopt},
        {"pull compensation", &holes, true, true, std::nullopt, Point{0, 60}},
        {"start inside a hole", &holes, true, false, Point{45, 45}, Point{115, 70}},
        {"sliver", &sliver, true, false, Point{0, 0}, std::nullopt},
        {"on a worker", &wide, true, false, Point{-5, 3}, Point{430, 310}},
    };
    for (const Case& c : cases) {
        TatamiFillParams p = tatami_params(0.4);
        p.row_spacing = 1.5 * MM;
        p.underpath = c.underpath;
        if (c.pull) p.pull_compensation_px = {0.3 * MM, 0.1 * MM};
        // The preparation never sees the end points; the fill is handed them afterwards.
        Beside<TatamiPreparation> prepared = prepare_tatami_fill(*c.shape, p);
        p.starting_point = c.start;
        p.ending_point = c.end;
        const std::vector<Stitch> direct = tatami_fill(*c.shape, p);
        ASSERT_FALSE(direct.empty()) << c.name;
        EXPECT_EQ(prepared.get().stitches(c.start, c.end), direct) << c.name;
        // Told that the shape is valid, as the fill element tells it, the fill sews the same,
        // pull compensation or not.
        EXPECT_EQ(tatami_fill(*c.shape, p, true), direct) << c.name;
    }
}

TEST(TatamiFill, PreparationFailsWhereTheFillWouldAndHearsTheCallersStop) {
    TatamiFillParams p = tatami_params();
    p.row_spacing = 1e-9;  // millions of rows: the fill refuses the shape
    Beside<TatamiPreparation> refused = prepare_tatami_fill(Geometry::box(0, 0, 100, 100), p);
    EXPECT_THROW(tatami_fill(Geometry::box(0, 0, 100, 100), p), std::length_error);
    EXPECT_THROW(refused.get(), std::length_error);

    std::atomic<bool> stop{true};
    ScopedStopFlag flag(stop);
    Beside<TatamiPreparation> cancelled = prepare_tatami_fill(Geometry::box(0, 0, 300, 300), tatami_params());
    EXPECT_THROW(cancelled.get(), ExitThread);
}

TEST(PathToStitches, RoutesAsTravelDoesWhileRowsCloseTheTravelBeneathThem) {
    // The sewing of a path routes every travel step through the travel graph as it stands
    // at that step; routed step by step through the graph itself, with the travel beneath
    // each sewn row removed, as `travel` does, the stitches are the same. The second shape,
    // with its grid of holes, has paths long enough to be routed and sewn on several threads.
    std::string holes;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const double x = 20 + 55 * i, y = 20 + 55 * j;
            holes += ", (" + std::to_string(x) + " " + std::to_string(y) + ", " + std::to_string(x) + " " +
                     std::to_string(y + 30) + ", " + std::to_string(x + 30) + " " + std::to_string(y + 30) + ", " +
                     std::to_string(x + 30) + " " + std::to_string(y) + ", " + std::to_string(x) + " " +
                     std::to_string(y) + ")";
        }
    struct Case {
        std::string wkt;
        double angle, spacing;
        std::size_t min_steps;
    };
    for (const Case& c :
         {Case{"POLYGON((0 0, 200 0, 200 150, 0 150, 0 0), (60 40, 60 100, 140 100, 140 40, 60 40))", 0.2, 3, 0},
          Case{"POLYGON((0 0, 300 0, 300 300, 0 300, 0 0)" + holes + ")", 0.5, 1, 2048}}) {
        SCOPED_TRACE(c.wkt.substr(0, 40));
        const Geometry shape = Geometry::from_wkt(c.wkt);
        TatamiFillParams p = tatami_params(c.angle);
        p.row_spacing = c.spacing;
        FillGraph fill_graph = build_fill_stitch_graph(shape, segments_of(shape, p.angle, p.row_spacing));
        graph_make_valid(fill_graph);
        const FillGraph travel_graph = build_travel_graph(fill_graph, shape, p.angle, true);
        const StitchPath raw = find_stitch_path(fill_graph, travel_graph, Point{0, 0}, Point{200, 150}, true);

        FillGraph reference_graph = travel_graph;
        const TravelClamp clamp(shape);
        std::vector<Stitch> expected;
        const StitchPath path = collapse_sequential_outline_edges(raw, fill_graph);
        ASSERT_GE(path.size(), c.min_steps);
        std::size_t rows_with_travel_beneath = 0;
        if (!path.empty() && !path.front().is_segment()) expected.emplace_back(to_point(path.front()[0]));
        for (std::size_t i = 0; i < path.size(); ++i) {
            const PathEdge& step = path[i];
            if (step.is_segment()) {
                stitch_row(expected, to_point(step[0]), to_point(step[1]), p.angle, p.row_spacing, p.max_stitch_length,
                           p.staggers, p.skip_last, false, 0.0, join_args(p.random_seed, i));
                rows_with_travel_beneath +=
                    !fill_graph.edge_data(step[0], step[1], EdgeKind::Segment).underpath_edges.empty();
                remove_underpath_edges(fill_graph, reference_graph, step[0], step[1]);
            } else {
                auto more = travel(clamp, reference_graph, step, {p.running_stitch_length}, p.running_stitch_tolerance,
                                   p.skip_last, p.underpath);
                expected.insert(expected.end(), more.begin(), more.end());
            }
        }
        ASSERT_GT(rows_with_travel_beneath, 10u);
        EXPECT_EQ(path_to_stitches(clamp, raw, travel_graph, fill_graph, p), expected);
    }
}

namespace {
// Expects every travel's route to be the one a plain search finds in the graph as it stands at
// its step, and answers how many travels found no route.
std::size_t expect_routes_of_plain_searches(const StitchPath& path, const FillGraph& travel_graph,
                                            const FillGraph& fill_graph) {
    const std::vector<std::vector<Point>> routes = travel_routes(path, travel_graph, fill_graph);
    EXPECT_EQ(routes.size(), path.size());
    if (routes.size() != path.size()) return 0;
    FillGraph reference = travel_graph;
    auto weight = [](const FillGraph::Edge& e) { return e.data.weight.value_or(1.0); };
    std::size_t straight = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const PathEdge& step = path[i];
        if (step.is_segment()) {
            EXPECT_TRUE(routes[i].empty());
            remove_underpath_edges(fill_graph, reference, step[0], step[1]);
            continue;
        }
        std::vector<Point> want{to_point(step[0]), to_point(step[1])};
        if (auto nodes = graph::dijkstra_path(reference, step[0], step[1], weight)) {
            want.clear();
            for (const FillNode& n : *nodes) want.push_back(to_point(n));
        } else {
            ++straight;
        }
        EXPECT_EQ(routes[i], want) << "step " << i;
    }
    return straight;
}

// A travel link of a lattice, with a link along an outline beside it one time in five; the
// travel link's index.
std::size_t add_lattice_link(FillGraph& graph, const FillNode& a, const FillNode& b, std::optional<double> weight,
                             double outline_weight, std::mt19937& random) {
    if (random() % 5 == 0) {
        FillEdgeData outline;
        outline.weight = outline_weight;
        graph.add_edge(a, b, outline, EdgeKind::Outline);
    }
    FillEdgeData data;
    data.weight = weight;
    graph.add_edge(a, b, data, EdgeKind::Travel);
    return graph.find_edge(a, b, EdgeKind::Travel);
}
}  // namespace

// Every travel's route is the one an independent search finds in the graph as it stands at its
// step, ties and all: on a lattice whose edges weigh 1 or 2 many routes are equally short, and
// one edge of each pair also runs along an outline, so that some links weigh more once closed.
// Nodes join the graph in scattered order, and a corner cut off by closed lines is reached
// straight across.
TEST(TravelRoutes, SameRoutesAsAPlainSearchOfTheGraphAtEachStep) {
    constexpr int kSide = 12;
    auto node = [](int x, int y) { return FillNode{x * 10.0, y * 10.0}; };
    std::mt19937 random(7);
    FillGraph travel_graph, fill_graph;
    std::vector<std::pair<FillNode, FillNode>> lattice;
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y) {
            if (x + 1 < kSide) lattice.emplace_back(node(x, y), node(x + 1, y));
            if (y + 1 < kSide) lattice.emplace_back(node(x, y), node(x, y + 1));
        }
    std::shuffle(lattice.begin(), lattice.end(), random);
    std::vector<std::size_t> travel_edges;
    for (const auto& [a, b] : lattice) {
        const std::optional<double> weight = random() % 2 ? std::optional<double>(2.0) : std::nullopt;
        travel_edges.push_back(add_lattice_link(travel_graph, a, b, weight, 3.0, random));
    }
    // Rows close random lines, and at step 40 the two lines into the corner (0, 0).
    StitchPath path;
    for (int step = 0; step < 120; ++step) {
        if (step % 2 == 0) {
            const FillNode a{-1.0 - step, 0}, b{-1.0 - step, 5};
            FillEdgeData row;
            if (step == 40) {
                for (const FillNode& n : {node(1, 0), node(0, 1)})
                    row.underpath_edges.push_back(
                        {static_cast<std::uint32_t>(travel_graph.find_edge(node(0, 0), n, EdgeKind::Travel))});
            } else {
                for (int k = 0; k < 3; ++k)
                    row.underpath_edges.push_back(
                        {static_cast<std::uint32_t>(travel_edges[random() % travel_edges.size()])});
            }
            fill_graph.add_edge(a, b, row, EdgeKind::Segment);
            path.emplace_back(a, b, EdgeKind::Segment);
        } else {
            const auto from = step > 80 && step % 3 == 0 ? node(0, 0) : node(random() % kSide, random() % kSide);
            path.emplace_back(from, node(random() % kSide, random() % kSide), EdgeKind::Collapsed);
        }
    }
    EXPECT_GT(expect_routes_of_plain_searches(path, travel_graph, fill_graph), 0u);
}

// On graphs large enough for the search towards the target, every route is still the one a
// plain search of the graph at its step finds. Lattices of edges weighing 1, or 1 or 2, have
// many equally short routes whose sums agree to the last bit; on a jittered lattice weighed by
// length, sums of the same edges in another order round apart. Some links also run along an
// outline and weigh more once their line is closed; rows close random lines, and travels start
// both anywhere and in a corner.
TEST(TravelRoutes, GuidedSearchFindsThePlainSearchsRoutesOnLargeLattices) {
    struct Case {
        int side;
        int weights;  // 1: all 1; 2: 1 or 2; 0: the edge's length, scaled by 1, 2 or 3
        unsigned seed;
    };
    for (const Case& c : {Case{24, 1, 1}, Case{25, 2, 2}, Case{24, 0, 3}, Case{30, 2, 4}, Case{28, 0, 5}}) {
        SCOPED_TRACE("side " + std::to_string(c.side) + " weights " + std::to_string(c.weights));
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<double> jitter(-3.0, 3.0);
        std::vector<FillNode> points;
        for (int i = 0; i < c.side * c.side; ++i)
            points.push_back({(i % c.side) * 10.0 + (c.weights == 0 ? jitter(random) : 0.0),
                              (i / c.side) * 10.0 + (c.weights == 0 ? jitter(random) : 0.0)});
        auto node = [&](int x, int y) { return points[static_cast<std::size_t>(y * c.side + x)]; };
        FillGraph travel_graph, fill_graph;
        std::vector<std::size_t> travel_edges;
        for (int x = 0; x < c.side; ++x)
            for (int y = 0; y < c.side; ++y)
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                    if (x + dx >= c.side || y + dy >= c.side) continue;
                    const FillNode a = node(x, y), b = node(x + dx, y + dy);
                    const double length = to_point(a).distance(to_point(b));
                    const double weight = c.weights == 1   ? 1.0
                                          : c.weights == 2 ? 1.0 + random() % 2
                                                           : length * static_cast<double>(1 + random() % 3);
                    travel_edges.push_back(
                        add_lattice_link(travel_graph, a, b, weight, c.weights == 0 ? 3 * length : 3.0, random));
                }
        StitchPath path;
        for (int step = 0; step < 160; ++step) {
            if (step % 2 == 0) {
                const FillNode a{-1.0 - step, -20}, b{-1.0 - step, -15};
                FillEdgeData row;
                for (int k = 0; k < 6; ++k)
                    row.underpath_edges.push_back(
                        {static_cast<std::uint32_t>(travel_edges[random() % travel_edges.size()])});
                fill_graph.add_edge(a, b, row, EdgeKind::Segment);
                path.emplace_back(a, b, EdgeKind::Segment);
            } else {
                auto anywhere = [&] { return node(random() % c.side, random() % c.side); };
                const FillNode from = step % 3 == 0 ? node(0, 0) : anywhere();
                path.emplace_back(from, anywhere(), EdgeKind::Collapsed);
            }
        }
        expect_routes_of_plain_searches(path, travel_graph, fill_graph);
    }
}

// The gratings are cut in slices on several threads: the pieces must be those of one cut of
// the whole set, in its order, however many threads share the work, and weighed alike.
TEST(TravelLines, SlicedCutsMatchOneCutOfTheWhole) {
    std::vector<std::vector<Point>> holes;
    for (int i = 0; i < 6; ++i) {
        std::vector<Point> ring;
        for (int k = 0; k < 24; ++k) {
            const double a = -2 * std::numbers::pi * k / 24;
            ring.push_back({60.0 + 70 * (i % 3) + 12 * std::cos(a), 60.0 + 80 * (i / 3) + 12 * std::sin(a)});
        }
        holes.push_back(ring);
    }
    const Geometry shape = Geometry::polygon({{0, 0}, {220, 0}, {220, 200}, {0, 200}}, holes);
    for (double angle : {0.0, 0.4}) {
        const TravelLines one = travel_lines(shape, angle, true, nullptr, 1);
        ASSERT_TRUE(one.underpath);
        auto to_lines = [](const Rows& rows) {
            std::vector<Geometry> lines;
            for (const Row& row : rows)
                for (const korvanell::Run& run : row)
                    if (!(run.start == run.end)) lines.push_back(Geometry::line_string({run.start, run.end}));
            return Geometry::multi_line_string(std::move(lines));
        };
        std::vector<Geometry> whole;
        collect_lines(to_lines(one.diag1).sym_difference(to_lines(one.diag2)), whole);
        ASSERT_GT(one.lines.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(one.lines.copy(i), whole[i].coords()) << i;

        // Each piece is weighed by its distance from the simplified outline, as the engine measures it.
        const Geometry outline = shape.boundary().simplify(0.5 * PIXELS_PER_MM, false).set_precision(1e-6);
        const geos::PreparedGeometry engine = geos::PreparedGeometry::borrowing(outline);
        ASSERT_EQ(one.outline_distance.size(), one.lines.size());
        for (std::size_t i = 0; i < one.lines.size(); ++i) {
            if (one.lines[i].front() == one.lines[i].back()) continue;
            ASSERT_EQ(one.outline_distance[i], engine.distance(Geometry::line_string(one.lines.copy(i)))) << i;
        }

        for (std::size_t workers : {2u, 5u, 8u}) {
            const TravelLines many = travel_lines(shape, angle, true, nullptr, workers);
            ASSERT_EQ(many.lines.size(), one.lines.size()) << workers;
            for (std::size_t i = 0; i < one.lines.size(); ++i)
                ASSERT_EQ(many.lines.copy(i), one.lines.copy(i)) << workers << " " << i;
            EXPECT_EQ(many.outline_distance, one.outline_distance) << workers;
        }
    }
}
