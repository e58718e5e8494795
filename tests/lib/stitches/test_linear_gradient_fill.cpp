/*
 * Checks the linear gradient fill from its small steps up to the whole: how rows are dealt out
 * between colours, how travel is trimmed from a colour's ends, how rows are cut at the outline,
 * then complete fills and the reading of an SVG gradient. Helpers turn results into something easy
 * to compare, such as a string of letters or an x range. Row cutting is measured against the
 * geometry engine, so its expected pieces are computed and not written down. The colour tests use
 * a 100 x 100 square, where an offset of 0.5 on the default gradient line lies at x = 50.
 */
#include "lib/stitches/linear_gradient_fill.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "host/document.h"
#include "lib/stitches/fill.h"
#include "lib/utils/geometry.h"

namespace korvanell {
namespace {

using geos::Geometry;

std::string pattern_text(long long rows) {
    const auto [a, b] = detail::dither_pattern(rows);
    // max_element on an empty list returns the end iterator, which must not be dereferenced, so an
    // empty pattern leaves here. Only a is tested: b has to be non-empty whenever a is.
    if (a.empty()) return "";
    // The highest row index plus one is the length. A row that neither list names keeps its '?',
    // and no expected pattern has one, so a gap fails the comparison.
    std::string out(static_cast<std::size_t>(
                        std::max(*std::max_element(a.begin(), a.end()), *std::max_element(b.begin(), b.end())) + 1),
                    '?');
    for (long long x : a) out[static_cast<std::size_t>(x)] = 'A';
    for (long long x : b) out[static_cast<std::size_t>(x)] = 'B';
    return out;
}

// Read backwards with its letters swapped, each pattern is itself: AABABABABB reversed is
// BBABABABAA, and swapping gives AABABABABB again. The length can differ from the row count asked
// for: 3 rows give four letters, 5 give eight and 11 give twelve.
TEST(GradientDither, SectionPatternsMirrorTheirFirstHalf) {
    const struct {
        long long rows;
        const char* pattern;
    } cases[] = {
        {0, ""},
        {1, ""},
        {2, ""},
        {3, "ABAB"},
        {4, "ABAB"},
        {5, "ABBBAAAB"},
        {10, "AABABABABB"},
        {11, "AAABABABABBB"},
        {16, "AAABABABABABABBB"},
        {20, "AAAABAABABABABBABBBB"},
    };
    for (const auto& c : cases) EXPECT_EQ(pattern_text(c.rows), c.pattern) << c.rows;
}

const ThreadColor RED(255, 0, 0), GREEN(0, 255, 0), BLUE(0, 0, 255), YELLOW(255, 255, 0);

// Index i of a section's pattern falls on row stop + 1 + i. For stops 0 and 10 the pattern is
// AABABABABB, whose A's at 0, 1, 3, 5 and 7 become the red rows 1, 2, 4, 6 and 8. Rows after the
// last stop are solid in its colour, here row 11, and so are the rows up to a first stop that lies
// inside, 0 to 3 in the second case.
TEST(GradientDither, StopLayouts) {
    using Rows = std::vector<long long>;
    // An empty colour marks a transparent stop. It takes its share of the dither as a colour
    // would, but its rows are listed nowhere: in the case below, rows 3, 5, 7, 9 to 12, 14, 16 and
    // 18 stay unsewn.
    const std::optional<ThreadColor> none;
    const struct {
        const char* name;
        std::vector<std::optional<ThreadColor>> colors;
        std::vector<long long> indices;
        long long rows;
        std::vector<detail::ColorRows> expected;
    } cases[] = {
        {"two stops", {RED, BLUE}, {0, 10}, 12, {{RED, Rows{1, 2, 4, 6, 8}}, {BLUE, Rows{3, 5, 7, 9, 10, 11}}}},
        {"first stop inside",
         {RED, BLUE},
         {3, 13},
         15,
         {{RED, Rows{0, 1, 2, 3, 4, 5, 7, 9, 11}}, {BLUE, Rows{6, 8, 10, 12, 13, 14}}}},
        {"all stops before the first row", {RED, BLUE}, {-30, -20}, 5, {{BLUE, Rows{0, 1, 2, 3, 4}}}},
        {"all stops after the last row", {RED, BLUE}, {15, 25}, 5, {{RED, Rows{0, 1, 2, 3, 4}}}},
        {"transparent stop",
         {RED, none, BLUE},
         {0, 10, 20},
         22,
         {{RED, Rows{1, 2, 4, 6, 8}}, {BLUE, Rows{13, 15, 17, 19, 20, 21}}}},
        // The hard edge green|blue gives no rows: yellow dithers in from green.
        {"hard edge",
         {RED, GREEN, BLUE, YELLOW},
         {0, 10, 10, 20},
         22,
         {{RED, Rows{1, 2, 4, 6, 8}},
          {GREEN, Rows{3, 5, 7, 9, 10, 11, 12, 14, 16, 18}},
          {YELLOW, Rows{13, 15, 17, 19, 20, 21}}}},
        {"equal colours share their rows",
         {RED, BLUE, RED},
         {0, 10, 20},
         22,
         {{RED, Rows{1, 2, 4, 6, 8, 13, 15, 17, 19, 20, 21}}, {BLUE, Rows{3, 5, 7, 9, 10, 11, 12, 14, 16, 18}}}},
        {"no stops", {}, {}, 5, {}},
    };
    for (const auto& c : cases) {
        const auto got = detail::color_rows(c.colors, c.indices, c.rows);
        // The loop indexes expected by the length of got, so the sizes must agree first. ASSERT
        // leaves the test on a mismatch, where EXPECT would go on and could read past the end.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Entries are compared by position, so the order of the colours counts too: they come
            // in the order in which they first appear among the stops.
            EXPECT_EQ(got[i].color, c.expected[i].color) << c.name << " " << i;
            EXPECT_EQ(got[i].rows, c.expected[i].rows) << c.name << " " << i;
        }
    }
}

// Makes one stitch per letter, T for travel and any other letter for a row stitch. The letter's
// index becomes the x position, so no two stitches share a place.
std::vector<Stitch> tagged(const std::string& kinds) {
    std::vector<Stitch> out;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        Stitch s(static_cast<double>(i), 0);
        if (kinds[i] == 'T') s.add_tag("travel");
        out.push_back(s);
    }
    return out;
}

