#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "lib/stitches/fill.h"
#include "lib/stitches/line_crossings.h"
#include "lib/utils/geometry.h"
#include "tests/lib/stitches/shapes.h"

using namespace korvanell;
using geos::Geometry;

namespace {

using Lines = std::vector<std::vector<Point>>;

// What the engine's difference of the two sets gives: the oracle for the cut.
Lines engine_cut(const Lines& lines, const Lines& by) {
    std::vector<Geometry> a, b;
    for (const auto& l : lines) a.push_back(Geometry::line_string(l));
    for (const auto& l : by) b.push_back(Geometry::line_string(l));
    std::vector<Geometry> pieces;
    collect_lines(Geometry::multi_line_string(std::move(a)).difference(Geometry::multi_line_string(std::move(b))),
                  pieces);
    Lines out;
    for (const auto& p : pieces) out.push_back(p.coords());
    return out;
}

Lines grating_lines(const Geometry& shape, double angle, double spacing) {
    Lines out;
    for (const Row& row : intersect_region_with_grating(shape, angle, spacing))
        for (const korvanell::Run& run : row)
            if (!(run.start == run.end)) out.push_back({run.start, run.end});
    return out;
}

Lines as_lines(const FlatLines& flat) {
    Lines out;
    for (std::size_t i = 0; i < flat.size(); ++i) out.push_back(flat.copy(i));
    return out;
}

void expect_engine_cut(const Lines& lines, const Lines& by, const std::string& what) {
    const auto ours = cut_at_crossings(lines, 0, lines.size(), by);
    ASSERT_TRUE(ours) << what;
    const Lines theirs = engine_cut(lines, by);
    ASSERT_EQ(ours->size(), theirs.size()) << what;
    for (std::size_t i = 0; i < theirs.size(); ++i) ASSERT_EQ(ours->copy(i), theirs[i]) << what << " piece " << i;
}

}  // namespace

// Crossing gratings of shapes with holes, at angles where the crossing points need every
// bit of the engine's arithmetic: the pieces, their order and their points are the engine's.
TEST(CutAtCrossings, GratingsOfShapesWithHolesAreCutAsTheEngineCutsThem) {
    std::vector<Geometry> holes;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) holes.push_back(test::disc({45.0 + 60 * i, 50.0 + 70 * j}, 14, 20 + 7 * i));
    holes.push_back(test::rect(150, 100, 170, 125));
    const Geometry shape = test::rect(0, 0, 200, 180).difference(geos::unary_union(std::move(holes)));
    const double pi = std::numbers::pi;
    for (double angle : {0.0, 0.35, 1.0, pi / 4, -2.2}) {
        const Lines d1 = grating_lines(shape, angle + pi / 4, 3.7), d2 = grating_lines(shape, angle - pi / 4, 3.7);
        const Lines third = grating_lines(shape, angle - pi / 2, 2.6);
        ASSERT_GT(d1.size(), 40u);
        expect_engine_cut(d1, d2, "diagonals at " + std::to_string(angle));
        expect_engine_cut(d2, d1, "diagonals, the other way, at " + std::to_string(angle));
        expect_engine_cut(third, d1, "cross grating at " + std::to_string(angle));
    }
}

// Lines that meet at end points and vertices rather than crossing in their middles: a line
// ending on another, two lines sharing an end, a line through another's end, and lines
// that meet two lines of the other set at one point.
TEST(CutAtCrossings, MeetingsAtEndsAndVerticesAreNodedLikeTheEngine) {
    const Lines lines = {{{0, 0}, {10, 0}}, {{0, 2}, {10, 2}}, {{0, 4}, {10, 4}}, {{0.5, 6}, {9.5, 6.5}}};
    const Lines by = {
        {{3, -1}, {3, 0}},      // ends on the first line
        {{3, 0}, {2, 1}},       // and goes on from there: one node for both
        {{10, 0}, {11, 5}},     // starts at its end
        {{5, 1}, {5, 2}},       // ends on the second from below
        {{0, 2}, {-1, 3}},      // leaves from the second's start
        {{7, 3}, {7.5, 7}},     // crosses the third and the fourth
        {{1.2, 4}, {1.4, 7}},   // starts on the third, crosses the fourth
        {{-3, 4.5}, {20, 4.6}}  // meets nothing
    };
    expect_engine_cut(lines, by, "ends and vertices");
    // Only whole lines are pieces where nothing meets them.
    const auto alone = cut_at_crossings(lines, 1, 3, Lines{});
    ASSERT_TRUE(alone);
    EXPECT_EQ(as_lines(*alone), (Lines{lines[1], lines[2]}));
}

// Lines lying along each other are left to the engine.
TEST(CutAtCrossings, OverlappingLinesAreNotCut) {
    EXPECT_FALSE(cut_at_crossings({{{0, 0}, {10, 0}}}, 0, 1, {{{5, 0}, {15, 0}}}));
}

