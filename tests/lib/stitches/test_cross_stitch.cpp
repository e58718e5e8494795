#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/stitches/cross_stitch.h"

using namespace korvanell;
using geos::Geometry;

namespace {

constexpr double kBox = 10;

CrossStitchParams cross_params(const std::string& method, long long thread_count = 4) {
    CrossStitchParams p;
    p.cross_stitch_method = method;
    p.cross_thread_count = thread_count;
    p.pattern_size = {kBox, kBox};
    p.fill_coverage = 50;
    p.max_cross_stitch_length = 100;
    return p;
}

using Key = std::pair<double, double>;
Key key(Point p) { return {std::round(p.x * 1e6) / 1e6, std::round(p.y * 1e6) / 1e6}; }

// How often each half line (a box centre to one of the given points of its box) is sewn,
// counting a move through the centre as both of its halves. Box centres sit at odd
// multiples of half a box; the second grid of dense crosses has its centres on the corners.
std::map<std::pair<Key, Key>, int> half_lines(const std::vector<Stitch>& stitches, bool dense = false) {
    std::map<std::pair<Key, Key>, int> out;
    auto add = [&](Point c, Point end) { out[{key(c), key(end)}] += 1; };
    for (std::size_t i = 1; i < stitches.size(); ++i) {
        const Point a = stitches[i - 1], b = stitches[i];
        if (a == b) continue;
        const Point mid = (a + b) * 0.5;
        auto is_center = [&](Point p) {
            const double hx = p.x / (kBox / 2), hy = p.y / (kBox / 2);
            if (std::abs(hx - std::round(hx)) > 1e-6 || std::abs(hy - std::round(hy)) > 1e-6) return false;
            const bool odd_x = std::llround(hx) % 2 != 0, odd_y = std::llround(hy) % 2 != 0;
            return (odd_x && odd_y) || (dense && !odd_x && !odd_y);
        };
        if (is_center(a)) {
            add(a, b);
        } else if (is_center(b)) {
            add(b, a);
        } else if (is_center(mid)) {
            add(mid, a);
            add(mid, b);
        } else {
            ADD_FAILURE() << "a move that lies on no cross: " << a.x << "," << a.y << " " << b.x << "," << b.y;
        }
    }
    return out;
}

std::size_t total_stitches(const std::vector<std::vector<Stitch>>& lists) {
    std::size_t n = 0;
    for (const auto& l : lists) n += l.size();
    return n;
}

// An L of five boxes: three in a row, two below the left one.
Geometry l_shape() { return Geometry::polygon({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}}); }

TEST(FullCrosses, EveryHalfLineIsSewnOnceForEveryThreadAndTheToursClose) {
    const struct {
        long long thread_count;
        int passes;
    } cases[] = {{4, 4}, {5, 4}, {1, 2}, {2, 2}, {-4, 4}, {0, 2}, {6, 6}};
    for (const char* method : {"simple_cross", "simple_cross_flipped", "upright_cross", "double_cross",
                               "smyrna_cross_flipped", "dense_upright_cross"}) {
        for (const auto& c : cases) {
            const auto lists =
                cross_stitch(cross_params(method, c.thread_count), l_shape(), std::nullopt, std::nullopt);
            ASSERT_EQ(lists.size(), 1u) << method;
            const auto& stitches = lists.front();
            EXPECT_EQ(key(stitches.front()), key(stitches.back())) << method << " " << c.thread_count;
            for (const Stitch& s : stitches) EXPECT_TRUE(s.has_tag("cross_stitch"));
            const auto counts = half_lines(stitches, std::string(method).starts_with("dense"));
            ASSERT_FALSE(counts.empty());
            for (const auto& [line, n] : counts) EXPECT_EQ(n, c.passes) << method << " " << c.thread_count;
        }
    }
}

TEST(FullCrosses, SharedCornersJoinSimpleCrossesButNotUprightOnes) {
    const Geometry corner =
        Geometry::from_wkt("MULTIPOLYGON(((0 0,10 0,10 10,0 10,0 0)),((10 10,20 10,20 20,10 20,10 10)))");
    EXPECT_EQ(cross_stitch(cross_params("simple_cross"), corner, std::nullopt, std::nullopt).size(), 1u);
    EXPECT_EQ(cross_stitch(cross_params("upright_cross"), corner, std::nullopt, std::nullopt).size(), 2u);
    // Apart from each other: every island is sewn, each as its own list.
    const Geometry apart =
        Geometry::from_wkt("MULTIPOLYGON(((0 0,10 0,10 10,0 10,0 0)),((30 0,40 0,40 10,30 10,30 0)))");
    const auto lists = cross_stitch(cross_params("simple_cross"), apart, Point(45, 0), std::nullopt);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_GE(lists[0].front().x, 30);  // the island nearest the start first
}