std::string kinds_of(const std::vector<Stitch>& stitches) {
    std::string out;
    for (const auto& s : stitches) out += s.has_tag("travel") ? 'T' : 'R';
    return out;
}

TEST(GradientTravel, LeadInAndLeadOutAreTrimmedAsTheNeighboursNeed) {
    const struct {
        const char* stitches;
        // Sections count from 0. Where row stitches stand between the travel, leading travel
        // survives only in section 0 over an underlay. Trailing travel survives only with a stop
        // and when section + 2 reaches colors: 0 of 2 and 1 of 3 keep it, 0 of 3 loses it.
        std::size_t colors, section;
        bool underlay, stop;
        const char* kept;
    } cases[] = {
        {"TTRRRTT", 2, 0, false, false, "RRR"},
        {"TTRRRTT", 2, 0, true, false, "TTRRR"},  // an underlay leads into the first colour
        {"TTRRRTT", 2, 1, true, false, "RRR"},
        {"TTRRRTT", 2, 0, false, true, "RRRTT"},  // the last two colours go on to the ending point
        {"TTRRRTT", 3, 1, false, true, "RRRTT"},
        {"TTRRRTT", 3, 0, false, true, "RRR"},
        {"TTT", 2, 0, false, false, "TT"},    // all travel: the last stitch alone goes
        {"RTTT", 2, 0, false, false, "RTT"},  // so also when only the first is no travel
    };
    for (const auto& c : cases)
        EXPECT_EQ(kinds_of(remove_start_end_travel(tagged(c.stitches), c.colors, c.section, c.underlay, c.stop)),
                  c.kept)
            << c.stitches << " " << c.colors << " " << c.section;
}

// The gradient is left unset, so a test that wants stops has to assign p.gradient itself. Rows one
// unit apart keep the dither fine enough for the x bounds checked below.
LinearGradientFillParams square_params() {
    LinearGradientFillParams p;
    p.row_spacing = 1;
    p.max_stitch_length = 10;
    p.running_stitch_length = 5;
    p.running_stitch_tolerance = 0.5;
    p.random_seed = "g";
    return p;
}

// The angle is stored beside the two ends, so it is worked out from them to keep all three in
// agreement. Both ends have y = 50, which makes it 0 whenever x1 is greater than x0. The ends may
// lie outside the shape.
GradientInfo horizontal(std::vector<GradientStopColor> stops, double x0 = 0, double x1 = 100) {
    GradientInfo g;
    g.stops = std::move(stops);
    g.start = {x0, 50};
    g.end = {x1, 50};
    g.angle = std::atan2(g.end.y - g.start.y, g.end.x - g.start.x);
    return g;
}

