/*
 * Checks satin columns stage by stage, from the path data to the finished stitches. A path's
 * subpaths are sorted into two rails and the rungs across them, the rails are turned, swapped and
 * lengthened or shortened as the parameters ask, cut into sections at the rungs, and plotted as
 * pairs of facing points, from which the layers of stitches are made. Split, reverse and flip
 * write new paths, whose subpaths are read back and compared. Most satins are built by the
 * fixture, which owns both document and element. Coordinates are pixels, and MM converts
 * millimetre parameters to them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lib/classification/nodes.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/satin_stitching.h"
#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"
#include "tests/lib/support.h"
#include "tests/lib/units.h"

namespace korvanell {
namespace {

using test::make_document;
using test::MM;

// A fresh fixture is made for each test. References returned by satin() hold until the test ends:
// growing elements_ moves the pointers in it, not the satins they point to, so one test can use
// several satins together.
class SatinTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::private_home();
        // Without a cache each satin has to work out its stitches itself, so a test cannot pass on
        // the results of another one.
        global_settings().set("cache_size", 0);
    }

    // A satin on a path element of its own document, kept alive with it.
    SatinColumn& satin(const std::string& d, const std::string& attributes = {},
                       const std::string& style = "stroke:#0000ff;fill:none;stroke-width:1",
                       const std::string& wrap = {}) {
        // The parts are pasted between double quotes, so neither d nor style may contain one. The
        // fixed id "s" matters too: it is the seed of the random parameters when none is set.
        std::string path = "<path id=\"s\" d=\"" + d + "\" style=\"" + style + "\" " + attributes + "/>";
        // A transform goes on a group around the path, which makes it an inherited one and leaves
        // the path without a transform attribute of its own.
        if (!wrap.empty()) path = "<g transform=\"" + wrap + "\">" + path + "</g>";
        docs_.push_back(make_document(path));
        // Made directly instead of through node_to_elements, so a path without the satin_column
        // attribute or with a thin stroke becomes a satin here as well.
        elements_.push_back(std::make_unique<SatinColumn>(docs_.back()->get_element_by_id("s")));
        return *elements_.back();
    }

private:
    // Declared before elements_ because members are destroyed in reverse order: the satins go
    // first, then the documents their nodes belong to.
    std::vector<std::unique_ptr<host::Document>> docs_;
    std::vector<std::unique_ptr<SatinColumn>> elements_;
};

// Compares x and y separately, so the points may be up to about 1.4 times the tolerance apart.
void expect_near(Point a, Point b, double tolerance = 1e-6) {
    EXPECT_NEAR(a.x, b.x, tolerance) << a.to_string() << " vs " << b.to_string();
    EXPECT_NEAR(a.y, b.y, tolerance) << a.to_string() << " vs " << b.to_string();
}

double width_of(const PointPair& p) { return p.first.distance(p.second); }

// ---------------------------------------------------------------------------
// Parameters

TEST_F(SatinTest, ParametersWithoutAttributesReadTheirStitchingFallbacks) {
    // With no parameter set, the getters give the values used for stitching, which need not be the
    // defaults shown in the dialog: the running stitch tolerance is 0.2 mm here and 0.1 mm in its
    // declaration.
    SatinColumn& s = satin("M 0,0 L 10,0 M 0,5 L 10,5");
    EXPECT_FALSE(s.satin_column());
    EXPECT_EQ(s.satin_method(), "satin_column");
    // A fraction, although the attribute is written in percent: 15 becomes 0.15.
    EXPECT_EQ(s.short_stitch_inset(), std::vector<double>{0.15});
    EXPECT_DOUBLE_EQ(s.short_stitch_distance(), 0.25 * MM);
    EXPECT_DOUBLE_EQ(s.zigzag_spacing(), 0.4 * MM);
    EXPECT_DOUBLE_EQ(s.running_stitch_length(), 2.5 * MM);
    EXPECT_DOUBLE_EQ(s.running_stitch_tolerance(), 0.2 * MM);
    EXPECT_DOUBLE_EQ(s.running_stitch_position(), 50);
    EXPECT_EQ(s.pull_compensation_px(), SatinColumn::Pair(0, 0));
    EXPECT_EQ(s.push_compensation_px(), SatinColumn::Pair(0, 0));
    EXPECT_EQ(s.reverse_rails(), "automatic");
    EXPECT_FALSE(s.swap_rails());
    EXPECT_TRUE(s.start_at_nearest_point());
    EXPECT_TRUE(s.end_at_nearest_point());
    EXPECT_EQ(s.split_method(), "default");
    // Absent means no limit, which is different from a length of zero.
    EXPECT_FALSE(s.max_stitch_length_px());
    EXPECT_FALSE(s.min_random_split_length_px());
    EXPECT_DOUBLE_EQ(s.split_staggers(), 4);
    // Falls back to the element's id, so the random parameters give the same result each time for
    // the same object.
    EXPECT_EQ(s.random_seed(), "s");
    EXPECT_EQ(s.center_walk_underlay_repeats(), 2);
    EXPECT_DOUBLE_EQ(s.contour_underlay_stitch_length(), 3 * MM);
    EXPECT_DOUBLE_EQ(s.contour_underlay_inset_px().first, 0.4 * MM);
    // Not a default of its own but half the contour inset of 0.4 mm.
    EXPECT_DOUBLE_EQ(s.zigzag_underlay_inset_px().second, 0.2 * MM);
    EXPECT_EQ(s.zigzag_underlay_inset_percent(), SatinColumn::Pair(0, 0));
    EXPECT_FALSE(s.zigzag_underlay_max_stitch_length());
    EXPECT_EQ(s.name(), "SatinColumn");
    EXPECT_EQ(s.element_name(), "Satin Column");
    ASSERT_TRUE(s.color());
    EXPECT_EQ(s.color()->color, host::Color(0, 0, 255));
}

TEST_F(SatinTest, PairParametersServeBothSidesOrOneEach) {
    const struct {
        const char* value;
        // One number serves both sides, two serve one side each, a third is ignored, and text that
        // is no number gives zero on both sides.
        SatinColumn::Pair px;
    } cases[] = {
        {"1", {1 * MM, 1 * MM}},
        {"1 2", {1 * MM, 2 * MM}},
        {"1 2 3", {1 * MM, 2 * MM}},
        {"one", {0, 0}},
    };
    for (const auto& c : cases) {
        // The same value is set on two parameters, so that a case also covers a pair parameter
        // that the assertions below do not read.
        SatinColumn& s =
            satin("M 0,0 L 10,0 M 0,5 L 10,5", std::string("korvanell:pull_compensation_mm=\"") + c.value +
                                                   "\" korvanell:contour_underlay_inset_mm=\"" + c.value + "\"");
        EXPECT_NEAR(s.pull_compensation_px().first, c.px.first, 1e-9) << c.value;
        EXPECT_NEAR(s.pull_compensation_px().second, c.px.second, 1e-9) << c.value;
    }
    // The zig-zag inset is half the contour inset unless it is set itself.
    SatinColumn& s =
        satin("M 0,0 L 10,0 M 0,5 L 10,5",
              "korvanell:contour_underlay_inset_mm=\"1 2\" korvanell:contour_underlay_inset_percent=\"10\"");
    // Half of 1 mm and 2 mm, side by side; the contour percentage of 10 becomes 5 on both sides in
    // the same way.
    EXPECT_NEAR(s.zigzag_underlay_inset_px().first, 0.5 * MM, 1e-9);
    EXPECT_NEAR(s.zigzag_underlay_inset_px().second, 1 * MM, 1e-9);
    EXPECT_EQ(s.zigzag_underlay_inset_percent(), SatinColumn::Pair(5, 5));
}

TEST_F(SatinTest, ParameterLimits) {
    SatinColumn& s =
        satin("M 0,0 L 10,0 M 0,5 L 10,5",
              "korvanell:short_stitch_inset=\"15 80\" korvanell:center_walk_underlay_repeats=\"2.5\" "
              "korvanell:running_stitch_position=\"150\" korvanell:zigzag_spacing_mm=\"0\" "
              "korvanell:max_stitch_length_mm=\"3\" korvanell:min_random_split_length_mm=\"5\" "
              "korvanell:random_split_jitter_percent=\"-4\" korvanell:random_zigzag_spacing_percent=\"-3\" "
              "korvanell:random_width_increase_percent=\"10 20\" korvanell:random_seed=\"abc\"");
    // 15 becomes 0.15, while 80 is cut down to the limit of one half.
    EXPECT_EQ(s.short_stitch_inset(), (std::vector<double>{0.15, 0.5}));
    // The fraction is dropped: 2.5 repeats are 2.
    EXPECT_EQ(s.center_walk_underlay_repeats(), 2);
    EXPECT_DOUBLE_EQ(s.running_stitch_position(), 100);
    // A spacing of zero is raised to 0.01 px, so plotting always has a positive step to advance
    // by.
    EXPECT_DOUBLE_EQ(s.zigzag_spacing(), 0.01);
    EXPECT_NEAR(*s.max_stitch_length_px(), 3 * MM, 1e-9);
    // The shortest random split cannot exceed the longest stitch: 5 mm is lowered to the maximum
    // of 3 mm.
    EXPECT_NEAR(*s.min_random_split_length_px(), 3 * MM, 1e-9);
    // Negative percentages count as zero.
    EXPECT_DOUBLE_EQ(s.random_split_jitter(), 0);
    EXPECT_DOUBLE_EQ(s.random_zigzag_spacing(), 0);
    EXPECT_EQ(s.random_width_increase(), SatinColumn::Pair(0.1, 0.2));
    EXPECT_EQ(s.random_seed(), "abc");

    SatinColumn& t = satin("M 0,0 L 10,0 M 0,5 L 10,5",
                           "korvanell:short_stitch_inset=\"15 x\" korvanell:center_walk_underlay_repeats=\"0\" "
                           "korvanell:max_stitch_length_mm=\"0\" korvanell:min_random_split_length_mm=\"1\"");
    // An entry that cannot be read is left out and the readable ones are kept.
    EXPECT_EQ(t.short_stitch_inset(), std::vector<double>{0.15});
    // At least one pass is sewn, even when zero is asked for.
    EXPECT_EQ(t.center_walk_underlay_repeats(), 1);
    // A maximum of zero switches the limit off. The random minimum of 1 mm is then absent too,
    // since it has meaning only together with a maximum.
    EXPECT_FALSE(t.max_stitch_length_px());
    EXPECT_FALSE(t.min_random_split_length_px());
}

TEST_F(SatinTest, DeclarationsShowTheDialogDefaultsTabsAndSplitMethodRows) {
    const auto params = SatinColumn::get_params();
    // Returns a reference into params, which has to outlive it. For an unknown name it records a
    // failure and hands back the first parameter, so that the test can go on and report the rest.
    auto find = [&](const std::string& name) -> const Param& {
        for (const auto& d : params)
            if (d.param->name == name) return *d.param;
        ADD_FAILURE() << name;
        return *params.front().param;
    };
    // The base element's parameters are subtracted, which leaves those of the satin itself. Adding
    // or removing one means changing the number below.
    std::size_t own = params.size() - EmbroideryElement::get_params().size();
    EXPECT_EQ(own, 40u);
    // The declarations come sorted by property name, not in the order in which the dialog shows
    // them.
    EXPECT_TRUE(std::is_sorted(params.begin(), params.end(),
                               [](const auto& a, const auto& b) { return a.property < b.property; }));
    EXPECT_EQ(find("running_stitch_tolerance_mm").default_value, 0.1);
    EXPECT_EQ(find("swap_satin_rails").default_value, "false");
    // The toggle that makes an element a satin has a null default, which is not the same as the
    // "false" of the toggle above.
    EXPECT_TRUE(find("satin_column").default_value.is_null());
    EXPECT_EQ(find("satin_column").type, "toggle");
    EXPECT_EQ(find("reverse_rails").options.size(), 5u);
    EXPECT_EQ(find("satin_method").options.size(), 4u);
    EXPECT_EQ(find("zigzag_spacing_mm").unit, "mm/cycle");
    EXPECT_EQ(find("pull_compensation_mm").unit, "mm (each side)");
    EXPECT_FALSE(find("zigzag_spacing_mm").group);
    EXPECT_EQ(find("contour_underlay_inset_mm").group, "Contour Underlay");
    EXPECT_EQ(find("center_walk_underlay_repeats").group, "Center-Walk Underlay");
    EXPECT_EQ(find("zigzag_underlay_inset_mm").group, "Zig-zag Underlay");
    using Select = std::vector<std::pair<std::string, std::string>>;
    // A row with select items belongs to one choice of the split method; max_stitch_length_mm
    // below has none and so is tied to no method.
    EXPECT_EQ(find("random_split_phase").select_items, (Select{{"split_method", "default"}}));
    EXPECT_EQ(find("split_staggers").select_items, (Select{{"split_method", "staggered"}}));
    EXPECT_FALSE(find("max_stitch_length_mm").select_items);
    EXPECT_EQ(find("contour_underlay_stitch_tolerance_mm").tooltip->back(), ' ');
    EXPECT_TRUE(
        find("center_walk_underlay_stitch_tolerance_mm").tooltip->ends_with("rounded.Defaults to stitch length."));
}

// ---------------------------------------------------------------------------
// Geometry

TEST_F(SatinTest, SingleStrokeBecomesRailsAndARung) {
    SatinColumn& s = satin("M 10,50 L 110,50", {}, "stroke:#0000ff;fill:none;stroke-width:4mm");
    const auto& subpaths = s.filtered_subpaths();
    // One stroke turns into two rails and one rung.
    ASSERT_EQ(subpaths.size(), 3u);
    ASSERT_EQ(s.rails().size(), 2u);
    // Rails 2 mm either side, in the path's direction.
    for (std::size_t k = 0; k < 2; ++k) {
        // Half of the 4 mm stroke width on either side of the line at y = 50, with rail 0 on the
        // side of smaller y.
        const double y = 50 + (k == 0 ? -2 : 2) * MM;
        expect_near(s.rails()[k].front(), {10, y});
        expect_near(s.rails()[k].back(), {110, y});
    }
    ASSERT_EQ(s.rungs().size(), 1u);
    // 20 % longer than the 4 mm width, so the rung reaches 0.4 mm beyond either rail and is sure
    // to cross both.
    EXPECT_NEAR(s.rungs()[0].front().distance(s.rungs()[0].back()), 4.8 * MM, 1e-6);
    // The rung stands in the middle of the stroke: halfway from 10 to 110 is 60.
    expect_near((s.rungs()[0].front() + s.rungs()[0].back()) * 0.5, {60, 50});
}

TEST_F(SatinTest, ClosedStrokeWritesOutAsRailsAndRungs) {
    SatinColumn& s = satin("M 20,20 H 120 V 120 H 20 Z", {}, "stroke:#0000ff;fill:none;stroke-width:10");
    ASSERT_GE(s.filtered_subpaths().size(), 3u);
    auto copy = s.apply_transform();
    ASSERT_TRUE(copy);
    const std::string d = *copy->node.get("d");
    // A closed stroke has closed rails, but the path data must not close them with a Z.
    EXPECT_EQ(d.find_first_of("Zz"), std::string::npos) << d;
    // Reading the written path gives the same number of subpaths again, so a converted stroke is
    // not converted a second time.
    EXPECT_EQ(copy->paths().size(), s.filtered_subpaths().size());
    EXPECT_EQ(copy->rails().size(), 2u);
    EXPECT_FALSE(copy->flattened_sections().empty());
}

TEST_F(SatinTest, SynthesizedRungsComeFromTheRailNodes) {
    // Four nodes each: rungs through the second and third nodes, 10 % longer than the gap.
    SatinColumn& four = satin("M 0,0 L 10,0 L 20,0 L 30,0 M 0,10 L 10,10 L 20,10 L 30,10");
    ASSERT_EQ(four.rungs().size(), 2u);
    // The gap is 10 px and the rung 11 px long, half a pixel beyond each rail: from -0.5 to 10.5.
    expect_near(four.rungs()[0][0], {10, -0.5});
    expect_near(four.rungs()[0][1], {10, 10.5});
    expect_near(four.rungs()[1][0], {20, -0.5});

    // Two nodes each: one rung 0.2 px after the start, taken after the reversal of rail 1.
    SatinColumn& two = satin("M 0,0 L 30,0 M 30,10 L 0,10");
    // Rail 1 is drawn from right to left and has to be turned before a rung is placed near the
    // start.
    EXPECT_EQ(two._get_rails_to_reverse(), std::make_pair(false, true));
    ASSERT_EQ(two.rungs().size(), 1u);
    // Taken 0.2 px along each rail. Without the turn the rung would run from x = 0.2 to x = 29.8,
    // with its middle at 15.
    expect_near((two.rungs()[0][0] + two.rungs()[0][1]) * 0.5, {0.2, 5});

    // Three and five nodes: the inner nodes paired by position.
    SatinColumn& uneven = satin("M 0,0 L 15,0 L 30,0 M 0,10 L 5,10 L 10,10 L 20,10 L 30,10");
    ASSERT_EQ(uneven.rungs().size(), 1u);
    // The shorter rail has one inner node, so there is one rung. It joins the first inner nodes,
    // (15,0) and (5,10), whose middle is (10,5).
    expect_near((uneven.rungs()[0][0] + uneven.rungs()[0][1]) * 0.5, {10, 5});
}

TEST_F(SatinTest, RailDetection) {
    const struct {
        const char* d;
        // Positions among the subpaths in drawing order, counted from zero; the order matters too,
        // as the first index becomes rail 0. In the third case the rung is 200 px long and the
        // rails 5 px, so picking the longest subpaths would choose wrongly.
        std::vector<std::size_t> rails;
    } cases[] = {
        // two rungs: the two longest subpaths, longest first
        {"M 0,-1 L 0,11 M 0,0 L 30,0 M 5,-1 L 5,11 M 0,10 L 40,10", {3, 1}},
        // three rungs: the subpaths that cross more than two others
        {"M 2,-1 L 2,11 M 0,0 L 30,0 M 15,-1 L 15,11 M 0,10 L 30,10 M 28,-1 L 28,11", {1, 3}},
        // one rung: the subpaths crossing exactly one other (the rung is the longest)
        {"M 0,0 L 5,0 M 2,-100 L 2,100 M 0,10 L 5,10", {0, 2}},
        // no rungs
        {"M 0,0 L 30,0 M 0,10 L 30,10", {0, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(satin(c.d).rail_indices(), c.rails) << c.d;
}

TEST_F(SatinTest, ReversalFlags) {
    const struct {
        const char* reverse;
        // Whether rail 0 and rail 1 are reversed. These rails run in opposite directions, so
        // "automatic" turns the second one. An unknown word such as "sideways" reverses nothing.
        std::pair<bool, bool> flags;
    } cases[] = {{"automatic", {false, true}}, {"none", {false, false}}, {"first", {true, false}},
                 {"second", {false, true}},    {"both", {true, true}},   {"sideways", {false, false}}};
    for (const auto& c : cases) {
        SatinColumn& s =
            satin("M 0,0 L 30,0 M 30,10 L 0,10", std::string("korvanell:reverse_rails=\"") + c.reverse + "\"");
        EXPECT_EQ(s._get_rails_to_reverse(), c.flags) << c.reverse;
    }
    SatinColumn& opposite = satin("M 0,0 L 30,0 M 30,10 L 0,10");
    // Once turned, rail 1 starts at (0,10), beside the start of rail 0.
    expect_near(opposite.line_string_rails()[1].first_coord(), {0, 10});
    // Not reversed: the pairs connect the start of rail 0 with the end of rail 1.
    SatinColumn& kept = satin("M 0,0 L 30,0 M 30,10 L 0,10", "korvanell:reverse_rails=\"none\"");
    const auto pairs = kept.plot_points_on_rails(1.0);
    ASSERT_FALSE(pairs.empty());
    expect_near(pairs.front().second, {30, 10});
    // Rails that already run the same way are left alone by the automatic setting.
    EXPECT_TRUE(satin("M 0,0 L 30,0 M 0,10 L 30,10").line_string_rails()[1].first_coord() == Point(0, 10));
}

TEST_F(SatinTest, SwapExchangesRailsSoOneSidedValuesChangeSides) {
    SatinColumn& s = satin("M 0,0 L 30,0 M 0,10 L 30,10",
                           "korvanell:swap_satin_rails=\"true\" korvanell:pull_compensation_mm=\"1 0\"");
    // Swapping takes effect in rails() already, so whatever is built on the rails sees the
    // exchanged order.
    expect_near(s.rails()[0].front(), {0, 10});
    const auto pairs = s.plot_points_on_rails(5.0, s.pull_compensation_px());
    ASSERT_FALSE(pairs.empty());
    for (const auto& p : pairs) {
        // The one-sided 1 mm goes to the first rail. After the swap that is the one at y = 10, and
        // it moves outwards, away from the column; the other stays at 0.
        EXPECT_NEAR(p.first.y, 10 + MM, 1e-6);
        EXPECT_NEAR(p.second.y, 0, 1e-6);
    }
}

TEST_F(SatinTest, PushCompensation) {
    const struct {
        // The first number applies to the start and the second to the end; a single one serves
        // both. Positive values shorten the column and negative ones lengthen it.
        const char* value;
        double start, end;  // x of the rails' ends after compensation
    } cases[] = {
        {"1 2", 1 * MM, 100 - 2 * MM},
        {"-1", -1 * MM, 100 + 1 * MM},
        {"60", 0, 100},  // would leave less than half a pixel: unchanged
    };
    for (const auto& c : cases) {
        SatinColumn& s =
            satin("M 0,0 L 100,0 M 0,10 L 100,10", std::string("korvanell:push_compensation_mm=\"") + c.value + "\"");
        const auto& sections = s.flattened_sections();
        ASSERT_FALSE(sections.empty()) << c.value;
        // The first section holds the start of the rails and the last one their end, so both ends
        // are seen however many sections there are.
        EXPECT_NEAR(sections.front().first.front().x, c.start, 1e-6) << c.value;
        EXPECT_NEAR(sections.back().first.back().x, c.end, 1e-6) << c.value;
        EXPECT_NEAR(sections.back().second.back().x, c.end, 1e-6) << c.value;
    }
    // Lengthening follows the end segments.
    Geometry bent = SatinColumn::_apply_push_comp(Geometry::line_string({{0, 0}, {10, 0}, {10, 10}}), -2, -3);
    // The start moves 2 px backwards along the first segment, to (-2,0), and the end 3 px onwards
    // along the last one, which runs down, to (10,13). The old end points stay in the line as
    // vertices.
    EXPECT_EQ(bent.coords(), (std::vector<Point>{{-2, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 13}}));
}

TEST_F(SatinTest, SectionsAreCutAtTheRungs) {
    SatinColumn& s = satin("M 0,0 L 90,0 M 0,10 L 90,10 M 30,-1 L 30,11 M 60,-1 L 60,11 M 80,-1 L 80,11");
    const auto& sections = s.flattened_sections();
    // Three rungs cut the column into four sections, in order from the start.
    ASSERT_EQ(sections.size(), 4u);
    // The second section runs from the rung at x = 30 to the one at x = 60, on both rails.
    EXPECT_NEAR(sections[1].first.front().x, 30, 1e-9);
    EXPECT_NEAR(sections[1].second.back().x, 60, 1e-9);
}

// The rails are cut where each rung first meets them, found without walking whole rails; the
// cuts must fall exactly where the plain search over whole rails puts them.
TEST_F(SatinTest, SectionsOfALongWavySatinAreCutExactlyAtTheRungs) {
    // A wave 20 px high to either side with a period of about 314 px, so 1200 px hold almost four
    // waves and a rung has to be matched to the right stretch of rail.
    auto y = [](double x) { return 20.0 * std::sin(x / 50.0) + 30.0; };
    std::string rail0 = "M", rail1 = " M", rungs;
    // A vertex every 3 px, 401 on each rail. The rung at x = 300 therefore goes through a vertex,
    // while most others meet a rail between two vertices.
    for (int x = 0; x <= 1200; x += 3) {
        rail0 += " " + std::to_string(x) + "," + std::to_string(y(x));
        rail1 += " " + std::to_string(x) + "," + std::to_string(y(x) + 10.0);
    }
    // Straight rungs at odd places, one through a rail vertex, one slanted, and a bent one.
    for (int x = 7; x < 1200; x += 37)
        rungs += " M " + std::to_string(x) + "," + std::to_string(y(x) - 3) + " L " + std::to_string(x + 2) + "," +
                 std::to_string(y(x) + 13);
    rungs += " M 300,0 L 300,80 M 611,0 L 640,90 M 900,0 L 905,40 L 901,80";
    for (const char* push : {"0", "1.5", "-2"}) {
        // The cuts are checked with unchanged, shortened and lengthened rails, because push
        // compensation moves the point from which distances along a rail are measured.
        SatinColumn& s = satin(rail0 + rail1 + rungs, std::string("korvanell:push_compensation_mm=\"") + push + "\"");
        const auto [start, end] = s.push_compensation_px();
        std::vector<Geometry> rails;
        std::vector<Geometry> parts;
        for (const auto& rail : s.line_string_rails()) {
            // Compensation comes before cutting, as the distances below are measured along the
            // compensated rails.
            rails.push_back(SatinColumn::_apply_push_comp(rail, start, end));
            // multi_line_string takes over the parts, so it gets clones; the rails themselves are
            // still needed for projecting and cutting.
            parts.push_back(rails.back().clone());
        }
        ASSERT_EQ(rails.size(), 2u);
        const Geometry both = Geometry::multi_line_string(std::move(parts));
        std::vector<double> distances[2];
        for (const auto& rung : s.line_string_rungs()) {
            const Geometry hits = rung.intersection(both);
            // A rung that meets the rails at more than two points has no single place to cut, so
            // it gives no cut at all.
            if (hits.type() == geos::GeomType::MultiPoint && hits.num_geometries() > 2) continue;
            // The second of the nearest points lies on the rail; projecting it gives the distance
            // from the rail's start at which to cut. Both rails get a distance for the same rung,
            // which keeps their pieces paired.
            for (std::size_t k = 0; k < 2; ++k)
                distances[k].push_back(rails[k].project(rung.nearest_points(rails[k])[1]));
        }
        const auto pieces0 = cut_multiple(rails[0], distances[0]), pieces1 = cut_multiple(rails[1], distances[1]);
        std::vector<SatinSection> want;
        // A section needs a piece of both rails. If either is absent, the pair is left out and
        // those after it still match up by index.
        for (std::size_t i = 0; i < std::min(pieces0.size(), pieces1.size()); ++i)
            if (pieces0[i] && pieces1[i]) want.emplace_back(pieces0[i]->coords(), pieces1[i]->coords());
        // There are 33 regular rungs and three extra ones. This guards against a comparison that
        // passes because both sides found next to nothing.
        EXPECT_GE(want.size(), 30u) << push;
        // Compared without tolerance: the faster search must give the very same numbers.
        EXPECT_TRUE(s.flattened_sections() == want) << push;
    }
}

// A split satin's pieces are copies outside the document, with their points already in
// document coordinates: a scaled and shifted viewBox must not move them again, and a piece
// split once more is still a satin.
TEST_F(SatinTest, PiecesOfASplitSatinStayWhereTheSatinWasInAScaledDocument) {
    auto doc = host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:korvanell="http://korvanell.org/namespace" )"
        R"(width="200" height="100" viewBox="10 0 100 50"><path id="s" d="M 10,10 L 90,10 M 10,20 L 90,20 )"
        R"(M 30,5 L 30,25 M 70,5 L 70,25" korvanell:satin_column="true" style="stroke:#000000;fill:none"/></svg>)");
    const SatinColumn whole(doc->get_element_by_id("s"));
    ASSERT_EQ(whole.rails().size(), 2u);
    // The viewBox scales by 2 and shifts x by 10: the drawn (10,10) becomes (2 * 10 - 10, 2 * 10),
    // which is (10,20), and x = 90 becomes 170.
    EXPECT_EQ(whole.rails()[0].front(), Point(10, 20));
    EXPECT_EQ(whole.rails()[0].back(), Point(170, 20));
    const auto halves = whole.split(0.5);
    // Either half may be absent, and both are dereferenced below.
    ASSERT_TRUE(halves[0] && halves[1]);
    double left = INFINITY, right = -INFINITY;
    for (const auto& half : halves) {
        ASSERT_EQ(half->rails().size(), 2u);
        for (const auto& rail : half->rails()) {
            for (const Point& p : rail) {
                left = std::min(left, p.x);
                right = std::max(right, p.x);
                // The rails lie at y = 20 and y = 40 after one scaling; a second one would put
                // them at 40 and 80.
                EXPECT_TRUE(p.y == 20 || p.y == 40) << p.to_string();
            }
        }
    }
    // The halves together reach from one end of the whole satin to the other, so nothing was moved
    // or lost at the ends.
    EXPECT_NEAR(left, 10, 1e-9);
    EXPECT_NEAR(right, 170, 1e-9);
    const auto quarters = halves[0]->split(0.5);
    ASSERT_TRUE(quarters[0]);
    // The copy has to carry the satin attribute along, also after the second split.
    EXPECT_TRUE(quarters[0]->satin_column());
    EXPECT_EQ(quarters[0]->rails().size(), 2u);
}

TEST_F(SatinTest, PairsKeepTheSpacingFromStartToEnd) {
    // 10 mm long, 4 mm wide.
    SatinColumn& s = satin("M 0,0 L " + std::to_string(10 * MM) + ",0 M 0," + std::to_string(4 * MM) + " L " +
                           std::to_string(10 * MM) + "," + std::to_string(4 * MM));
    const auto pairs = s.plot_points_on_rails(s.zigzag_spacing());
    // 10 mm at 0.4 mm are 25 gaps and so 26 pairs; one more or less is allowed for rounding at the
    // end.
    ASSERT_GE(pairs.size(), 25u);
    ASSERT_LE(pairs.size(), 27u);
    expect_near(pairs.front().first, {0, 0});
    expect_near(pairs.back().first, {10 * MM, 0});
    // The last gap is left out because it takes up what remains of the length and may be shorter
    // than the others.
    for (std::size_t i = 1; i + 1 < pairs.size(); ++i)
        EXPECT_NEAR(pairs[i].first.x - pairs[i - 1].first.x, 0.4 * MM, 0.02 * MM) << i;
    // A closing pair very near the one before it would pile up stitches, so the last gap must stay
    // above 0.1 mm.
    const double last_gap = pairs.back().first.x - pairs[pairs.size() - 2].first.x;
    EXPECT_GT(last_gap, 0.1 * MM);
    // Equal arguments give equal pairs; a spacing of nothing gives none.
    EXPECT_EQ(s.plot_points_on_rails(s.zigzag_spacing()), pairs);
    // A zero step gives an empty list instead of a loop that never gets ahead.
    EXPECT_TRUE(s.plot_points_on_rails(0).empty());
}

TEST_F(SatinTest, SectionsContinueTheRhythmAcrossRungs) {
    SatinColumn& s = satin("M 0,0 L 100,0 M 0,10 L 100,10 M 33.3,-1 L 33.3,11 M 50,-1 L 50,11 M 71,-1 L 71,11");
    const auto pairs = s.plot_points_on_rails(2.0);
    // 33.3 is no multiple of 2. If the spacing started afresh at each rung, there would be a gap
    // of 1.3 px from 32 to 33.3.
    for (std::size_t i = 1; i + 1 < pairs.size(); ++i)
        EXPECT_NEAR(pairs[i].first.x - pairs[i - 1].first.x, 2.0, 0.1) << i;
}

TEST_F(SatinTest, OffsetsWidenOrMeetInTheMiddle) {
    SatinColumn& s = satin("M 0,0 L 50,0 M 0,10 L 50,10");
    // The second argument is in pixels and widens both sides: 0.2 mm twice makes 0.4 mm.
    for (const auto& p : s.plot_points_on_rails(5.0, {0.2 * MM, 0.2 * MM}))
        EXPECT_NEAR(width_of(p), 10 + 0.4 * MM, 1e-9);
    // The third argument is a share of the width. At -0.6 each side would move 6 of the 10 px
    // inwards and pass the other, so both stop in the middle at y = 5.
    for (const auto& p : s.plot_points_on_rails(5.0, {0, 0}, {-0.6, -0.6})) {
        EXPECT_NEAR(width_of(p), 0, 1e-9);
        EXPECT_NEAR(p.first.y, 5, 1e-9);
    }
}

TEST_F(SatinTest, RandomWidthStaysInRangeAndRepeats) {
    SatinColumn& s = satin("M 0,0 L 50,0 M 0,10 L 50,10", "korvanell:random_width_increase_percent=\"10\"");
    const auto pairs = s.plot_points_on_rails(1.0, {0, 0}, {0, 0}, true);
    ASSERT_FALSE(pairs.empty());
    bool varied = false;
    for (const auto& p : pairs) {
        EXPECT_GE(width_of(p), 10 - 1e-9);
        // Up to 10 % is added on either side of the 10 px width, which makes 12 px at most; the
        // width is never reduced.
        EXPECT_LE(width_of(p), 12 + 1e-9);
        varied = varied || std::abs(width_of(p) - 10) > 0.01;
    }
    // A satin that ignored the parameter would stay at 10 px and pass both range checks, so at
    // least one pair has to differ.
    EXPECT_TRUE(varied);
    SatinColumn& again = satin("M 0,0 L 50,0 M 0,10 L 50,10", "korvanell:random_width_increase_percent=\"10\"");
    // A second satin with the same id has the same seed and so gets the same random widths.
    EXPECT_EQ(again.plot_points_on_rails(1.0, {0, 0}, {0, 0}, true), pairs);
}

TEST_F(SatinTest, CenterLines) {
    SatinColumn& s = satin("M 0,0 L 50,0 M 0,10 L 50,10", "korvanell:running_stitch_position=\"20\"");
    // The centre line stays in the middle and takes no notice of the running stitch position.
    for (const Point& p : s.center_line().coords()) EXPECT_NEAR(p.y, 5, 1e-9);
    const auto walk = s.offset_center_line().coords();
    ASSERT_GE(walk.size(), 2u);
    // A position of 20 puts the walk at 20 % of the width measured from rail 0, which is y = 2.
    for (const Point& p : walk) EXPECT_NEAR(p.y, 2, 1e-9);
    expect_near(walk.front(), {0, 2});
    // The last pair lies within 0.1 mm of the end, which then adds none of its own.
    expect_near(walk.back(), {50, 2}, 0.1 * MM);
    // No step may be longer than the default running stitch length of 2.5 mm; shorter ones are
    // allowed.
    for (std::size_t i = 1; i < walk.size(); ++i) EXPECT_LE(walk[i - 1].distance(walk[i]), 2.5 * MM + 1e-9);
    EXPECT_EQ(s.compensated_shape().num_geometries(), 2u);
}

TEST_F(SatinTest, CutPointsAreWholePairs) {
    // Nine spacings long: exactly ten pairs.
    SatinColumn& s =
        satin("M 0,0 L 90,0 M 0,10 L 90,10", "korvanell:zigzag_spacing_mm=\"" + std::to_string(10 / MM) + "\"");
    const auto pairs = s.plot_points_on_rails(s.zigzag_spacing());
    ASSERT_EQ(pairs.size(), 10u);
    // The cut falls on a plotted pair and not between two: half of the length is the pair at x =
    // 50.
    EXPECT_EQ(s.find_cut_points(0.5), pairs[5]);
    EXPECT_EQ(s.find_cut_points(0.0), pairs[0]);
    EXPECT_EQ(s.find_cut_points(1.0), pairs[9]);
    // Positions past either end are held to the last or first pair, and one that is not a number
    // counts as the start.
    EXPECT_EQ(s.find_cut_points(7.0), pairs[9]);
    EXPECT_EQ(s.find_cut_points(-1.0), pairs[0]);
    EXPECT_EQ(s.find_cut_points(std::nan("")), pairs[0]);
    EXPECT_EQ(s.find_cut_points(Point(31, 12)), pairs[3]);  // nearest to a rail-1 entry
    // The point (49,-3) is nearest to (50,0), the rail 0 end of pair 5, so both rails are
    // searched.
    EXPECT_EQ(s.find_cut_points(Point(49, -3)), pairs[5]);
}

// ---------------------------------------------------------------------------
// Editing

TEST_F(SatinTest, SplitAtTheStartLeavesTheWholeSatinSecond) {
    SatinColumn& s = satin("M 0,0 L 90,0 M 0,10 L 90,10 M 30,-1 L 30,11 M 60,-1 L 60,11 M 80,-1 L 80,11");
    auto parts = s.split(0.0);
    // Nothing lies before a cut at the start, so the first part is absent rather than an empty
    // satin.
    EXPECT_FALSE(parts[0]);
    ASSERT_TRUE(parts[1]);
    const auto subpaths = parts[1]->paths();
    // Two rails and the three rungs, written in this order.
    ASSERT_EQ(subpaths.size(), 5u);
    EXPECT_EQ(subpaths[0], (std::vector<Point>{{0, 0}, {90, 0}}));
    EXPECT_EQ(subpaths[1], (std::vector<Point>{{0, 10}, {90, 10}}));
    EXPECT_EQ(subpaths[2], s.rungs()[0]);
}

TEST_F(SatinTest, SplitInTheMiddleKeepsCrossingRungsAndAddsWhatIsMissing) {
    // Of the rungs at 10, 20 and 90, two lie before the middle and one after it.
    SatinColumn& s = satin("M 0,0 L 100,0 M 0,10 L 100,10 M 10,-1 L 10,11 M 20,-1 L 20,11 M 90,-1 L 90,11");
    auto parts = s.split(0.5);
    ASSERT_TRUE(parts[0]);
    ASSERT_TRUE(parts[1]);
    // Two rungs of the satin lie in the first part: one more is added 0.3 px from its start.
    const auto first = parts[0]->paths();
    ASSERT_EQ(first.size(), 5u);
    EXPECT_NEAR(first[4][0].x, 0.3, 1e-9);
    // One rung lies in the second part: it keeps it alone.
    const auto second = parts[1]->paths();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_NEAR(second[2][0].x, 90, 1e-9);
    // The first part's rail ends where the second part's begins, so there is neither gap nor
    // overlap between them.
    EXPECT_NEAR(first[0].back().x, second[0].front().x, 1e-9);
    for (const auto& part : parts) {
        // The parts are not placed in the document. Their points are already in document
        // coordinates, so a transform on them would be applied twice.
        EXPECT_FALSE(part->node.parent());
        EXPECT_FALSE(part->node.has("transform"));
        EXPECT_EQ(part->rails().size(), 2u);
    }

    // Without rungs a part gets three: near the start, in the middle and near the end.
    SatinColumn& bare = satin("M 0,0 L 100,0 M 0,10 L 50,10 L 100,10");
    ASSERT_TRUE(bare.rungs().empty());
    auto halves = bare.split(0.5);
    ASSERT_TRUE(halves[0]);
    // Two rails and the three added rungs.
    EXPECT_EQ(halves[0]->paths().size(), 5u);
}

TEST_F(SatinTest, SplitOfOppositeRailsPairsTheRightPieces) {
    SatinColumn& s = satin("M 0,0 L 100,0 M 100,10 L 0,10");
    auto parts = s.split(0.5);
    ASSERT_TRUE(parts[0]);
    ASSERT_TRUE(parts[1]);
    // Rail 0 from its start to the cut; rail 1 from the cut to its end (near rail 0's start),
    // with the rung made from the rails' first nodes.
    const auto first = parts[0]->paths();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].front(), Point(0, 0));
    EXPECT_EQ(first[1].back(), Point(0, 10));
    // The second part gets three rungs, which measure their end on rail 1 from its far end.
    const auto second = parts[1]->paths();
    ASSERT_EQ(second.size(), 5u);
    // Read from the result because the cut falls on a plotted pair, which need not be exactly at
    // 50.
    const double cut = second[0].front().x;
    EXPECT_NEAR(cut, 50, 1);
    EXPECT_EQ(second[1].front(), Point(100, 10));
    // The added rungs stand 0.3 px inside either end and halfway between cut and end, here at
    // about 50.3, 75 and 99.7.
    const double rung_x[] = {cut + 0.3, (cut + 100) / 2, 99.7};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(second[2 + i][0].x, rung_x[i], 1e-9) << i;
        EXPECT_NEAR(second[2 + i][1].x, rung_x[i], 1e-9) << i;
    }
}

TEST_F(SatinTest, SplitWithoutPairsGivesTwoAbsentParts) {
    // Two subpaths of a single point each have no length, so there is nothing to plot. Splitting
    // and the geometry queries then give absent or empty results and do not throw.
    SatinColumn& s = satin("M 5,5 M 7,7");
    auto parts = s.split(0.5);
    EXPECT_FALSE(parts[0]);
    EXPECT_FALSE(parts[1]);
    EXPECT_FALSE(s.find_cut_points(0.5));
    EXPECT_TRUE(s.flattened_sections().empty());
    EXPECT_TRUE(s.center_line().is_empty());
    EXPECT_TRUE(s.compensated_shape().is_empty());
}

TEST_F(SatinTest, ReverseWithoutRungsExchangesRailsAndAddsOneRung) {
    SatinColumn& s = satin("M 0,0 L 30,0 M 0,10 L 15,10 L 30,10", {}, "stroke:#0000ff;fill:none", "translate(5,7)");
    EXPECT_TRUE(s.rungs().empty());
    auto reversed = s.reverse();
    ASSERT_TRUE(reversed);
    EXPECT_FALSE(reversed->node.parent());
    // The translation has been worked into the points, so the copy must not carry it any more.
    EXPECT_FALSE(reversed->node.has("transform"));
    const auto subpaths = reversed->paths();
    ASSERT_EQ(subpaths.size(), 3u);
    // The former rail 1 comes first and runs backwards: its last node (30,10), moved by (5,7),
    // becomes the first, (35,17).
    EXPECT_EQ(subpaths[0], (std::vector<Point>{{35, 17}, {20, 17}, {5, 17}}));
    EXPECT_EQ(subpaths[1], (std::vector<Point>{{35, 7}, {5, 7}}));
    // The rung stands 0.2 px from the new start at x = 35 and is 11 px long, 10 % more than the
    // gap.
    expect_near((subpaths[2][0] + subpaths[2][1]) * 0.5, {34.8, 12});
    EXPECT_NEAR(subpaths[2][0].distance(subpaths[2][1]), 11, 1e-9);
}

TEST_F(SatinTest, ReverseWithRungsKeepsThemAndTheRailOrder) {
    SatinColumn& s = satin("M 0,0 L 30,0 M 0,10 L 30,10 M 10,-1 L 10,11 M 20,-1 L 20,11 M 25,-1 L 25,11");
    auto reversed = s.reverse();
    ASSERT_TRUE(reversed);
    const auto subpaths = reversed->paths();
    ASSERT_EQ(subpaths.size(), 5u);
    // With rungs present the rails keep their places and only their direction changes.
    EXPECT_EQ(subpaths[0], (std::vector<Point>{{30, 0}, {0, 0}}));
    EXPECT_EQ(subpaths[1], (std::vector<Point>{{30, 10}, {0, 10}}));
    EXPECT_EQ(subpaths[2], s.rungs()[0]);
    const auto pairs = reversed->plot_points_on_rails(2.0);
    ASSERT_FALSE(pairs.empty());
    // Plotting now begins at x = 30. Both rails were turned, so they still run the same way and
    // the automatic reversal leaves them as they are.
    expect_near(pairs.front().first, {30, 0});

    // A single rail (a stroke that does not convert): an unchanged copy.
    SatinColumn& dot = satin("M 3,3 L 3.2,3", {}, "stroke:#0000ff;fill:none;stroke-width:10");
    auto copy = dot.reverse();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->paths(), dot.filtered_subpaths());
}

TEST_F(SatinTest, FlipExchangesTheRails) {
    // The rails are the first and the last subpath here, with the rungs between them.
    SatinColumn& s = satin("M 0,0 L 30,0 M 10,-1 L 10,11 M 20,-1 L 20,11 M 25,-1 L 25,11 M 0,10 L 30,10");
    auto flipped = s.flip();
    ASSERT_TRUE(flipped);
    const auto subpaths = flipped->paths();
    ASSERT_EQ(subpaths.size(), 5u);
    // The rails change places within the list, so the rungs keep their positions 1 to 3.
    EXPECT_EQ(subpaths[0], (std::vector<Point>{{0, 10}, {30, 10}}));
    EXPECT_EQ(subpaths[4], (std::vector<Point>{{0, 0}, {30, 0}}));
    EXPECT_EQ(flipped->rails()[0], s.rails()[1]);
}

TEST_F(SatinTest, FilteredRungsCrossBothRailsOnce) {
    const SatinColumn::PointLists rails{{{0, 0}, {30, 0}}, {{0, 10}, {30, 10}}};
    const SatinColumn::PointLists rungs{{{5, -1}, {5, 11}}, {{10, -1}, {10, 5}}, {{15, 5}}};
    // The second rung stops at y = 5 and reaches one rail, and the third is a single point that
    // crosses nothing, so just the first is kept.
    EXPECT_EQ(SatinColumn::_get_filtered_rungs(rails, rungs), (SatinColumn::PointLists{{{5, -1}, {5, 11}}}));
}

// ---------------------------------------------------------------------------
// Stitching

// A straight satin 100 px long and 10 mm wide: rail 0 along y = 0, rail 1 along y = W.
// (10 mm written on the rails' snapping grid.)
constexpr double W = 37.79528;
// Repeats the digits of W, as a string literal cannot take them from the constant; the two have to
// be changed together.
const std::string STRAIGHT = "M 0,0 L 100,0 M 0,37.79528 L 100,37.79528";

// The runs of stitches carrying `tag` between the edge stitches, one list per stitch between
// two edges.
std::vector<std::vector<Point>> splits_between_edges(const StitchGroup& g, const std::string& edge,
                                                     const std::string& split) {
    // Split stitches before the first edge belong to no run and are dropped, and stitches with
    // neither tag are passed over. Two neighbouring edges give an empty run, so n edges make n - 1
    // runs.
    std::vector<std::vector<Point>> runs;
    for (const auto& s : g.stitches) {
        if (s.has_tag(edge)) {
            runs.emplace_back();
        } else if (s.has_tag(split) && !runs.empty()) {
            runs.back().emplace_back(s.x, s.y);
        }
    }
    if (!runs.empty()) runs.pop_back();  // nothing follows the last edge
    return runs;
}

TEST_F(SatinTest, SatinTopLayerGoesStraightAcrossAndBackDiagonally) {
    SatinColumn& s = satin(STRAIGHT);
    const auto groups = s.to_stitch_groups(nullptr, nullptr);
    ASSERT_EQ(groups.size(), 1u);
    const auto& stitches = groups.front().stitches;
    // 100 px at about 1.5 px are some 66 pairs, with two stitches for each.
    ASSERT_GT(stitches.size(), 100u);
    expect_near(stitches.front(), {0, 0});
    // The last pair lies within 0.1 mm of the rails' end.
    expect_near(stitches.back(), {100, W}, 0.1 * MM);
    for (std::size_t i = 0; i < stitches.size(); ++i) {
        // a0, b0, a1, b1, ...: every stitch crosses the column.
        EXPECT_NEAR(stitches[i].y, i % 2 == 0 ? 0.0 : W, 1e-6) << i;
        EXPECT_TRUE(stitches[i].has_tag("satin_column_edge"));
        if (i % 2 == 1) {
            // A stitch and the one after it on the other rail share their x, so the way across is
            // straight and the step forward is taken on the way back.
            EXPECT_NEAR(stitches[i].x, stitches[i - 1].x, 1e-6) << i;
        }
    }
}

TEST_F(SatinTest, DefaultSplitRepeatsTheCountOfTheStitchAcrossOnTheWayBack) {
    struct Case {
        const char* maximum;
        // Points between the edges: 10 mm at no more than 4 mm take three stitches and so two
        // points, while a maximum of 12 mm needs none.
        std::size_t points;
    } cases[] = {{"4", 2}, {"12", 0}};
    for (const auto& c : cases) {
        SatinColumn& s = satin(STRAIGHT, std::string("korvanell:max_stitch_length_mm=\"") + c.maximum + "\"");
        const StitchGroup top = do_satin(s);
        const auto runs = splits_between_edges(top, "satin_column_edge", "satin_split_stitch");
        // Without this the loop below would pass on an empty list.
        ASSERT_GT(runs.size(), 10u) << c.maximum;
        for (const auto& run : runs) EXPECT_EQ(run.size(), c.points) << c.maximum;
        if (c.points == 0) continue;
        // The first stitch across (rail 0 to rail 1 at x = 0) is split at thirds.
        expect_near(runs[0][0], {0, W / 3});
        expect_near(runs[0][1], {0, 2 * W / 3});
    }
}

TEST_F(SatinTest, StaggeredSplitsShiftByAStaggerFromRowToRow) {
    const Point a{0, 0}, b{0, W};
    struct Case {
        const char* attributes;
        // Each row shifts by the length divided by the staggers: 3 mm over 4 is 0.75 mm, back at
        // the start in row 4. Over 2.5 it is 1.2 mm, wrapping at 3: 1.2, 2.4, 3.6 - 3 = 0.6, 4.8 -
        // 3 = 1.8. A shift of zero gives 3, as a split on the edge itself would be none. Zero
        // staggers shift nothing.
        std::vector<double> first_split_mm;  // rows 0, 1, 2, 3, 4
    } cases[] = {
        {"korvanell:split_method=\"staggered\"", {3, 0.75, 1.5, 2.25, 3}},
        {"korvanell:split_method=\"staggered\" korvanell:split_staggers=\"0\"", {3, 3, 3, 3, 3}},
        {"korvanell:split_method=\"simple\"", {3, 3, 3, 3, 3}},
        {"korvanell:split_method=\"staggered\" korvanell:split_staggers=\"2.5\"", {3, 1.2, 2.4, 0.6, 1.8}},
    };
    for (const auto& c : cases) {
        SatinColumn& s = satin(STRAIGHT, std::string("korvanell:max_stitch_length_mm=\"3\" ") + c.attributes);
        for (int row = 0; row < 5; ++row) {
            SatinSplitRequest request;
            request.length = 3 * MM;
            request.row_num = row;
            const auto [points, count] = get_split_points(s, a, b, a, b, request);
            ASSERT_FALSE(points.empty()) << c.attributes;
            // Only the default method reports a count here; these methods place their points by
            // length and row and have none to pass on.
            EXPECT_FALSE(count);
            EXPECT_NEAR(points.front().y, c.first_split_mm[row] * MM, 1e-6) << c.attributes << " row " << row;
            // Measured from the rail-0 end also when the stitch runs from rail 1.
            request.from_end = true;
            const auto back = get_split_points(s, b, a, b, a, request).first;
            ASSERT_EQ(back.size(), points.size());
            // Points are listed in sewing order, so coming from rail 1 the one nearest to rail 0
            // is last. Matching it with the forward list keeps the pattern in line in both
            // directions.
            EXPECT_NEAR(back.back().y, points.front().y, 1e-6);
        }
    }
}

TEST_F(SatinTest, UnknownSplitMethodSplitsAsTheDefault) {
    SatinColumn& s = satin(STRAIGHT, "korvanell:max_stitch_length_mm=\"4\" korvanell:split_method=\"spiral\"");
    SatinSplitRequest request;
    request.length = 4 * MM;
    const auto [points, count] = get_split_points(s, {0, 0}, {0, W}, {0, 0}, {0, W}, request);
    EXPECT_EQ(points.size(), 2u);
    // The count is of stitches and not of points: two points divide the way across into three.
    EXPECT_EQ(count, 3);
}

TEST_F(SatinTest, ZigzagTopLayerMakesDiagonalStitchesFromPairsTwoByTwo) {
    // 2 mm long at a half spacing of 0.2 mm: 11 pairs, 5 diagonals, the 11th point dropped.
    SatinColumn& s = satin("M 0,0 L " + std::to_string(2 * MM) + ",0 M 0,20 L " + std::to_string(2 * MM) + ",20",
                           "korvanell:satin_method=\"zigzag\"");
    // 2 mm at 0.2 mm are ten gaps and so eleven pairs. The odd number is the point of the case,
    // because it leaves one pair without a partner.
    ASSERT_EQ(s.plot_points_on_rails(s.zigzag_spacing() / 2, s.pull_compensation_px(), {0, 0}, true).size(), 11u);
    const StitchGroup top = do_zigzag(s);
    ASSERT_EQ(top.stitches.size(), 10u);
    for (std::size_t i = 0; i < top.stitches.size(); ++i) {
        // A diagonal takes its peak_a from rail 0 in one pair and its peak_b from rail 1 in the
        // next.
        EXPECT_TRUE(top.stitches[i].has_tag(i % 2 == 0 ? "peak_a" : "peak_b")) << i;
        EXPECT_NEAR(top.stitches[i].y, i % 2 == 0 ? 0.0 : 20.0, 1e-6) << i;
    }
    EXPECT_GT(top.stitches[1].x, top.stitches[0].x);  // diagonal
}

TEST_F(SatinTest, OddCenterWalkEndsTheSatinAtItsStart) {
    struct Case {
        const char* repeats;
        // An even number of centre walks returns to the start, so the top layer ends at the far
        // end. An odd number leaves the thread at the far end and the top layer is sewn back to
        // the start. The huge count is cut down but must stay odd.
        Point last;
    } cases[] = {{"2", {100, W}}, {"3", {0, 0}}, {"1000000001", {0, 0}}};
    for (const auto& c : cases) {
        SatinColumn& s = satin(STRAIGHT, std::string("korvanell:center_walk_underlay=\"true\" "
                                                     "korvanell:center_walk_underlay_repeats=\"") +
                                             c.repeats + "\"");
        const auto groups = s.to_stitch_groups(nullptr, nullptr);
        ASSERT_EQ(groups.size(), 1u);
        const auto& stitches = groups.front().stitches;
        EXPECT_TRUE(stitches.front().has_tag("satin_center_walk")) << c.repeats;
        expect_near(stitches.back(), c.last, 0.1 * MM);
        EXPECT_LT(stitches.size(), 100000u) << c.repeats;  // a huge count is bounded
    }
}

TEST_F(SatinTest, EveryUnderlayComesBeforeTheTopLayerAndStaysInside) {
    SatinColumn& s = satin(STRAIGHT,
                           "korvanell:center_walk_underlay=\"true\" korvanell:contour_underlay=\"true\" "
                           "korvanell:zigzag_underlay=\"true\"");
    const auto groups = s.to_stitch_groups(nullptr, nullptr);
    ASSERT_EQ(groups.size(), 1u);
    const auto& stitches = groups.front().stitches;
    std::size_t underlay = 0;
    while (underlay < stitches.size() && !stitches[underlay].has_tag("satin_column_edge")) ++underlay;
    for (const char* tag : {"satin_center_walk", "satin_contour_underlay", "satin_zigzag_underlay"})
        EXPECT_TRUE(std::any_of(stitches.begin(), stitches.begin() + underlay, [&](const Stitch& st) {
            return st.has_tag(tag);
        })) << tag;
    for (std::size_t i = 0; i < underlay; ++i) {
        // Strictly between the rails: underlay on or beyond an edge would show beside the top
        // layer.
        EXPECT_GT(stitches[i].y, 0.0) << i;
        EXPECT_LT(stitches[i].y, W) << i;
    }
    // Once the top layer has begun, no underlay may follow.
    for (std::size_t i = underlay; i < stitches.size(); ++i) EXPECT_TRUE(stitches[i].has_tag("satin_column_edge"));
}

TEST_F(SatinTest, GapsBetweenLayersGetEvenRunningStitches) {
    SatinColumn& s = satin(STRAIGHT);
    const double length = s.running_stitch_length();
    struct Case {
        double gap;
        // Stitches put into the gap: 2.5 lengths need three steps and so two stitches, while a gap
        // of one length or less is left as it is.
        std::size_t added;
    } cases[] = {{length, 0}, {2.5 * length, 2}, {0.5 * length, 0}};
    for (const auto& c : cases) {
        StitchGroup first, second;
        first.add_stitch(Point(0, 0));
        second.add_stitch(Point(c.gap, 0));
        const StitchGroup joined = connect_and_add(first, second, length);
        ASSERT_EQ(joined.stitches.size(), 2 + c.added) << c.gap;
        // The steps are equal, a third of the gap each when two stitches are added, instead of
        // full lengths with a short rest.
        for (std::size_t k = 1; k <= c.added; ++k)
            EXPECT_NEAR(joined.stitches[k].x, c.gap * k / (c.added + 1), 1e-9) << c.gap;
    }
}

TEST_F(SatinTest, PreviousStitchBesideTheEdgeStartsTheSatinThere) {
    SatinColumn& s = satin(STRAIGHT);
    StitchGroup previous;
    // 2 mm outside rail 0, at half the column's length.
    previous.add_stitch(Point(50, -2 * MM));
    const auto start = s.start_point(&previous);
    ASSERT_TRUE(start);
    // The start is one of the plotted points or near it, so x is allowed to be off by half a
    // pixel.
    EXPECT_NEAR(start->x, 50, 0.5);
    EXPECT_NEAR(start->y, 0, 1e-6);
    const auto groups = s.to_stitch_groups(&previous, nullptr);
    ASSERT_EQ(groups.size(), 1u);
    expect_near(groups.front().stitches.front(), *start);
    // Travels back along the centre to the column's start before the top layer.
    EXPECT_TRUE(groups.front().stitches[1].has_tag("satin_column_underlay"));

    // Farther away: the nearest point of the centre run.
    StitchGroup far;
    // 20 mm away is too far for the edge, so the satin starts on its centre, at half the width.
    far.add_stitch(Point(50, -20 * MM));
    const auto centre = s.start_point(&far);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->y, W / 2, 1e-6);
}

TEST_F(SatinTest, EndPointNearTheNextElementSplitsEveryLayerIntoTwoPasses) {
    SatinColumn& s = satin(STRAIGHT,
                           "korvanell:contour_underlay=\"true\" korvanell:zigzag_underlay=\"true\" "
                           "korvanell:center_walk_underlay=\"true\"");
    // Begins at (50,60), below rail 1 at about y = 37.8, so the point of the satin nearest to it
    // is the middle of that rail.
    auto next_doc = make_document("<path id=\"n\" d=\"M 50,60 L 50,80\" style=\"stroke:#000000;fill:none\"/>");
    Stroke next(next_doc->get_element_by_id("n"));
    const auto groups = s.to_stitch_groups(nullptr, &next);
    ASSERT_EQ(groups.size(), 1u);
    const auto& stitches = groups.front().stitches;
    // The satin ends at the point of its far edge nearest to the next element.
    EXPECT_NEAR(stitches.back().x, 50, 0.5);
    EXPECT_NEAR(stitches.back().y, W, 1e-6);
    // Both passes together still cover the whole column.
    double max_x = 0;
    // The last stitch lies in the middle, so the far end has to be looked for among all the
    // stitches.
    for (const auto& st : stitches) max_x = std::max(max_x, st.x);
    EXPECT_NEAR(max_x, 100, 0.1 * MM);
    // A satin sewn without neighbours ends at the column's end.
    expect_near(s.to_stitch_groups(nullptr, nullptr).front().stitches.back(), {100, W}, 0.1 * MM);
}

TEST_F(SatinTest, WarningsInTheirOrder) {
    auto names = [](const std::vector<ValidationMessagePtr>& messages) {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m->name().value_or(""));
        return out;
    };
    // Three rungs that cross both rails cleanly and give no warning by themselves; the cases that
    // add a fourth one therefore show just what that one causes.
    const std::string good_rungs = " M 20,-5 L 20,45 M 50,-5 L 50,45 M 80,-5 L 80,45";
    struct Case {
        std::string d;
        // In the first case the rails have four and five nodes. The rung that ends at y = 20 never
        // reaches the rail at 40, and the bent one crosses that rail three times on its way from
        // 45 to 35 and back.
        std::vector<std::string> expected;
    } cases[] = {
        {"M 0,0 L 30,0 L 60,0 L 100,0 M 0,40 L 20,40 L 40,40 L 60,40 L 100,40",
         {"Satin has no rungs", "Unequal number of points"}},
        {"M 0,0 L 100,0 M 0,40 L 100,40", {"Satin has no rungs"}},
        {"M 0,0 L 100,0 M 0,40 L 100,40 M 20,-5 L 20,45 M 50,-5 L 50,45", {"Satin has exactly two rungs"}},
        {"M 0,0 L 100,0 M 0,40 L 100,40" + good_rungs, {}},
        {"M 0,0 L 100,0 M 0,40 L 100,40" + good_rungs + " M 65,-5 L 65,20", {"Rung doesn't intersect rails"}},
        {"M 0,0 L 100,0 M 0,40 L 100,40" + good_rungs + " M 65,-5 L 65,45 L 70,35 L 70,45",
         {"Rung intersects too many times"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(satin(c.d).validation_warnings()), c.expected) << c.d;
}

TEST_F(SatinTest, ClosedNarrowStrokeSatinWarnsThreeTimesInOrder) {
    // The metadata lowers the satin minimum to 0.5 mm. Without that entry the class of a stroke
    // 0.8 mm wide would depend on the default minimum, and a single subpath becomes a satin only
    // above it.
    auto d = make_document(
        "<metadata><korvanell:min_satin_stroke_width_mm>0.5</korvanell:min_satin_stroke_width_mm>"
        "</metadata><path id=\"s\" d=\"M 10,10 L 60,10 L 60,60 Z\" style=\"fill:none;stroke:#000000;"
        "stroke-width:" +
        std::to_string(0.8 * MM) + "\" korvanell:satin_column=\"true\"/>");
    const auto elements = node_to_elements(d->get_element_by_id("s"));
    ASSERT_EQ(elements.size(), 1u);
    ASSERT_EQ(elements.front()->name(), "SatinColumn");
    std::vector<std::string> names;
    for (const auto& m : elements.front()->validation_warnings()) names.push_back(m->name().value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"Rail is a closed path", "Simple Satin", "Narrow Satin"}));
    // The warnings leave the satin sewable: none of them is repeated as an error.
    EXPECT_TRUE(elements.front()->validation_errors().empty());
}

TEST_F(SatinTest, SatinsThatYieldNoStitchesAreNotStitchable) {
    struct Case {
        std::string d;
        // The first point of the path, where the user is led to. The second case has two rails,
        // but they are only a millionth of a pixel long.
        Point position;
    } cases[] = {
        {"M 10,20", {10, 20}},
        {"M 10,20 L 10.000001,20 M 10,30 L 10.000001,30", {10, 20}},
    };
    for (const auto& c : cases) {
        SatinColumn& s = satin(c.d, "inkscape:label=\"Leaf\"", "stroke:#0000ff;fill:none;stroke-width:10");
        const auto errors = s.validation_errors();
        ASSERT_EQ(errors.size(), 1u) << c.d;
        // Checks the class and not just the count, as another kind of error would also make one
        // entry.
        EXPECT_TRUE(dynamic_cast<const NotStitchableError*>(errors.front().get())) << c.d;
        expect_near(errors.front()->position, c.position);
        // Asked for its stitches directly, the satin just gives none; it is embroider that turns
        // this into an exception.
        EXPECT_TRUE(s.to_stitch_groups(nullptr, nullptr).empty());
        try {
            s.embroider(nullptr, nullptr);
            ADD_FAILURE() << c.d;
        } catch (const KorvanellException& e) {
            // The message opens with the label and the id in brackets, so that the user can find
            // the object, followed by the text of the error's kind.
            EXPECT_TRUE(std::string(e.what()).starts_with("Leaf (s): " + NotStitchableError::kind_description()))
                << e.what();
        }
    }
}

}  // namespace
}  // namespace korvanell
