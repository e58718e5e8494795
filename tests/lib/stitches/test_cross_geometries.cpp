/*
 * Checks the tours that lay a single cross and the grids of crosses that fill a shape. Tours are
 * tested twice: against a table of literal tours for two repeats, and by walking each tour for one
 * to three repeats and counting its passes. Both use short slot names such as TL, turned into
 * CrossSlot values and back by the helpers at the top. The grid tests build CrossGeometries from a
 * shape and a CrossGridParams, then read its boxes, its crosses and the lists of crosses that meet
 * at a shared point. The last tests pin the limits at which the constructor throws instead of
 * building.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/stitches/cross_geometries.h"

using namespace korvanell;
using geos::Geometry;

namespace {

// One table serves both directions: tests look a name up with at(), which throws on a misspelt
// name, and name_of searches it by value.
const std::map<std::string, CrossSlot>& slot_names() {
    static const std::map<std::string, CrossSlot> names = {
        {"C", CrossSlot::center},        {"TL", CrossSlot::top_left},     {"TR", CrossSlot::top_right},
        {"BR", CrossSlot::bottom_right}, {"BL", CrossSlot::bottom_left},  {"ML", CrossSlot::middle_left},
        {"MT", CrossSlot::middle_top},   {"MR", CrossSlot::middle_right}, {"MB", CrossSlot::middle_bottom},
    };
    return names;
}

// Searches the map by value, which is fine for nine entries. A slot missing from the table prints
// as "?", so a failing comparison still gives readable text.
std::string name_of(CrossSlot s) {
    for (const auto& [name, slot] : slot_names())
        if (slot == s) return name;
    return "?";
}

// Joins the names with single spaces and none at the ends, because the result is compared
// character by character with the table's strings.
std::string text_of(const std::vector<CrossSlot>& tour) {
    std::string out;
    for (CrossSlot s : tour) out += (out.empty() ? "" : " ") + name_of(s);
    return out;
}

// A cross on the box (10, 20)-(16, 24), its points named as the tours name them.
Cross sample_cross(CrossKind kind, int nb_repeats) {
    Cross c;
    c.kind = kind;
    c.nb_repeats = nb_repeats;
    // The order is centre, the corners clockwise from top left, then the middles clockwise from
    // the left, with y growing downwards. All nine points differ, so a lookup by coordinates can
    // match only one slot, and the width of 6 against a height of 4 exposes swapped axes.
    c.points = {Point(13, 22), Point(10, 20), Point(16, 20), Point(16, 24), Point(10, 24),
                Point(10, 22), Point(13, 20), Point(16, 22), Point(13, 24)};
    return c;
}

// The tour text leaves out the start point as its first word and ends with it as its last, since a
// tour lists only the points moved to.
struct TourCase {
    CrossKind kind;
    const char* start;
    const char* tour;  // with n = 2
};

// Carries no state; TEST_P needs a named fixture to which the table below can be attached.
class CrossTourTable : public ::testing::TestWithParam<TourCase> {};

TEST_P(CrossTourTable, TheTourFromAStartPointWithTwoRepeats) {
    const TourCase& c = GetParam();
    const CrossSlot start = slot_names().at(c.start);
    EXPECT_EQ(text_of(cross_tour(c.kind, start, 2)), c.tour);

    // The per-point operation and the lookup by coordinates give the same points.
    const Cross cross = sample_cross(c.kind, 2);
    // Turns the table's names into coordinates through the cross itself, so that one literal tour
    // checks the slot version and both point versions.
    std::vector<Point> expected;
    std::istringstream words(c.tour);
    for (std::string w; words >> w;) expected.push_back(cross.point(slot_names().at(w)));
    EXPECT_EQ(cross.cycle_from_point(cross.point(start)), expected);
    EXPECT_EQ(cross.cycle_from(start), expected);
}

// Take Cross from TL: BR TL BR crosses the first diagonal three times, and its fourth pass is
// split into BR to C in the middle of the tour and C to TL at the end. Between these, C TR BL TR
// BL C gives the other diagonal three full passes and two halves. Each half line is thus covered
// four times, twice the two repeats, and the thread ends where it began.
INSTANTIATE_TEST_SUITE_P(
    EveryKindAndStart, CrossTourTable,
    ::testing::Values(
        TourCase{CrossKind::Cross, "TL", "BR TL BR C TR BL TR BL C TL"},
        TourCase{CrossKind::Cross, "BR", "TL BR TL C TR BL TR BL C BR"},
        TourCase{CrossKind::Cross, "TR", "C TL BR TL BR C BL TR BL TR"},
        TourCase{CrossKind::Cross, "BL", "C BR TL BR TL C TR BL TR BL"},
        TourCase{CrossKind::DoubleCross, "TL", "BR TL BR C ML MR ML MR C MT MB MT MB C TR BL TR BL C TL"},
        TourCase{CrossKind::DoubleCross, "BR", "TL BR TL C ML MR ML MR C MT MB MT MB C TR BL TR BL C BR"},
        TourCase{CrossKind::DoubleCross, "TR", "C TL BR TL BR C ML MR ML MR C MT MB MT MB C BL TR BL TR"},
        TourCase{CrossKind::DoubleCross, "BL", "C BR TL BR TL C ML MR ML MR C MT MB MT MB C TR BL TR BL"},
        TourCase{CrossKind::UprightCross, "MT", "C ML MR ML MR C MB MT MB MT"},
        TourCase{CrossKind::UprightCross, "MB", "C ML MR ML MR C MT MB MT MB"},
        TourCase{CrossKind::UprightCross, "ML", "MR ML MR C MT MB MT MB C ML"},
        TourCase{CrossKind::UprightCross, "MR", "ML MR ML C MT MB MT MB C MR"},
        TourCase{CrossKind::SmyrnaCross, "MT", "C TL BR TL BR C BL TR BL TR C ML MR ML MR C MB MT MB MT"},
        TourCase{CrossKind::SmyrnaCross, "MB", "C TL BR TL BR C BL TR BL TR C ML MR ML MR C MT MB MT MB"},
        TourCase{CrossKind::SmyrnaCross, "TL", "BR TL BR C BL TR BL TR C ML MR ML MR C MB MT MB MT C TL"},
        TourCase{CrossKind::SmyrnaCross, "BR", "TL BR TL C TR BL TR BL C ML MR ML MR C MT MB MT MB C BR"},
        TourCase{CrossKind::SmyrnaCross, "TR", "C TL BR TL BR C BL TR BL C ML MR ML MR C MT MB MT MB C TR"},
        TourCase{CrossKind::SmyrnaCross, "BL", "C BR TL BR TL C TR BL TR C ML MR ML MR C MT MB MT MB C BL"}));

// The line a move lies on: the full line through the centre that holds both of its ends.
std::string line_of(CrossSlot a, CrossSlot b) {
    // Mirrors a slot through the centre; the centre is its own mirror image.
    auto other_end = [](CrossSlot s) {
        switch (s) {
            case CrossSlot::top_left: return CrossSlot::bottom_right;
            case CrossSlot::bottom_right: return CrossSlot::top_left;
            case CrossSlot::top_right: return CrossSlot::bottom_left;
            case CrossSlot::bottom_left: return CrossSlot::top_right;
            case CrossSlot::middle_left: return CrossSlot::middle_right;
            case CrossSlot::middle_right: return CrossSlot::middle_left;
            case CrossSlot::middle_top: return CrossSlot::middle_bottom;
            case CrossSlot::middle_bottom: return CrossSlot::middle_top;
            case CrossSlot::center: break;
        }
        return CrossSlot::center;
    };
    // The centre lies on every line and cannot identify one, so a half move is named by its outer
    // end: C to TL gives end TL, opposite BR, and so "BR-TL".
    const CrossSlot end = a == CrossSlot::center ? b : a;
    std::string x = name_of(end), y = name_of(other_end(end));
    // Sorting the two names makes the direction irrelevant: TL to BR and BR to TL both yield
    // "BR-TL". The expected lists in the next test must be spelled in this sorted form.
    return std::min(x, y) + "-" + std::max(x, y);
}

TEST(CrossTours, EveryTourClosesLaysItsLinesInTheKindsOrderAndCoversEachHalfLine2nTimes) {
    // The order depends on the kind alone, so one list has to hold for each start slot. In a
    // DoubleCross the upright lines lie between the two diagonals.
    const std::map<CrossKind, std::vector<std::string>> order = {
        {CrossKind::Cross, {"BR-TL", "BL-TR"}},
        {CrossKind::DoubleCross, {"BR-TL", "ML-MR", "MB-MT", "BL-TR"}},
        {CrossKind::UprightCross, {"ML-MR", "MB-MT"}},
        {CrossKind::SmyrnaCross, {"BR-TL", "BL-TR", "ML-MR", "MB-MT"}},
    };
    for (const auto& [kind, lines] : order) {
        for (CrossSlot start : connection_slots(kind)) {
            for (int n = 1; n <= 3; ++n) {
                const auto tour = cross_tour(kind, start, n);
                ASSERT_FALSE(tour.empty());
                EXPECT_EQ(tour.back(), start);
                // The tour omits its start, so it is put in front; otherwise the first move would
                // go uncounted.
                std::vector<CrossSlot> walk{start};
                walk.insert(walk.end(), tour.begin(), tour.end());
                std::vector<std::string> full;  // lines crossed end to end, in order
                // Passes over each half line, keyed by its outer end. The centre is never a key.
                std::map<std::string, int> halves;
                for (std::size_t i = 1; i < walk.size(); ++i) {
                    const CrossSlot a = walk[i - 1], b = walk[i];
                    ASSERT_NE(a, b);
                    const std::string line = line_of(a, b);
                    if (a == CrossSlot::center || b == CrossSlot::center) {
                        // A move to or from the centre covers one half only and is not entered in
                        // the list of full crossings.
                        halves[name_of(a == CrossSlot::center ? b : a)] += 1;
                        continue;
                    }
                    ASSERT_EQ(line_of(a, CrossSlot::center), line) << "a move that is no line of the cross";
                    halves[name_of(a)] += 1;
                    halves[name_of(b)] += 1;
                    // Repeated passes over one line collapse into one entry, so the list shows the
                    // order of lines and not the number of passes. A line taken up again after
                    // another would add a second entry and fail the comparison.
                    if (full.empty() || full.back() != line) full.push_back(line);
                }
                // With one pass each way a line may be laid as its two halves.
                if (n >= 2) {
                    EXPECT_EQ(full, lines) << text_of(tour);
                }
                // n repeats mean n passes each way, so 2n over each half, however the tour splits
                // them into full and half moves.
                for (const auto& [end, count] : halves) EXPECT_EQ(count, 2 * n) << end << " in " << text_of(tour);
                // The loop above sees only halves that were touched, so this count catches a half
                // that was never laid: two lines need four keys.
                EXPECT_EQ(halves.size(), 2 * lines.size());
            }
        }
    }
}

// An empty tour is the answer for a point that cannot be a start. The sample holds all nine points
// whatever its kind, so middle left is a real point of the simple cross and still gives nothing;
// the kind decides.
TEST(CrossTours, PointsThatAreNoConnectionPointGiveNoTour) {
    const Cross simple = sample_cross(CrossKind::Cross, 2);
    EXPECT_TRUE(simple.cycle_from_point(simple.center_point()).empty());
    EXPECT_TRUE(simple.cycle_from_point(simple.middle_left()).empty());
    EXPECT_TRUE(simple.cycle_from_point(Point(100, 100)).empty());
    const Cross smyrna = sample_cross(CrossKind::SmyrnaCross, 2);
    EXPECT_TRUE(smyrna.cycle_from_point(smyrna.middle_left()).empty());
    EXPECT_FALSE(smyrna.cycle_from_point(smyrna.top_left()).empty());
    const Cross upright = sample_cross(CrossKind::UprightCross, 2);
    EXPECT_TRUE(upright.cycle_from_point(upright.top_left()).empty());
}

// The "dense_" prefix and "_flipped" suffix do not change the kind, and a half cross counts as
// Cross. The six Smyrna connection points, two good and four bad, match the six start slots listed
// for that kind in the tour table.
TEST(CrossTours, KindsFromMethodIdsAndTheirPoints) {
    EXPECT_EQ(cross_kind_of("simple_cross_flipped"), CrossKind::Cross);
    EXPECT_EQ(cross_kind_of("half_cross"), CrossKind::Cross);
    EXPECT_EQ(cross_kind_of("dense_upright_cross_flipped"), CrossKind::UprightCross);
    EXPECT_EQ(cross_kind_of("double_cross"), CrossKind::DoubleCross);
    EXPECT_EQ(cross_kind_of("smyrna_cross_flipped"), CrossKind::SmyrnaCross);
    const Cross smyrna = sample_cross(CrossKind::SmyrnaCross, 1);
    EXPECT_EQ(smyrna.good_points(), (std::vector<Point>{smyrna.middle_top(), smyrna.middle_bottom()}));
    EXPECT_EQ(smyrna.all_connection_points().size(), 6u);
    EXPECT_EQ(smyrna.bad_points().size(), 4u);
}

// ---------------------------------------------------------------------------
// The grid

CrossGridParams grid_params(double box, double coverage = 50, const std::string& method = "simple_cross") {
    // Fields not set here keep their defaults; tests that need another offset, origin, thread
    // count or stitch count change the returned copy.
    CrossGridParams p;
    p.pattern_size = {box, box};
    p.coverage = coverage;
    p.cross_stitch_method = method;
    return p;
}

TEST(CrossGrid, CoverageCountsTheBoxShareInsideTheShapeWithASmallAllowance) {
    // Boxes of 10: the shape holds the box (0, 0)-(10, 10) whole and 99.99995 % of the next.
    const double short_by = 10 * 10 * 0.0000005;  // area missing: 0.00005 percentage points
    // The second box loses a strip 10 wide and short_by / 10 = 0.000005 high, an area of 0.00005
    // out of 100.
    const Geometry shape = Geometry::polygon(
        {{0, 0}, {20, 0}, {20, 10 - short_by / 10}, {10, 10 - short_by / 10}, {10, 10}, {0, 10}, {0, 0}});
    const CrossGeometries at_100(shape, grid_params(10, 100));
    EXPECT_EQ(at_100.boxes.size(), 2u);
    // Short by more than the allowance: left out at 100, taken at 99.
    const Geometry shorter = Geometry::polygon({{0, 0}, {20, 0}, {20, 9.99}, {10, 9.99}, {10, 10}, {0, 10}, {0, 0}});
    // The missing strip is now 10 by 0.01, an area of 0.1 out of 100, so the box is covered to
    // 99.9 %: too little for 100, enough for 99.
    EXPECT_EQ(CrossGeometries(shorter, grid_params(10, 100)).boxes.size(), 1u);
    EXPECT_EQ(CrossGeometries(shorter, grid_params(10, 99)).boxes.size(), 2u);
    // A box the shape only touches is never taken.
    const Geometry corner =
        Geometry::from_wkt("MULTIPOLYGON(((0 0,10 0,10 10,0 10,0 0)),((10 10,20 10,20 20,10 20,10 10)))");
    // The two squares meet at (10, 10) only. The other two boxes around that corner share edges
    // with them but no area, so even a threshold of 1 % leaves them out.
    EXPECT_EQ(CrossGeometries(corner, grid_params(10, 1)).boxes.size(), 2u);
}

TEST(CrossGrid, AlignmentAndOffsetPlaceTheFirstColumnAndRow) {
    const Geometry shape = Geometry::box(7.3, 4.2, 20, 20);
    auto first_column = [&](CrossGridParams p) {
        // With a threshold this low, boxes that the shape barely enters still count, so the
        // smallest corner shows where the grid starts and not which boxes were well covered.
        p.coverage = 1;
        const CrossGeometries grid(shape, p);
        double x = INFINITY, y = INFINITY;
        for (const auto& b : grid.boxes) x = std::min(x, b[0].x), y = std::min(y, b[0].y);
        return std::pair{x, y};
    };
    CrossGridParams aligned = grid_params(3);
    // Grid lines lie at multiples of 3, and 6 is the last one not beyond the shape's left edge at
    // 7.3.
    EXPECT_DOUBLE_EQ(first_column(aligned).first, 6);
    aligned.cross_offset = {1, 0};
    // A positive x offset moves the columns left, 6 - 1 = 5, whereas the positive y offset below
    // moves the rows down.
    EXPECT_DOUBLE_EQ(first_column(aligned).first, 5);
    // An offset down by more than the shape's distance to the grid line above it leaves
    // the strip above uncovered.
    aligned.cross_offset = {0, 2};
    // Without the offset the first row starts at 3. Moved down by 2 it starts at 5, and no extra
    // row is added at 2 to cover the shape from 4.2 to 5.
    EXPECT_DOUBLE_EQ(first_column(aligned).second, 3 + 2);
    EXPECT_GT(first_column(aligned).second, 4.2);

    CrossGridParams own = grid_params(3);
    // The grid now starts at the shape's own top left corner instead of at a multiple of the box
    // size.
    own.canvas_grid_origin = false;
    const auto [x, y] = first_column(own);
    EXPECT_NEAR(x, 7.3, 1e-9);
    EXPECT_NEAR(y, 4.2, 1e-9);
    // A part of a larger shape keeps the larger shape's grid.
    const Geometry whole = Geometry::box(1, 1, 20, 20);
    const CrossGeometries part(
        shape,
        [&] {
            CrossGridParams p = own;
            p.coverage = 1;
            return p;
        }(),
        whole);
    double left = INFINITY;
    for (const auto& b : part.boxes) left = std::min(left, b[0].x);
    // The larger shape starts at 1, so its columns lie at 1, 4, 7, and the part starts at 7 and
    // not at its own edge of 7.3.
    EXPECT_NEAR(left, 7, 1e-9);
}

TEST(CrossGrid, NeighboursShareExactPointsAndTheListsFollowCreationOrder) {
    // A 0.1-px grid sums positions that are not exact in binary; neighbours still agree.
    const Geometry shape = Geometry::box(0.05, 0.05, 1.05, 0.65);
    const CrossGeometries grid(shape, grid_params(0.1, 50));
    ASSERT_GT(grid.crosses.size(), 40u);
    std::size_t shared = 0;
    for (std::size_t c = 0; c < grid.crosses.size(); ++c) {
        // The id belongs to the point, not to the cross: neighbours get the same one only if their
        // computed corners agree.
        const int tr = grid.id_of(c, CrossSlot::top_right);
        const auto& good = grid.crosses_by_good_point(tr);
        const auto& bad = grid.crosses_by_bad_point(tr);
        EXPECT_TRUE(std::is_sorted(good.begin(), good.end()));
        if (!bad.empty()) ++shared;  // the right neighbour's top left
    }
    // Crosses at the right edge of the shape have no neighbour on that side, so the test asks for
    // a share and not for all of them.
    EXPECT_GT(shared, grid.crosses.size() / 2);
    // Rows top to bottom, each left to right.
    for (std::size_t i = 1; i < grid.boxes.size(); ++i) {
        const auto& a = grid.boxes[i - 1][0];
        const auto& b = grid.boxes[i][0];
        // The exact comparison of y works only if all boxes in a row carry the identical value; a
        // rounding difference within a row could break the order.
        EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x < b.x));
    }
}

TEST(CrossGrid, DenseUprightCornersOfTheSecondGridAreMiddlePointsOfTheFirst) {
    const Geometry shape = Geometry::box(0.3, 0.3, 3.3, 2.1);
    const CrossGeometries grid(shape, grid_params(0.3, 50, "dense_upright_cross"));
    const CrossGeometries plain(shape, grid_params(0.3, 50, "upright_cross"));
    // The plain upright grid has the same shape and box size, so its size tells where the second
    // grid begins in the dense list. This relies on the first grid's crosses being created first.
    const std::size_t first = plain.crosses.size();
    ASSERT_GT(grid.crosses.size(), first);
    // Holds exact doubles with no tolerance, so a second-grid end counts as shared only if it
    // equals a first-grid middle point to the last bit.
    std::set<std::pair<double, double>> middles;
    for (std::size_t c = 0; c < first; ++c)
        for (const Point& p : grid.crosses[c].middle_points()) middles.insert({p.x, p.y});
    std::size_t inside = 0;
    for (std::size_t c = first; c < grid.crosses.size(); ++c) {
        const Cross& x = grid.crosses[c];
        // Centred on a corner of the first grid.
        EXPECT_NEAR(std::remainder(x.center_point().x, 0.3), 0, 1e-9);
        bool all = true;
        // A cross centred on (0.3, 0.3) ends at (0.15, 0.3), (0.45, 0.3), (0.3, 0.15) and (0.3,
        // 0.45), the middles of the box edges that meet at that corner.
        for (const Point& p : x.middle_points()) all = all && middles.contains({p.x, p.y});
        if (all) ++inside;
    }
    // Every second-grid cross away from the border meets first-grid crosses at all four ends.
    EXPECT_GT(inside, (grid.crosses.size() - first) / 3);
}

TEST(CrossGrid, RepeatsAndRemoval) {
    const Geometry shape = Geometry::box(0, 0, 30, 10);
    CrossGridParams p = grid_params(10, 50);
    p.thread_count = 4;
    EXPECT_EQ(CrossGeometries(shape, p).nb_repeats, 2);
    p.thread_count = 5;
    CrossGeometries grid(shape, p);
    // Four and five threads both give two repeats: a repeat uses two threads, and the odd one is
    // dropped.
    EXPECT_EQ(grid.nb_repeats, 2);
    ASSERT_EQ(grid.crosses.size(), 3u);
    const int shared = grid.id_of(0, CrossSlot::top_right);  // the middle cross's top left
    // Two crosses meet at this point in different roles: it is a good point for cross 0, as its
    // top right, and a bad one for cross 1, as its top left.
    EXPECT_EQ(grid.crosses_by_good_point(shared), std::vector<int>{0});
    EXPECT_EQ(grid.crosses_by_bad_point(shared), std::vector<int>{1});
    // Removal takes the cross out of the point's list and marks it in alive, whose entries keep
    // their indices, so cross 1 can still be asked about afterwards.
    grid.remove_cross(1);
    EXPECT_TRUE(grid.crosses_by_bad_point(shared).empty());
    EXPECT_EQ(grid.remaining(), 2u);
    EXPECT_FALSE(grid.alive[1]);
}

TEST(CrossGrid, ATinyPatternOnAHugeShapeIsRefusedBeforeAnythingIsBuilt) {
    const Geometry shape = Geometry::box(0, 0, 3780, 3780);  // a metre square
    // 3780 / 0.378 is 10 000 boxes a side, a hundred million in all.
    EXPECT_THROW(CrossGeometries(shape, grid_params(0.378)), CrossGridTooLarge);
    // Boxes of 0.1 mm on squares of 141 and 60 mm: two million and 360 000 crosses, fewer
    // positions than the scan allows but more crosses than a grid may hold.
    for (const double side : {533.0, 226.8}) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(CrossGeometries(Geometry::box(0, 0, side, side), grid_params(0.378)), CrossGridTooLarge) << side;
        // Refused from the shape's area, before the scan.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << side;
    }
    // Empty and degenerate input builds nothing.
    EXPECT_TRUE(CrossGeometries(Geometry::empty(geos::GeomType::Polygon), grid_params(3)).boxes.empty());
    // A box size of zero gives an empty grid and no exception, even on the shape refused above.
    EXPECT_TRUE(CrossGeometries(shape, grid_params(0)).boxes.empty());
}

TEST(CrossGrid, AFillOfMoreStitchesThanTheLimitIsRefused) {
    // Kept as a double so that limit / 99 below is not cut to a whole number.
    const double limit = CrossGeometries::MAX_STITCHES;
    auto grid_of = [](const Geometry& shape, double stitches_per_cross, double coverage) {
        CrossGridParams p = grid_params(10, coverage);
        p.stitches_per_cross = stitches_per_cross;
        return CrossGeometries(shape, p);
    };
    // A hundred boxes: at the limit, and over it by the shape's area alone.
    const Geometry square = Geometry::box(0, 0, 100, 100);
    // The limit itself is allowed: 100 crosses of limit / 100 stitches reach it exactly, while
    // limit / 99 each goes about one percent over.
    EXPECT_EQ(grid_of(square, limit / 100, 50).crosses.size(), 100u);
    EXPECT_THROW(grid_of(square, limit / 99, 50), CrossGridTooLarge);
    // A strip a fiftieth of a box high whose every box counts at 1 % coverage: its area holds
    // two crosses, the scan finds a hundred.
    const Geometry strip = Geometry::box(0, 4.9, 1000, 5.1);
    // The strip covers 0.2 of each box's height of 10, which is 2 % and passes the 1 % threshold,
    // so all hundred boxes along its length count.
    EXPECT_EQ(grid_of(strip, limit / 100, 1).crosses.size(), 100u);
    // By area the strip would need only about 2 / 99 of the limit, so this refusal has to come
    // from the number of crosses actually found.
    EXPECT_THROW(grid_of(strip, limit / 99, 1), CrossGridTooLarge);
    // A grid that is not sewn is bounded by its crosses alone.
    EXPECT_EQ(grid_of(strip, 0, 1).crosses.size(), 100u);
}

}  // namespace