// The x range of the row stitches (travel left out) of a group.
std::pair<double, double> row_extent(const StitchGroup& g) {
    // The limits start beyond the coordinates of the square, so the first row stitch replaces
    // both. A group of nothing but travel returns them unchanged, as a range with lo above hi.
    double lo = 1e9, hi = -1e9;
    for (const auto& s : g.stitches) {
        if (s.has_tag("travel")) continue;
        lo = std::min(lo, s.x);
        hi = std::max(hi, s.x);
    }
    return {lo, hi};
}

const Geometry SQUARE = Geometry::polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});

// The gradient runs along x, so the rows stand upright and are stacked from x = 0 to 100. The
// bounds leave some room because a dithered section starts and ends with a run of one colour, as
// the twenty-row pattern does with AAAA and BBBB.
TEST(LinearGradientFill, RedToBlueSewsRedRowsFirstThenBlueOnes) {
    LinearGradientFillParams p = square_params();
    p.gradient = horizontal({{0, RED}, {1, BLUE}});
    const auto groups = linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].color, RED);
    EXPECT_EQ(groups[1].color, BLUE);
    const auto [red_lo, red_hi] = row_extent(groups[0]);
    const auto [blue_lo, blue_hi] = row_extent(groups[1]);
    EXPECT_LT(red_lo, 2);
    EXPECT_LT(red_hi, 95);  // near the end only blue
    EXPECT_GT(blue_lo, 5);  // near the start only red
    EXPECT_GT(blue_hi, 98);
    for (const auto& g : groups) {
        EXPECT_TRUE(g.stitches.front().has_tag("linear_gradient_fill"));
        EXPECT_TRUE(g.stitches.front().has_tag("fill_top"));
        // The distance to a polygon is 0 for a point inside it, so only stitches beyond the
        // outline are measured. They may lie up to 0.5 out, the same figure as the running stitch
        // tolerance, and travel is held to this as well.
        for (const auto& s : g.stitches) EXPECT_LE(SQUARE.distance(Geometry::point(s.x, s.y)), 0.5);
    }
    // The same seed gives the same stitches.
    const auto again = linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt);
    EXPECT_EQ(again[1].stitches, groups[1].stitches);
}

// The ring is left open: its last point is one step of 360 / n degrees short of the first. A small
// n gives a coarse polygon with long slanted edges, such as the five and seven points used below.
std::vector<Point> circle(Point c, double r, int n) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        pts.push_back(c + Point(std::cos(a), std::sin(a)) * r);
    }
    return pts;
}

// The pieces the geometry engine's intersection gives for one stitched row.
std::vector<std::vector<Point>> engine_pieces(const Geometry& shape, const std::vector<Point>& row) {
    std::vector<std::vector<Point>> out;
    // The intersection may be one line or several, so it is brought to a single form before its
    // parts are read. The parts keep their order, which the comparison with the cut pieces relies
    // on.
    const Geometry inside = ensure_multi_line_string(Geometry::line_string(row).intersection(shape));
    for (const auto& part : inside.parts())
        if (part.coords().size() >= 2) out.push_back(part.coords());
    return out;
}

TEST(GradientRowCut, PiecesAreTheEnginesPointForPoint) {
    const Geometry holes =
        Geometry::polygon({{0, 0}, {300, 0}, {300, 200}, {0, 200}}, {circle({60, 60}, 25.3, 40),
                                                                     circle({150, 110}, 40.7, 64),
                                                                     {{220, 20}, {280, 30}, {250, 90}},
                                                                     circle({240, 160}, 12, 7)});
    std::vector<Geometry> parts;
    parts.push_back(Geometry::polygon(circle({50, 50}, 45, 90)));
    parts.push_back(Geometry::polygon(circle({160, 60}, 30, 5)));
    const Geometry two = Geometry::multi_polygon(std::move(parts));
    const struct {
        const char* name;
        const Geometry* shape;
    } shapes[] = {{"square", &SQUARE}, {"holes", &holes}, {"two parts", &two}};
    const double angles[] = {0, 0.3, std::numbers::pi / 2, -0.7853981633974483, 2.1};
    for (const auto& s : shapes) {
        // Prepared once per shape and shared by all angles, since it depends on the shape alone.
        const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(*s.shape);
        for (double angle : angles) {
            // The spacing 1.3 and the stitch length 7 come back in apply_stitches below, so each
            // row is stitched with the values it was laid out with.
            const auto rows = detail::gradient_rows(*s.shape, angle, 1.3, 7);
            // RowCut is given the end points of all rows at once, and cut then takes a row's
            // number together with its stitched points. Both must belong to the same row, as they
            // do here through k.
            const detail::RowCut cut(*s.shape, prepared, rows.rows);
            // Counts the rows that cut answers itself. Without it, a cut that gave up on each row
            // would skip every comparison and still pass. Of 100 rows, more than 90 must be
            // decided.
            std::size_t decided = 0;
            for (std::size_t k = 0; k < rows.rows.size(); ++k) {
                const auto [a, b] = rows.rows[k];
                const std::vector<Point> row = apply_stitches({a, b}, {7}, 4, 1.3, static_cast<double>(k));
                const auto pieces = cut.cut(k, row);
                if (!pieces) continue;
                ++decided;
                EXPECT_EQ(*pieces, engine_pieces(*s.shape, row)) << s.name << " angle " << angle << " row " << k;
            }
            // Plain crossings are the rule: the engine is asked only about a few rows.
            EXPECT_GT(decided, rows.rows.size() * 9 / 10) << s.name << " angle " << angle;
        }
    }
}