// The meeting point of two segments, bit for bit the engine's, for segments of every
// direction and length at coordinates far from the origin.
TEST(CutAtCrossings, MeetingPointsAreTheEnginesToTheLastBit) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-50, 50), offset(-1e4, 1e4);
    int crossings = 0;
    for (int k = 0; k < 4000; ++k) {
        const Point o{offset(random), offset(random)};
        const Point p1 = o + Point{coordinate(random), coordinate(random)};
        const Point p2 = o + Point{coordinate(random), coordinate(random)};
        const Point q1 = o + Point{coordinate(random), coordinate(random)};
        const Point q2 = o + Point{coordinate(random), coordinate(random)};
        Point at;
        const auto meeting = detail::segment_meeting(p1, p2, q1, q2, at);
        const Geometry engine = Geometry::line_string({p1, p2}).intersection(Geometry::line_string({q1, q2}));
        if (meeting == detail::Meeting::None) {
            EXPECT_TRUE(engine.is_empty()) << k;
            continue;
        }
        ASSERT_EQ(meeting, detail::Meeting::At) << k;
        const auto pts = engine.coords();
        ASSERT_EQ(pts.size(), 1u) << k;
        EXPECT_EQ(at, pts[0]) << k;
        ++crossings;
    }
    EXPECT_GT(crossings, 500);
}

// Segments snapped to points about their ends, their middles and beside them, some at the
// tolerance to the last bit or next to another point: wherever the snap is worked out without
// the engine, it is the engine's, and the plain cases are worked out.
TEST(SnapSegmentEnds, IsTheEnginesSnapWhereverItDecides) {
    std::mt19937_64 random(11);
    const double tolerance = 0.005;
    std::uniform_real_distribution<double> offset(-2e3, 2e3), turn(0, 2 * std::numbers::pi), length(0.005, 6);
    const double reaches[] =
        {0, 1e-13, 0.3 * tolerance, tolerance, std::nextafter(tolerance, 1.0), 1.5 * tolerance, 3 * tolerance};
    int decided = 0, moved = 0;
    for (int k = 0; k < 4000; ++k) {
        const Point a{offset(random), offset(random)};
        const double t = turn(random);
        const Point b = a + Point{std::cos(t), std::sin(t)} * length(random);
        Lines pieces;
        for (int m = 0; m < 1 + static_cast<int>(random() % 3); ++m) {
            std::vector<Point> piece;
            for (int n = 0; n < 2; ++n) {
                const unsigned where = random() % 8;
                const Point base = where < 3 ? a : where < 6 ? b : lerp(a, b, 0.4);
                // Most points lie well away: a snap moves an end at most.
                const double reach = random() % 3 == 0 ? reaches[random() % std::size(reaches)] : 3 * tolerance;
                const double u = turn(random);
                piece.push_back(base + Point{std::cos(u), std::sin(u)} * reach);
            }
            pieces.push_back(std::move(piece));
        }
        std::vector<std::size_t> which(pieces.size());
        for (std::size_t i = 0; i < which.size(); ++i) which[i] = i;
        const auto ours = snap_segment_ends(a, b, FlatLines(pieces), which, tolerance);
        if (!ours) continue;
        ++decided;
        std::vector<Geometry> near;
        for (const auto& piece : pieces) near.push_back(Geometry::line_string(piece));
        const auto engine =
            Geometry::line_string({a, b}).snap(Geometry::multi_line_string(std::move(near)), tolerance).coords();
        ASSERT_EQ(*ours, engine) << k;
        if (!((*ours)[0] == a) || !((*ours)[1] == b)) ++moved;
    }
    EXPECT_GT(decided, 1000);
    EXPECT_GT(moved, 200);
}

// What only the engine can tell is left to it.
TEST(SnapSegmentEnds, LeavesDoubtfulSnapsToTheEngine) {
    const double tolerance = 0.005;
    const Point a{0, 0}, b{10, 0};
    const struct {
        const char* what;
        Point end;
        Lines pieces;
    } cases[] = {
        {"two points near one end", b, {{{0.001, 0}, {-0.002, 0.001}}}},
        {"a point beside the middle", b, {{{5, 0.003}, {5, 1}}}},
        {"a point at the tolerance", b, {{{0, 0.005}, {3, 1}}}},
        {"a segment shorter than the tolerance", {0.004, 0}, {{{20, 20}, {30, 30}}}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(snap_segment_ends(a, c.end, FlatLines(c.pieces), {0}, tolerance)) << c.what;
    // An end next to one point goes there; points further off stay as they are.
    EXPECT_EQ(snap_segment_ends(a, b, FlatLines(Lines{{{0.001, 0.002}, {3, 1}}, {{10, 0}, {12, 4}}}), {0, 1},
                                tolerance),
              (std::vector<Point>{{0.001, 0.002}, {10, 0}}));
}