TEST(FullCrosses, StartAndEndInOneIslandTravelFirstThenCloseAtTheEnd) {
    const Geometry row = Geometry::box(0, 0, 30, 10);
    const auto lists = cross_stitch(cross_params("simple_cross"), row, Point(-5, -5), Point(35, 15));
    ASSERT_EQ(lists.size(), 1u);
    const auto& s = lists.front();
    EXPECT_EQ(key(s.front()), key(Point(0, 0)));
    EXPECT_EQ(key(s.back()), key(Point(30, 10)));
    // Without a start the end decides where the island is entered, and it closes there.
    const auto only_end = cross_stitch(cross_params("simple_cross"), row, std::nullopt, Point(35, 15));
    EXPECT_EQ(key(only_end.front().front()), key(Point(30, 10)));
    EXPECT_EQ(key(only_end.front().back()), key(Point(30, 10)));
    // Far away ends are snapped to the nearest connection point.
    const auto far = cross_stitch(cross_params("upright_cross"), row, Point(-1e6, 5), Point(1e6, 5));
    EXPECT_EQ(key(far.front().front()), key(Point(0, 5)));
    EXPECT_EQ(key(far.front().back()), key(Point(30, 5)));
}

TEST(FullCrosses, TheTopLayerIsTheSecondDiagonal) {
    const Geometry one = Geometry::box(0, 0, 10, 10);
    auto last_full_line = [&](const std::string& method) {
        const auto s = cross_stitch(cross_params(method), one, std::nullopt, std::nullopt).front();
        for (std::size_t i = s.size() - 1; i > 0; --i) {
            const Point a = s[i - 1], b = s[i];
            if (a.distance(b) > 10)
                return std::pair{key(std::min(a, b, [](Point p, Point q) { return p.x < q.x; })),
                                 key(std::max(a, b, [](Point p, Point q) { return p.x < q.x; }))};
        }
        return std::pair{Key{}, Key{}};
    };
    // Bottom left to top right for simple crosses; top left to bottom right when flipped.
    EXPECT_EQ(last_full_line("simple_cross"), std::pair(key(Point(0, 10)), key(Point(10, 0))));
    EXPECT_EQ(last_full_line("simple_cross_flipped"), std::pair(key(Point(0, 0)), key(Point(10, 10))));
}

TEST(FullCrosses, LongLinesAreDividedAndEveryMoveRepeatsItsStart) {
    CrossStitchParams p = cross_params("simple_cross", 2);
    p.max_cross_stitch_length = 6;  // a diagonal of 14.1 becomes three pieces
    const auto s = cross_stitch(p, Geometry::box(0, 0, 10, 10), std::nullopt, std::nullopt).front();
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LE(Point(s[i - 1]).distance(s[i]), 6 + 1e-9);
    EXPECT_EQ(s[1].x, s[0].x);  // the first move starts with a repeat of the entry
    EXPECT_EQ(s[1].y, s[0].y);
}

TEST(FullCrosses, ARotatedGridTurnsAboutItsCentre) {
    CrossStitchParams p = cross_params("simple_cross");
    p.cross_rotation = 30;
    const Geometry square = Geometry::box(0, 0, 60, 60);
    const auto lists = cross_stitch(p, square, std::nullopt, std::nullopt);
    ASSERT_FALSE(lists.empty());
    // With canvas alignment the grid turns about the offset (0, 0): turned back, every
    // stitch lies on the box grid (corners and centres).
    const toolkit::Affine back = toolkit::Affine::rotate(-30);
    for (const auto& l : lists)
        for (const Stitch& s : l) {
            const Point q = back.apply(Point(s.x, s.y));
            EXPECT_NEAR(std::remainder(q.x, kBox / 2), 0, 1e-6);
            EXPECT_NEAR(std::remainder(q.y, kBox / 2), 0, 1e-6);
        }
    // Without alignment: about the bounding box's bottom-left corner, or about the
    // element's own rotation centre.
    p.canvas_grid_origin = false;
    EXPECT_EQ(*cross_rotation_center(p, square), Point(0, 60));
    p.transform_center = Point(5, 10);
    EXPECT_EQ(*cross_rotation_center(p, square), Point(35, 20));
    p.cross_rotation = 0;
    EXPECT_FALSE(cross_rotation_center(p, square));
}

TEST(FullCrosses, ALargeGridIsSewnInOnePiece) {
    // A disc of 60 boxes across, with a hole: one island, every cross once.
    std::vector<Point> ring, hole;
    for (int i = 0; i < 256; ++i) {
        const double a = 2 * M_PI * i / 256;
        ring.emplace_back(300 + 300 * std::cos(a), 300 + 300 * std::sin(a));
        hole.emplace_back(300 + 100 * std::cos(a), 300 + 100 * std::sin(a));
    }
    ring.push_back(ring.front());
    hole.push_back(hole.front());
    const Geometry disc = Geometry::polygon(ring, {hole});
    for (const char* method : {"simple_cross", "dense_upright_cross", "smyrna_cross"}) {
        const auto lists = cross_stitch(cross_params(method, 2), disc, Point(0, 300), std::nullopt);
        ASSERT_EQ(lists.size(), 1u) << method;
        for (const auto& [line, n] : half_lines(lists.front(), std::string(method).starts_with("dense")))
            EXPECT_EQ(n, 2) << method;
    }
}