// An empty optional hands the row over to the engine. Row 0 runs through two vertices of the
// diamond, and row 1 meets it only at the vertex (50, 0).
TEST(GradientRowCut, RowsThroughAVertexOrAlongAnOutlineGoToTheEngine) {
    // A diamond whose side vertices lie on the row at y = 50; a square whose bottom edge is a row.
    const Geometry diamond = Geometry::polygon({{50, 0}, {100, 50}, {50, 100}, {0, 50}});
    const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(diamond);
    const std::vector<std::pair<Point, Point>> rows{{{-10, 50}, {110, 50}},
                                                    {{-10, 0}, {110, 0}},
                                                    {{-10, 25}, {110, 25}}};
    const detail::RowCut cut(diamond, prepared, rows);
    EXPECT_FALSE(cut.cut(0, {{-10, 50}, {40, 50}, {110, 50}}));
    EXPECT_FALSE(cut.cut(1, {{-10, 0}, {110, 0}}));
    // A row vertex on the outline is no plain crossing either.
    EXPECT_FALSE(cut.cut(2, {{-10, 25}, {25, 25}, {110, 25}}));
    // The outline meets y = 25 at x = 25 and x = 75. With the middle vertex moved from 25 to 30,
    // both crossings fall inside a segment of the row and cut can answer.
    const auto plain = cut.cut(2, {{-10, 25}, {30, 25}, {110, 25}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, engine_pieces(diamond, {{-10, 25}, {30, 25}, {110, 25}}));

    const Geometry square = Geometry::polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const geos::PreparedGeometry square_prepared = geos::PreparedGeometry::borrowing(square);
    const detail::RowCut along(square, square_prepared, {{{-10, 0}, {110, 0}}});
    EXPECT_FALSE(along.cut(0, {{-10, 0}, {110, 0}}));
}

TEST(LinearGradientFill, RowsFarTooManyForTheShapeAreRefusedNotDropped) {
    // A billion rows across, or rows of a billion stitches each.
    const LinearGradientFillParams p = square_params();
    const Geometry wide = Geometry::polygon({{0, 0}, {1e9, 0}, {1e9, 10}, {0, 10}});
    const Geometry tall = Geometry::polygon({{0, 0}, {10, 0}, {10, 1e10}, {0, 1e10}});
    EXPECT_THROW(linear_gradient_fill(wide, p, std::nullopt, std::nullopt), FillTooDense);
    // At angle 0 the rows are stacked along x. The wide shape needs 1e9 / 1 rows. The tall one
    // needs only about ten, but each is 1e10 long and takes 1e9 stitches of length 10. Either
    // excess alone has to throw.
    for (const Geometry* shape : {&wide, &tall})
        EXPECT_THROW(detail::gradient_rows(*shape, 0, p.row_spacing, p.max_stitch_length), FillTooDense);
}

TEST(LinearGradientFill, StopLayoutsAgainstTheShape) {
    LinearGradientFillParams p = square_params();
    // A transparent stop in the middle leaves its rows unsewn.
    p.gradient = horizontal({{0, RED}, {0.5, std::nullopt}, {1, BLUE}});
    auto groups = linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt);
    ASSERT_EQ(groups.size(), 2u);
    // The empty stop lies at x = 50. Red thins out before it and blue sets in after it, so a gap
    // stays around the middle.
    EXPECT_LT(row_extent(groups[0]).second, 45);
    EXPECT_GT(row_extent(groups[1]).first, 55);

    // Stops all before the shape: the last colour everywhere; all after: the first.
    p.gradient = horizontal({{0, RED}, {1, BLUE}}, -500, -400);
    groups = linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt);
    // A colour that gets no rows is left out of the result and does not come back as an empty
    // group.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].color, BLUE);
    p.gradient = horizontal({{0, RED}, {1, BLUE}}, 600, 700);
    groups = linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].color, RED);

    // No stops: nothing to sew.
    p.gradient = horizontal({});
    // An empty stop list is not the same as an unset gradient: here nothing is sewn, while the
    // next test leaves p.gradient unset and gets a fill in p.color.
    EXPECT_TRUE(linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt).empty());
}

