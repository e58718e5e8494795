#include "lib/stitches/tartan_fill.h"

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/exceptions.h"
#include "lib/stitches/fill.h"
#include "lib/svg/units.h"
#include "lib/threads/color.h"
#include "lib/utils/geometry.h"
#include "tests/lib/units.h"

namespace korvanell {
namespace {

using geos::Geometry;
using tartan_detail::Line;
using tartan_detail::Lines;
using test::MM;

tartan::Settings settings_for(const std::string& palette, double rotate = 0, double offset_x = 0, double offset_y = 0) {
    return tartan::Settings{{"palette", palette}, {"rotate", rotate}, {"offset_x", offset_x},   {"offset_y", offset_y},
                            {"symmetry", true},   {"scale", 100},     {"min_stripe_width", 1.0}};
}

TartanFillParams params_for(tartan::Settings settings) {
    TartanFillParams p;
    p.settings = std::move(settings);
    p.row_spacing = 0.4 * MM;
    p.max_stitch_length = 3 * MM;
    p.running_stitch_length = 1.5 * MM;
    p.running_stitch_tolerance = 0.2 * MM;
    p.bean_stitch_repeats = {0};
    return p;
}

Geometry square(double x, double y, double size) { return Geometry::box(x, y, x + size, y + size); }

// The bands of every colour, warp and weft together, laid over the box the fill uses.
std::vector<std::pair<std::string, Geometry>> bands_of(const GeometryView& outline, const TartanFillParams& p) {
    const auto& s = p.settings;
    const auto stripes = tartan::get_tartan_stripes(s);
    const Point center = tartan_detail::_get_rotation_center(outline);
    const Box box = tartan_detail::_get_dimensions(outline, center, tartan::get_palette_width(s, 0),
                                                   tartan::get_palette_width(s, 1), p.row_spacing, p.rows_per_thread,
                                                   s["offset_x"].get<double>(), s["offset_y"].get<double>());
    std::vector<std::pair<std::string, Geometry>> out;
    for (int direction = 0; direction < 2; ++direction) {
        const auto shapes = tartan::stripes_to_shapes(stripes[direction], box, outline, s["rotate"].get<double>(),
                                                      center, true, 100, 1.0, direction == 1, false);
        for (const auto& [color, value] : shapes) {
            std::vector<Geometry> polygons;
            for (const auto& g : value.polygons) polygons.push_back(g.clone());
            if (!polygons.empty()) out.emplace_back(color, geos::unary_union(std::move(polygons)));
        }
    }
    return out;
}

bool is_run(const StitchGroup& g) { return !g.stitches.empty() && g.stitches.front().has_tag("tartan_run"); }

// Every fill stitch that is not travel lies in a band of its group's colour, and all
// running-stitch groups come after all fill groups.
void expect_stitches_in_their_bands(const Geometry& outline, const TartanFillParams& p, const char* name) {
    const auto groups = tartan_fill(outline, p, std::nullopt, std::nullopt);
    ASSERT_FALSE(groups.empty()) << name;
    const auto bands = bands_of(outline, p);
    bool runs_started = false;
    for (const StitchGroup& g : groups) {
        ASSERT_FALSE(g.stitches.empty()) << name;
        EXPECT_TRUE(g.stitches.front().has_tag("tartan_fill")) << name;
        EXPECT_TRUE(g.stitches.front().has_tag("fill_top")) << name;
        if (is_run(g)) {
            runs_started = true;
            continue;
        }
        EXPECT_FALSE(runs_started) << name << ": a fill group after a running-stitch group";
        Geometry colored;
        for (const auto& [color, band] : bands)
            if (ThreadColor(color) == *g.color) colored = colored.is_null() ? band.clone() : colored.union_(band);
        ASSERT_FALSE(colored.is_null()) << name;
        std::size_t checked = 0;
        for (const Stitch& s : g.stitches) {
            if (s.has_tag("travel")) continue;
            ++checked;
            ASSERT_LE(colored.distance(Geometry::point(s.x, s.y)), 0.01) << name << " at " << s.x << "," << s.y;
            ASSERT_LE(outline.distance(Geometry::point(s.x, s.y)), 0.01) << name;
        }
        EXPECT_GT(checked, 10u) << name;
    }
}

TEST(TartanFill, TheDefaultSettingsSewOneDarkGroupInsideTheDarkStripes) {
    const Geometry outline = square(0, 0, 30 * MM);
    const auto p = params_for(settings_for("(#101010)/5.0 (#FFFFFF)/?5.0"));
    const auto groups = tartan_fill(outline, p, std::nullopt, std::nullopt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(*groups[0].color, ThreadColor("#101010"));
    EXPECT_FALSE(is_run(groups[0]));
    expect_stitches_in_their_bands(outline, p, "default");
}

TEST(TartanFill, FillStitchesStayInTheirColoursBands) {
    const Geometry disc = Geometry::point(60, 60).buffer(50, 16);
    const Geometry holed = square(0, 0, 120).difference(square(40, 40, 30));
    const struct {
        const char* name;
        const Geometry& outline;
        const char* palette;
        double rotate;
        double herringbone;
    } cases[] = {
        {"plain", holed, "(#FF0000)/6.0 (#0000FF)4.0 (#00FF00)0.5 (#FFFF00)/3.0", 0, 0},
        {"rotated", disc, "(#FF0000)/6.0 (#0000FF)4.0 (#00FF00)0.5 (#FFFF00)/3.0", 30, 0},
        {"separate weft", holed, "(#FF0000)/6.0 (#0000FF)/4.0 | (#00FF00)/3.0 (#FFFF00)/5.0", 0, 0},
        {"herringbone", holed, "(#FF0000)/6.0 (#0000FF)4.0 (#00FF00)0.5 (#FFFF00)/3.0", 0, 4 * MM},
        {"rotated herringbone", disc, "(#FF0000)/6.0 (#0000FF)/4.0", 20, 5 * MM},
    };
    for (const auto& c : cases) {
        auto p = params_for(settings_for(c.palette, c.rotate));
        p.herringbone_width = c.herringbone;
        expect_stitches_in_their_bands(c.outline, p, c.name);
    }
}

// Every row runs through the warp band or the weft band of each point it passes, so the fill
// rows together reach every point of the shape, up to its outline and around its holes, by
// half a row spacing: pieces left out where the bands reach past the shape, or cut wrongly
// where rows cross a hole, leave gaps.
TEST(TartanFill, RowsCoverTheWholeShape) {
    Geometry holed = square(0, 0, 50 * MM);
    for (const Point c : {Point(12, 14), Point(31, 9), Point(22, 30), Point(40, 38), Point(9, 41)})
        holed = holed.difference(Geometry::point(c.x * MM, c.y * MM).buffer(4.5 * MM, 8));
    const struct {
        const char* name;
        double rotate;
        double herringbone;
    } cases[] = {{"plain", 0, 0}, {"rotated", 25, 0}, {"herringbone", 0, 4 * MM}};
    // Within a millimetre of the outline the routing may sew along it instead.
    const Geometry inner_shape = holed.buffer(-1 * MM);
    const auto inner = geos::PreparedGeometry::borrowing(inner_shape);
    for (const auto& c : cases) {
        auto p = params_for(settings_for("(#FF0000)/6.0 (#0000FF)4.0 (#00FF00)2.5 (#FFFF00)/3.0", c.rotate));
        p.herringbone_width = c.herringbone;
        // The stitch segments along the rows, as points every tenth of a millimetre in cells
        // of half a millimetre.
        const double cell = 0.5 * MM;
        std::map<std::pair<long, long>, std::vector<Point>> cells;
        for (const StitchGroup& g : tartan_fill(holed, p, std::nullopt, std::nullopt)) {
            if (is_run(g)) continue;
            for (std::size_t i = 1; i < g.stitches.size(); ++i) {
                const Stitch &a = g.stitches[i - 1], &b = g.stitches[i];
                if (a.has_tag("travel") || b.has_tag("travel") || a.distance(b) > p.max_stitch_length + 0.1 * MM)
                    continue;
                const int steps = 1 + static_cast<int>(a.distance(b) / (0.1 * MM));
                for (int k = 0; k <= steps; ++k) {
                    const Point q = Point(a) + (Point(b) - Point(a)) * (double(k) / steps);
                    cells[{std::lround(q.x / cell), std::lround(q.y / cell)}].push_back(q);
                }
            }
        }
        for (double x = 0.3; x < 50; x += 0.7)
            for (double y = 0.3; y < 50; y += 0.7) {
                const Point at(x * MM, y * MM);
                if (!inner.contains(at)) continue;
                double nearest = 1e9;
                const long cx = std::lround(at.x / cell), cy = std::lround(at.y / cell);
                for (long i = cx - 1; i <= cx + 1; ++i)
                    for (long j = cy - 1; j <= cy + 1; ++j)
                        if (auto found = cells.find({i, j}); found != cells.end())
                            for (const Point& q : found->second) nearest = std::min(nearest, at.distance(q));
                ASSERT_LT(nearest, 0.3 * MM) << c.name << " at " << x << "," << y << " mm";
            }
    }
}

TEST(TartanFill, RowsAlternateInBlocksOfRowsPerThread) {
    Lines rows;
    for (int k = 0; k < 7; ++k) rows.push_back({{0, double(k)}, {1, double(k)}});
    const struct {
        long long per_thread;
        std::vector<int> warp, weft;
    } cases[] = {
        {1, {0, 2, 4, 6}, {1, 3, 5}},
        {2, {0, 1, 4, 5}, {2, 3, 6}},
        {3, {0, 1, 2, 6}, {3, 4, 5}},
    };
    for (const auto& c : cases) {
        const auto [warp, weft] = tartan_detail::_split_warp_weft(rows, c.per_thread);
        std::vector<int> warp_rows, weft_rows;
        for (const Line& l : warp) warp_rows.push_back(int(l.front().y));
        for (const Line& l : weft) weft_rows.push_back(int(l.front().y));
        EXPECT_EQ(warp_rows, c.warp) << c.per_thread;
        EXPECT_EQ(weft_rows, c.weft) << c.per_thread;
    }
    // Sorted rows alternate in direction.
    Lines sorted = {{{0, 2}, {5, 2}}, {{0, 0}, {5, 0}}, {{0, 1}, {5, 1}}};
    tartan_detail::_sort_lines(sorted);
    EXPECT_EQ(sorted[0], (Line{{0, 0}, {5, 0}}));
    EXPECT_EQ(sorted[1], (Line{{5, 1}, {0, 1}}));
    EXPECT_EQ(sorted[2], (Line{{0, 2}, {5, 2}}));
}

TEST(TartanFill, AColourWithBandsAndLinesEndsTheFillsAndStartsTheRuns) {
    // Warp: red bands with green and red lines; weft: blue bands with yellow lines.
    const Geometry outline = square(0, 0, 40 * MM);
    auto p =
        params_for(settings_for("(#FF0000)/8.0 (#00FF00)0.5 (#0000FF)6.0 (#FF0000)/0.5 | "
                                "(#0000FF)/7.0 (#FFFF00)/0.5"));
    const auto groups = tartan_fill(outline, p, std::nullopt, std::nullopt);
    std::vector<const StitchGroup*> fills, runs;
    for (const auto& g : groups) (is_run(g) ? runs : fills).push_back(&g);
    ASSERT_GE(fills.size(), 2u);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(*fills.back()->color, ThreadColor("#FF0000"));
    EXPECT_EQ(*runs.front()->color, ThreadColor("#FF0000"));
    // Warp lines at the running stitch length, weft lines at the (longer) maximum stitch length.
    auto longest_step = [](const StitchGroup& g) {
        double longest = 0;
        for (std::size_t i = 1; i < g.stitches.size(); ++i) {
            const Stitch &a = g.stitches[i - 1], &b = g.stitches[i];
            if (a.has_tag("travel") || b.has_tag("travel")) continue;
            longest = std::max(longest, std::hypot(a.x - b.x, a.y - b.y));
        }
        return longest;
    };
    for (const StitchGroup* g : runs) {
        if (*g->color == ThreadColor("#FFFF00")) {
            EXPECT_LE(longest_step(*g), p.max_stitch_length + 1e-6);
            EXPECT_GT(longest_step(*g), p.running_stitch_length + 1e-6);
        } else {
            EXPECT_LE(longest_step(*g), p.running_stitch_length + 1e-6);
        }
    }
}

TEST(TartanFill, HerringboneIgnoresTheRowAngleAndOffsetsCountByTheirSize) {
    const Geometry outline = square(0, 0, 25 * MM);
    auto stitches_of = [&](double tartan_angle, double herringbone, double offset) {
        auto p = params_for(settings_for("(#FF0000)/6.0 (#0000FF)/4.0", 0, offset, offset));
        p.tartan_angle = tartan_angle;
        p.herringbone_width = herringbone;
        std::vector<Point> out;
        for (const auto& g : tartan_fill(outline, p, std::nullopt, std::nullopt))
            for (const auto& s : g.stitches) out.emplace_back(s.x, s.y);
        return out;
    };
    EXPECT_EQ(stitches_of(-45, 3 * MM, 0), stitches_of(30, 3 * MM, 0));
    EXPECT_NE(stitches_of(-45, 0, 0), stitches_of(30, 0, 0));
    EXPECT_EQ(stitches_of(-45, 0, -3), stitches_of(-45, 0, 3));
    EXPECT_NE(stitches_of(-45, 0, 0), stitches_of(-45, 0, 3));
}

TEST(TartanFill, ColoursChainOrStartAtTheStartingPoint) {
    const Geometry outline = square(0, 0, 30 * MM);
    const Point start(30 * MM, 15 * MM);
    auto p = params_for(settings_for("(#FF0000)/6.0 (#0000FF)/4.0"));
    p.stop_at_ending_point = true;
    const auto separate = tartan_fill(outline, p, start, std::nullopt);
    ASSERT_EQ(separate.size(), 2u);
    for (const auto& g : separate) {
        EXPECT_NEAR(g.stitches.front().x, start.x, 1e-6);
        EXPECT_NEAR(g.stitches.front().y, start.y, 1e-6);
    }
    p.stop_at_ending_point = false;
    const auto chained = tartan_fill(outline, p, start, std::nullopt);
    ASSERT_EQ(chained.size(), 2u);
    // Without leading and trailing travel, each colour begins and ends on its own rows.
    for (const auto& g : chained) {
        EXPECT_FALSE(g.stitches.front().has_tag("travel"));
        EXPECT_FALSE(g.stitches.back().has_tag("travel"));
    }
}

TEST(TartanFill, BadSettingsGiveAClearErrorOrNothing) {
    const Geometry outline = square(0, 0, 100 * MM);
    // Herringbone columns too narrow for the shape are refused instead of laid by the million.
    auto tiny = params_for(settings_for("(#FF0000)/6.0 (#0000FF)/4.0"));
    tiny.herringbone_width = 0.001;
    EXPECT_THROW(tartan_fill(outline, tiny, std::nullopt, std::nullopt), TartanFillTooLarge);
    // Offsets that put the pattern box out of reach, likewise.
    auto far = params_for(settings_for("(#FF0000)/6.0 (#0000FF)/4.0", 0, 1e9, 0));
    EXPECT_THROW(tartan_fill(outline, far, std::nullopt, std::nullopt), TartanFillTooLarge);
    // Settings without a sett name the missing key.
    auto no_palette = params_for(tartan::Settings{{"rotate", 0.0}});
    try {
        tartan_fill(outline, no_palette, std::nullopt, std::nullopt);
        ADD_FAILURE() << "settings without a palette were sewn";
    } catch (const KorvanellException& e) {
        EXPECT_NE(std::string(e.what()).find("palette"), std::string::npos) << e.what();
    }
    // A sett of hidden stripes, or an empty outline, sews nothing.
    EXPECT_TRUE(
        tartan_fill(outline, params_for(settings_for("(#FF0000)/?6.0 (#0000FF)/?4.0")), std::nullopt, std::nullopt)
            .empty());
    EXPECT_TRUE(tartan_fill(Geometry::empty(geos::GeomType::Polygon), params_for(settings_for("K/10 W/?10")),
                            std::nullopt, std::nullopt)
                    .empty());
}

TEST(TartanFill, HerringboneFillsAreJoinedRatherThanTravelledBetween) {
    // Joined weft pieces run back along their band's edges; cut to the outline as a whole they
    // fell apart wherever they touched themselves, and the routing travelled between the
    // pieces for a third of each colour's stitches.
    auto p =
        params_for(settings_for("(#0A3D1F)/12.0 (#101010)6.0 (#C8102E)0.8 (#101010)4.0 (#1E3A8A)8.0 "
                                "(#F2C14E)0.6 (#1E3A8A)3.0 (#FFFFFF)/1.5"));
    p.herringbone_width = 4 * MM;
    p.row_spacing = 0.25 * MM;
    p.max_stitch_length = 4 * MM;
    p.running_stitch_length = 2.5 * MM;
    const auto groups = tartan_fill(square(0, 0, 60 * MM), p, Point(0, 0), Point(60 * MM, 60 * MM));
    ASSERT_FALSE(groups.empty());
    for (const StitchGroup& g : groups) {
        if (is_run(g)) continue;
        std::size_t travel = 0;
        for (const Stitch& s : g.stitches) travel += s.has_tag("travel");
        EXPECT_LT(double(travel), 0.15 * double(g.stitches.size())) << g.color->to_hex_str();
    }
}

TEST(TartanFill, ConnectorsAreDividedEvenly) {
    const Line line = tartan_detail::divide({0, 0}, {10, 0}, 3);
    ASSERT_EQ(line.size(), 5u);
    EXPECT_EQ(line[1], Point(2.5, 0));
    // The end is the end exactly, so that lines meeting there join.
    EXPECT_EQ(tartan_detail::divide({0.1, 0.1}, {0.3, 0.7}, 0.05).back(), Point(0.3, 0.7));
    EXPECT_EQ(tartan_detail::divide({1, 1}, {1, 1}, 3), (Line{{1, 1}}));
    EXPECT_EQ(tartan_detail::divide_line({{0, 0}, {2, 0}, {2, 2}}, 1.5).size(), 5u);
}

// Rows put their stitch points on the grid every fill shares (the points apply_stitches gives a
// straight row), staggered by row number: rows that hold many stitches, one or none, staggers
// off, and lengths that leave the last grid point a hair short of the row's end.
TEST(TartanFill, RowsTakeTheSharedStitchGrid) {
    struct Case {
        Box box;
        double angle, spacing, length;
        int staggers;
    };
    const std::vector<Case> cases = {
        {Box(0, 0, 100, 60), -45, 2, 7, 4},      {Box(-3.3, 1.7, 40.1, 9.9), 30, 0.7, 3.1, 3},
        {Box(0, 0, 10, 10), 0, 1, 10, 2},        {Box(0, 0, 10, 10), 90, 1, 30, 0},
        {Box(5, 5, 25.5, 8), 12.5, 0.3, 0.1, 1}, {Box(0, 0, 9, 9), -45, 0.5, 9 * std::sqrt(2.0) / 3, 2},
    };
    for (const Case& c : cases) {
        const Point center = c.box.center();
        const Lines rows = tartan_detail::plain_rows(c.box, center, c.angle, c.spacing, c.length, c.staggers);
        ASSERT_FALSE(rows.empty());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Point a = rows[k].front(), b = rows[k].back();
            Line expected{a};
            for (const Point& p : apply_stitches({a, b}, {c.length}, c.staggers, c.spacing, static_cast<double>(k)))
                if (!(p == expected.back())) expected.push_back(p);
            if (!(b == expected.back())) expected.push_back(b);
            ASSERT_EQ(rows[k], expected) << "row " << k << " angle " << c.angle;
        }
    }
}

// Joining the pieces without the engine must give what the engine's merging gives, line for
// line: strings from the ends and branch points in point order, closed loops from their least
// point, each turned to run along most of its pieces. Shared ends, branches, loops, lines that
// double back, repeated points and pieces running backwards, then random pieces on a grid.
TEST(TartanFill, PiecesJoinAsTheEngineMergesThem) {
    auto engine = [](const Lines& lines) {
        std::vector<Geometry> parts;
        for (const Line& line : lines)
            if (line.size() >= 2) parts.push_back(Geometry::line_string(line));
        Lines out;
        const Geometry merged = Geometry::multi_line_string(std::move(parts)).line_merge();
        for (const auto& part : merged.parts())
            if (part.type() == geos::GeomType::LineString) out.push_back(part.coords());
        return out;
    };
    std::vector<Lines> cases = {
        {{{0, 0}, {1, 0}}, {{1, 0}, {2, 1}}, {{3, 3}, {2, 1}}},
        {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, -1}}, {{2, 0}, {3, 0}}},
        {{{0, 0}, {1, 0}, {1, 1}}, {{1, 1}, {0, 1}, {0, 0}}, {{5, 5}, {6, 5}}},
        {{{0, 0}, {2, 0}, {2, 2}, {0, 0}}},
        {{{0, 0}, {0, 0}, {1, 0}, {1, 0}}, {{2, 0}, {1, 0}, {1, 0}}, {{2, 0}, {2, 0}, {3, 1}}},
        {{{0, 0}, {4, 0}, {1, 0}}, {{1, 0}, {1, 3}}},
        {{{3, 0}, {2, 0}}, {{2, 0}, {1, 0}}, {{1, 0}, {0, 0}}, {{0, 0}, {-1, 0}}},
        {{{0.1, 0.2}, {3.7, -1.25}}, {{3.7, -1.25}, {-2, 8}}, {{-2, 8}, {0.1, 0.2}}, {{-2, 8}, {-9, 9}}},
    };
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grid(0, 6);
    for (int round = 0; round < 300; ++round) {
        Lines lines;
        const int count = 2 + round % 12;
        for (int i = 0; i < count; ++i) {
            Line line;
            const int points = 2 + grid(random) % 3;
            for (int k = 0; k < points; ++k) line.push_back(Point(grid(random), grid(random)));
            lines.push_back(std::move(line));
        }
        cases.push_back(std::move(lines));
    }
    std::size_t decided = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::optional<Lines> merged = tartan_detail::merge_lines_directly(cases[i]);
        if (!merged) continue;
        ++decided;
        EXPECT_EQ(*merged, engine(cases[i])) << "case " << i;
    }
    // Most sets have no two edges leaving a point in one direction: the engine is seldom needed.
    EXPECT_GT(decided, cases.size() / 3);
}

}  // namespace
}  // namespace korvanell