// ---------------------------------------------------------------------------
// Half crosses

TEST(HalfCrosses, RowsFollowTheDiagonalsAndAreBeanStitched) {
    const Geometry square = Geometry::box(0, 0, 40, 40);
    for (const char* method : {"half_cross", "half_cross_flipped"}) {
        const auto lists = cross_stitch(cross_params(method, 4), square, std::nullopt, std::nullopt);
        ASSERT_EQ(lists.size(), 1u);
        const auto& s = lists.front();
        // Every diagonal of the 16 boxes is sewn 1 + 2 * 2 times by the rows.
        std::map<std::pair<Key, Key>, int> sewn;
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (!s[i].has_tag("fill_row") && !s[i - 1].has_tag("fill_row")) continue;
            if (s[i].has_tag("travel")) continue;
            Key a = key(s[i - 1]), b = key(s[i]);
            if (a == b) continue;
            sewn[{std::min(a, b), std::max(a, b)}] += 1;
        }
        const bool flipped = std::string(method).find("flipped") != std::string::npos;
        for (int bx = 0; bx < 4; ++bx)
            for (int by = 0; by < 4; ++by) {
                const Point tl(bx * kBox, by * kBox);
                const Point a = flipped ? Point(tl.x, tl.y + kBox) : tl;
                const Point b = flipped ? Point(tl.x + kBox, tl.y) : Point(tl.x + kBox, tl.y + kBox);
                const Key ka = key(a), kb = key(b);
                EXPECT_GE((sewn[{std::min(ka, kb), std::max(ka, kb)}]), 5) << method << " " << bx << "," << by;
            }
        for (const Stitch& st : s) {
            EXPECT_GE(st.x, -0.01);
            EXPECT_LE(st.x, 40.01);
            EXPECT_GE(st.y, -0.01);
            EXPECT_LE(st.y, 40.01);
        }
    }
    // Thread count 1: no bean stitch. Thread count 4 adds two back-and-forth pairs to each of
    // the 16 diagonals, and to nothing else.
    const auto once = cross_stitch(cross_params("half_cross", 1), square, std::nullopt, std::nullopt).front();
    const auto beaned = cross_stitch(cross_params("half_cross", 4), square, std::nullopt, std::nullopt).front();
    EXPECT_EQ(beaned.size(), once.size() + 16 * 4);
}

TEST(HalfCrosses, SeparatePartsAreEachSewnTowardsTheNext) {
    const Geometry apart = Geometry::from_wkt(
        "MULTIPOLYGON(((0 0,20 0,20 20,0 20,0 0)),((50 0,70 0,70 20,50 20,50 0)),((100 0,120 0,120 20,100 20,100 0)))");
    const auto lists = cross_stitch(cross_params("half_cross", 2), apart, Point(130, 10), std::nullopt);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_GE(lists[0].front().x, 99);
    EXPECT_LE(lists[2].back().x, 21);
    // Boxes that touch at a corner only still make one outline.
    const Geometry corner =
        Geometry::from_wkt("MULTIPOLYGON(((0 0,10 0,10 10,0 10,0 0)),((10 10,20 10,20 20,10 20,10 10)))");
    EXPECT_EQ(cross_stitch(cross_params("half_cross"), corner, std::nullopt, std::nullopt).size(), 1u);
}

TEST(CrossStitch, NothingToSewGivesNothing) {
    const Geometry tiny = Geometry::box(1, 1, 2, 2);  // a fraction of one box
    EXPECT_TRUE(cross_stitch(cross_params("simple_cross"), tiny, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(cross_stitch(cross_params("half_cross"), tiny, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(
        cross_stitch(cross_params("simple_cross"), Geometry::empty(geos::GeomType::Polygon), Point(0, 0), std::nullopt)
            .empty());
    EXPECT_EQ(total_stitches(cross_stitch(cross_params("double_cross"), Geometry::box(0, 0, 10, 10), std::nullopt,
                                          std::nullopt)) > 0,
              true);
}

TEST(CrossStitch, DividingALine) {
    const auto pieces = divide_line(Point(0, 0), Point(10, 0), 4);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces.front(), Point(0, 0));
    EXPECT_NEAR(pieces[1].x, 10.0 / 3, 1e-12);
    EXPECT_NEAR(pieces[2].x, 20.0 / 3, 1e-12);
    EXPECT_EQ(pieces.back(), Point(10, 0));
    EXPECT_EQ(divide_line(Point(0, 0), Point(4, 0), 4).size(), 2u);
    EXPECT_EQ(divide_line(Point(0, 0), Point(0, 0), 4).size(), 2u);
}

}  // namespace