TEST(LinearGradientFill, WithoutAGradientTheColourFadesAlongTheAngle) {
    LinearGradientFillParams p = square_params();
    p.color = GREEN;
    for (double degrees : {0.0, 90.0}) {
        p.angle = degrees * std::numbers::pi / 180;
        const auto groups = linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].color, GREEN);
        // Rows are dense where the fade starts and sparse where it ends.
        const bool along_x = degrees == 0;
        // Counts row stitches in the first and the last 20 of 100 units. At both angles the
        // square's rows are equally long, so the counts stand for the number of rows.
        int early = 0, late = 0;
        for (const auto& s : groups[0].stitches) {
            if (s.has_tag("travel")) continue;
            const double at = along_x ? s.x : s.y;
            if (at < 20) ++early;
            if (at > 80) ++late;
        }
        EXPECT_GT(early, 3 * late) << degrees;
    }
}

TEST(LinearGradientFill, RandomStitchLengthRepeatsForItsSeed) {
    LinearGradientFillParams p = square_params();
    p.gradient = horizontal({{0, RED}, {1, BLUE}});
    p.enable_random_stitch_length = true;
    p.random_sigma = 0.3;
    const auto a = linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt);
    EXPECT_EQ(linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt)[0].stitches, a[0].stitches);
    // Only the seed changes between the two fills, so a difference in the stitches has to come
    // from it.
    p.random_seed = "h";
    EXPECT_NE(linear_gradient_fill(SQUARE, p, std::nullopt, std::nullopt)[0].stitches, a[0].stitches);
}

TEST(LinearGradientFill, TheGradientLineIsReadInDocumentCoordinatesWithoutChangingTheGradient) {
    auto doc = host::Document::parse(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200" viewBox="0 0 200 200"><defs>)svg"
        R"svg(<linearGradient id="g" x1="0" y1="0" x2="1" y2="0" gradientTransform="rotate(90 0.5 0.5)">)svg"
        R"svg(<stop offset="0" style="stop-color:#ff0000"/><stop offset="0.5" stop-color="nonsense"/>)svg"
        R"svg(<stop offset="1" style="stop-color:#0000ff;stop-opacity:0"/></linearGradient></defs>)svg"
        R"svg(<g transform="translate(10,20)"><rect id="r" x="0" y="0" width="100" height="50" fill="url(#g)"/></g></svg>)svg");
    const host::Node rect = doc->get_element_by_id("r");
    const host::Node element = doc->get_element_by_id("g");
    const host::LinearGradient gradient(element);
    // In box units the line runs from (0, 0) to (1, 0). The quarter turn about (0.5, 0.5) takes it
    // to (1, 0) and (1, 1), the 100 x 50 box scales that to (100, 0) and (100, 50), and the
    // group's translation adds (10, 20).
    const auto [start, end] = gradient_start_end(rect, gradient);
    // Bounding-box units over 100 x 50, turned a quarter about the box centre, then moved.
    EXPECT_NEAR(start.x, 110, 1e-9);
    EXPECT_NEAR(start.y, 20, 1e-9);
    EXPECT_NEAR(end.x, 110, 1e-9);
    EXPECT_NEAR(end.y, 70, 1e-9);
    EXPECT_NEAR(*gradient_angle(rect, gradient), std::numbers::pi / 2, 1e-12);
    EXPECT_FALSE(gradient_angle(rect, std::nullopt));

    const GradientInfo info = read_gradient(rect, gradient);
    // The transparent stop stays in the list with an empty colour. Dropping it would lose the
    // place where the sewing fades out.
    ASSERT_EQ(info.stops.size(), 3u);
    EXPECT_EQ(info.stops[0].color, RED);
    EXPECT_EQ(info.stops[1].color, ThreadColor(0, 0, 0));  // unreadable: black
    EXPECT_FALSE(info.stops[2].color);                     // opacity 0: not sewn
    // The transform is applied to the computed points only, so the attributes must read as they
    // did in the source text.
    EXPECT_EQ(element.get("gradientTransform"), "rotate(90 0.5 0.5)");
    EXPECT_EQ(element.get("x2"), "1");
}

}  // namespace
}  // namespace korvanell
