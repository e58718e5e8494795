#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lib/elements/satin_column.h"
#include "lib/elements/unavailable.h"
#include "lib/exceptions.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

using test::make_document;
constexpr double MM = PIXELS_PER_MM;

class SatinTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::private_home();
        global_settings().set("cache_size", 0);
    }

    // A satin on a path element of its own document, kept alive with it.
    SatinColumn& satin(const std::string& d, const std::string& attributes = {},
                       const std::string& style = "stroke:#0000ff;fill:none;stroke-width:1", const std::string& wrap = {}) {
        std::string path = "<path id=\"s\" d=\"" + d + "\" style=\"" + style + "\" " + attributes + "/>";
        if (!wrap.empty()) path = "<g transform=\"" + wrap + "\">" + path + "</g>";
        docs_.push_back(make_document(path));
        elements_.push_back(std::make_unique<SatinColumn>(docs_.back()->get_element_by_id("s")));
        return *elements_.back();
    }

private:
    std::vector<std::unique_ptr<host::Document>> docs_;
    std::vector<std::unique_ptr<SatinColumn>> elements_;
};

void expect_near(Point a, Point b, double tolerance = 1e-6) {
    EXPECT_NEAR(a.x, b.x, tolerance) << a.to_string() << " vs " << b.to_string();
    EXPECT_NEAR(a.y, b.y, tolerance) << a.to_string() << " vs " << b.to_string();
}

double width_of(const PointPair& p) { return p.first.distance(p.second); }

// ---------------------------------------------------------------------------
// Parameters

TEST_F(SatinTest, ParametersWithoutAttributesReadTheirStitchingFallbacks) {
    SatinColumn& s = satin("M 0,0 L 10,0 M 0,5 L 10,5");
    EXPECT_FALSE(s.satin_column());
    EXPECT_EQ(s.satin_method(), "satin_column");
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
    EXPECT_FALSE(s.max_stitch_length_px());
    EXPECT_FALSE(s.min_random_split_length_px());
    EXPECT_DOUBLE_EQ(s.split_staggers(), 4);
    EXPECT_EQ(s.random_seed(), "s");
    EXPECT_EQ(s.center_walk_underlay_repeats(), 2);
    EXPECT_DOUBLE_EQ(s.contour_underlay_stitch_length(), 3 * MM);
    EXPECT_DOUBLE_EQ(s.contour_underlay_inset_px().first, 0.4 * MM);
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
        SatinColumn::Pair px;
    } cases[] = {
        {"1", {1 * MM, 1 * MM}},
        {"1 2", {1 * MM, 2 * MM}},
        {"1 2 3", {1 * MM, 2 * MM}},
        {"one", {0, 0}},
    };
    for (const auto& c : cases) {
        SatinColumn& s = satin("M 0,0 L 10,0 M 0,5 L 10,5", std::string("korvanell:pull_compensation_mm=\"") +
                                                                  c.value + "\" korvanell:contour_underlay_inset_mm=\"" +
                                                                  c.value + "\"");
        EXPECT_NEAR(s.pull_compensation_px().first, c.px.first, 1e-9) << c.value;
        EXPECT_NEAR(s.pull_compensation_px().second, c.px.second, 1e-9) << c.value;
    }
    // The zig-zag inset is half the contour inset unless it is set itself.
    SatinColumn& s = satin("M 0,0 L 10,0 M 0,5 L 10,5",
                           "korvanell:contour_underlay_inset_mm=\"1 2\" korvanell:contour_underlay_inset_percent=\"10\"");
    EXPECT_NEAR(s.zigzag_underlay_inset_px().first, 0.5 * MM, 1e-9);
    EXPECT_NEAR(s.zigzag_underlay_inset_px().second, 1 * MM, 1e-9);
    EXPECT_EQ(s.zigzag_underlay_inset_percent(), SatinColumn::Pair(5, 5));
}

TEST_F(SatinTest, ParameterLimits) {
    SatinColumn& s = satin("M 0,0 L 10,0 M 0,5 L 10,5",
                           "korvanell:short_stitch_inset=\"15 80\" korvanell:center_walk_underlay_repeats=\"2.5\" "
                           "korvanell:running_stitch_position=\"150\" korvanell:zigzag_spacing_mm=\"0\" "
                           "korvanell:max_stitch_length_mm=\"3\" korvanell:min_random_split_length_mm=\"5\" "
                           "korvanell:random_split_jitter_percent=\"-4\" korvanell:random_zigzag_spacing_percent=\"-3\" "
                           "korvanell:random_width_increase_percent=\"10 20\" korvanell:random_seed=\"abc\"");
    EXPECT_EQ(s.short_stitch_inset(), (std::vector<double>{0.15, 0.5}));
    EXPECT_EQ(s.center_walk_underlay_repeats(), 2);
    EXPECT_DOUBLE_EQ(s.running_stitch_position(), 100);
    EXPECT_DOUBLE_EQ(s.zigzag_spacing(), 0.01);
    EXPECT_NEAR(*s.max_stitch_length_px(), 3 * MM, 1e-9);
    EXPECT_NEAR(*s.min_random_split_length_px(), 3 * MM, 1e-9);
    EXPECT_DOUBLE_EQ(s.random_split_jitter(), 0);
    EXPECT_DOUBLE_EQ(s.random_zigzag_spacing(), 0);
    EXPECT_EQ(s.random_width_increase(), SatinColumn::Pair(0.1, 0.2));
    EXPECT_EQ(s.random_seed(), "abc");

    SatinColumn& t = satin("M 0,0 L 10,0 M 0,5 L 10,5",
                           "korvanell:short_stitch_inset=\"15 x\" korvanell:center_walk_underlay_repeats=\"0\" "
                           "korvanell:max_stitch_length_mm=\"0\" korvanell:min_random_split_length_mm=\"1\"");
    EXPECT_EQ(t.short_stitch_inset(), std::vector<double>{0.15});
    EXPECT_EQ(t.center_walk_underlay_repeats(), 1);
    EXPECT_FALSE(t.max_stitch_length_px());
    EXPECT_FALSE(t.min_random_split_length_px());
}

TEST_F(SatinTest, DeclarationsShowTheDialogDefaultsTabsAndSplitMethodRows) {
    const auto params = SatinColumn::get_params();
    auto find = [&](const std::string& name) -> const Param& {
        for (const auto& d : params)
            if (d.param->name == name) return *d.param;
        ADD_FAILURE() << name;
        return *params.front().param;
    };
    std::size_t own = params.size() - EmbroideryElement::get_params().size();
    EXPECT_EQ(own, 40u);
    EXPECT_TRUE(std::is_sorted(params.begin(), params.end(),
                               [](const auto& a, const auto& b) { return a.property < b.property; }));
    EXPECT_EQ(find("running_stitch_tolerance_mm").default_value, 0.1);
    EXPECT_EQ(find("swap_satin_rails").default_value, "false");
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
    EXPECT_EQ(find("random_split_phase").select_items, (Select{{"split_method", "default"}}));
    EXPECT_EQ(find("split_staggers").select_items, (Select{{"split_method", "staggered"}}));
    EXPECT_FALSE(find("max_stitch_length_mm").select_items);
    EXPECT_EQ(find("contour_underlay_stitch_tolerance_mm").tooltip->back(), ' ');
    EXPECT_TRUE(find("center_walk_underlay_stitch_tolerance_mm").tooltip->ends_with("rounded.Defaults to stitch length."));
}

// ---------------------------------------------------------------------------
// Geometry

TEST_F(SatinTest, SingleStrokeBecomesRailsAndARung) {
    SatinColumn& s = satin("M 10,50 L 110,50", {}, "stroke:#0000ff;fill:none;stroke-width:4mm");
    const auto& subpaths = s.filtered_subpaths();
    ASSERT_EQ(subpaths.size(), 3u);
    ASSERT_EQ(s.rails().size(), 2u);
    // Rails 2 mm either side, in the path's direction.
    for (std::size_t k = 0; k < 2; ++k) {
        const double y = 50 + (k == 0 ? -2 : 2) * MM;
        expect_near(s.rails()[k].front(), {10, y});
        expect_near(s.rails()[k].back(), {110, y});
    }
    ASSERT_EQ(s.rungs().size(), 1u);
    EXPECT_NEAR(s.rungs()[0].front().distance(s.rungs()[0].back()), 4.8 * MM, 1e-6);
    expect_near((s.rungs()[0].front() + s.rungs()[0].back()) * 0.5, {60, 50});
}

TEST_F(SatinTest, ClosedStrokeWritesOutAsRailsAndRungs) {
    SatinColumn& s = satin("M 20,20 H 120 V 120 H 20 Z", {}, "stroke:#0000ff;fill:none;stroke-width:10");
    ASSERT_GE(s.filtered_subpaths().size(), 3u);
    auto copy = s.apply_transform();
    ASSERT_TRUE(copy);
    const std::string d = *copy->node.get("d");
    EXPECT_EQ(d.find_first_of("Zz"), std::string::npos) << d;
    EXPECT_EQ(copy->paths().size(), s.filtered_subpaths().size());
    EXPECT_EQ(copy->rails().size(), 2u);
    EXPECT_FALSE(copy->flattened_sections().empty());
}

TEST_F(SatinTest, SynthesizedRungsComeFromTheRailNodes) {
    // Four nodes each: rungs through the second and third nodes, 10 % longer than the gap.
    SatinColumn& four = satin("M 0,0 L 10,0 L 20,0 L 30,0 M 0,10 L 10,10 L 20,10 L 30,10");
    ASSERT_EQ(four.rungs().size(), 2u);
    expect_near(four.rungs()[0][0], {10, -0.5});
    expect_near(four.rungs()[0][1], {10, 10.5});
    expect_near(four.rungs()[1][0], {20, -0.5});

    // Two nodes each: one rung 0.2 px after the start, taken after the reversal of rail 1.
    SatinColumn& two = satin("M 0,0 L 30,0 M 30,10 L 0,10");
    EXPECT_EQ(two._get_rails_to_reverse(), std::make_pair(false, true));
    ASSERT_EQ(two.rungs().size(), 1u);
    expect_near((two.rungs()[0][0] + two.rungs()[0][1]) * 0.5, {0.2, 5});

    // Three and five nodes: the inner nodes paired by position.
    SatinColumn& uneven = satin("M 0,0 L 15,0 L 30,0 M 0,10 L 5,10 L 10,10 L 20,10 L 30,10");
    ASSERT_EQ(uneven.rungs().size(), 1u);
    expect_near((uneven.rungs()[0][0] + uneven.rungs()[0][1]) * 0.5, {10, 5});
}

TEST_F(SatinTest, RailDetection) {
    const struct {
        const char* d;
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
        std::pair<bool, bool> flags;
    } cases[] = {{"automatic", {false, true}}, {"none", {false, false}}, {"first", {true, false}},
                 {"second", {false, true}},    {"both", {true, true}},   {"sideways", {false, false}}};
    for (const auto& c : cases) {
        SatinColumn& s = satin("M 0,0 L 30,0 M 30,10 L 0,10", std::string("korvanell:reverse_rails=\"") + c.reverse + "\"");
        EXPECT_EQ(s._get_rails_to_reverse(), c.flags) << c.reverse;
    }
    SatinColumn& opposite = satin("M 0,0 L 30,0 M 30,10 L 0,10");
    expect_near(opposite.line_string_rails()[1].first_coord(), {0, 10});
    // Not reversed: the pairs connect the start of rail 0 with the end of rail 1.
    SatinColumn& kept = satin("M 0,0 L 30,0 M 30,10 L 0,10", "korvanell:reverse_rails=\"none\"");
    const auto pairs = kept.plot_points_on_rails(1.0);
    ASSERT_FALSE(pairs.empty());
    expect_near(pairs.front().second, {30, 10});
    EXPECT_TRUE(satin("M 0,0 L 30,0 M 0,10 L 30,10").line_string_rails()[1].first_coord() == Point(0, 10));
}

TEST_F(SatinTest, SwapExchangesRailsSoOneSidedValuesChangeSides) {
    SatinColumn& s = satin("M 0,0 L 30,0 M 0,10 L 30,10",
                           "korvanell:swap_satin_rails=\"true\" korvanell:pull_compensation_mm=\"1 0\"");
    expect_near(s.rails()[0].front(), {0, 10});
    const auto pairs = s.plot_points_on_rails(5.0, s.pull_compensation_px());
    ASSERT_FALSE(pairs.empty());
    for (const auto& p : pairs) {
        EXPECT_NEAR(p.first.y, 10 + MM, 1e-6);
        EXPECT_NEAR(p.second.y, 0, 1e-6);
    }
}

TEST_F(SatinTest, PushCompensation) {
    const struct {
        const char* value;
        double start, end;  // x of the rails' ends after compensation
    } cases[] = {
        {"1 2", 1 * MM, 100 - 2 * MM},
        {"-1", -1 * MM, 100 + 1 * MM},
        {"60", 0, 100},  // would leave less than half a pixel: unchanged
    };
    for (const auto& c : cases) {
        SatinColumn& s = satin("M 0,0 L 100,0 M 0,10 L 100,10", std::string("korvanell:push_compensation_mm=\"") +
                                                                     c.value + "\"");
        const auto& sections = s.flattened_sections();
        ASSERT_FALSE(sections.empty()) << c.value;
        EXPECT_NEAR(sections.front().first.front().x, c.start, 1e-6) << c.value;
        EXPECT_NEAR(sections.back().first.back().x, c.end, 1e-6) << c.value;
        EXPECT_NEAR(sections.back().second.back().x, c.end, 1e-6) << c.value;
    }
    // Lengthening follows the end segments.
    Geometry bent = SatinColumn::_apply_push_comp(Geometry::line_string({{0, 0}, {10, 0}, {10, 10}}), -2, -3);
    EXPECT_EQ(bent.coords(), (std::vector<Point>{{-2, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 13}}));
}

TEST_F(SatinTest, SectionsAreCutAtTheRungs) {
    SatinColumn& s = satin("M 0,0 L 90,0 M 0,10 L 90,10 M 30,-1 L 30,11 M 60,-1 L 60,11 M 80,-1 L 80,11");
    const auto& sections = s.flattened_sections();
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_NEAR(sections[1].first.front().x, 30, 1e-9);
    EXPECT_NEAR(sections[1].second.back().x, 60, 1e-9);
}

TEST_F(SatinTest, PairsKeepTheSpacingFromStartToEnd) {
    // 10 mm long, 4 mm wide.
    SatinColumn& s = satin("M 0,0 L " + std::to_string(10 * MM) + ",0 M 0," + std::to_string(4 * MM) + " L " +
                           std::to_string(10 * MM) + "," + std::to_string(4 * MM));
    const auto pairs = s.plot_points_on_rails(s.zigzag_spacing());
    ASSERT_GE(pairs.size(), 25u);
    ASSERT_LE(pairs.size(), 27u);
    expect_near(pairs.front().first, {0, 0});
    expect_near(pairs.back().first, {10 * MM, 0});
    for (std::size_t i = 1; i + 1 < pairs.size(); ++i)
        EXPECT_NEAR(pairs[i].first.x - pairs[i - 1].first.x, 0.4 * MM, 0.02 * MM) << i;
    const double last_gap = pairs.back().first.x - pairs[pairs.size() - 2].first.x;
    EXPECT_GT(last_gap, 0.1 * MM);
    // Equal arguments give equal pairs; a spacing of nothing gives none.
    EXPECT_EQ(s.plot_points_on_rails(s.zigzag_spacing()), pairs);
    EXPECT_TRUE(s.plot_points_on_rails(0).empty());
}

TEST_F(SatinTest, SectionsContinueTheRhythmAcrossRungs) {
    SatinColumn& s = satin("M 0,0 L 100,0 M 0,10 L 100,10 M 33.3,-1 L 33.3,11 M 50,-1 L 50,11 M 71,-1 L 71,11");
    const auto pairs = s.plot_points_on_rails(2.0);
    for (std::size_t i = 1; i + 1 < pairs.size(); ++i)
        EXPECT_NEAR(pairs[i].first.x - pairs[i - 1].first.x, 2.0, 0.1) << i;
}

TEST_F(SatinTest, OffsetsWidenOrMeetInTheMiddle) {
    SatinColumn& s = satin("M 0,0 L 50,0 M 0,10 L 50,10");
    for (const auto& p : s.plot_points_on_rails(5.0, {0.2 * MM, 0.2 * MM})) EXPECT_NEAR(width_of(p), 10 + 0.4 * MM, 1e-9);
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
        EXPECT_LE(width_of(p), 12 + 1e-9);
        varied = varied || std::abs(width_of(p) - 10) > 0.01;
    }
    EXPECT_TRUE(varied);
    SatinColumn& again = satin("M 0,0 L 50,0 M 0,10 L 50,10", "korvanell:random_width_increase_percent=\"10\"");
    EXPECT_EQ(again.plot_points_on_rails(1.0, {0, 0}, {0, 0}, true), pairs);
}

TEST_F(SatinTest, CenterLines) {
    SatinColumn& s = satin("M 0,0 L 50,0 M 0,10 L 50,10", "korvanell:running_stitch_position=\"20\"");
    for (const Point& p : s.center_line().coords()) EXPECT_NEAR(p.y, 5, 1e-9);
    const auto walk = s.offset_center_line().coords();
    ASSERT_GE(walk.size(), 2u);
    for (const Point& p : walk) EXPECT_NEAR(p.y, 2, 1e-9);
    expect_near(walk.front(), {0, 2});
    // The last pair lies within 0.1 mm of the end, which then adds none of its own.
    expect_near(walk.back(), {50, 2}, 0.1 * MM);
    for (std::size_t i = 1; i < walk.size(); ++i) EXPECT_LE(walk[i - 1].distance(walk[i]), 2.5 * MM + 1e-9);
    EXPECT_EQ(s.compensated_shape().num_geometries(), 2u);
}

TEST_F(SatinTest, CutPointsAreWholePairs) {
    // Nine spacings long: exactly ten pairs.
    SatinColumn& s = satin("M 0,0 L 90,0 M 0,10 L 90,10", "korvanell:zigzag_spacing_mm=\"" +
                                                              std::to_string(10 / MM) + "\"");
    const auto pairs = s.plot_points_on_rails(s.zigzag_spacing());
    ASSERT_EQ(pairs.size(), 10u);
    EXPECT_EQ(s.find_cut_points(0.5), pairs[5]);
    EXPECT_EQ(s.find_cut_points(0.0), pairs[0]);
    EXPECT_EQ(s.find_cut_points(1.0), pairs[9]);
    EXPECT_EQ(s.find_cut_points(7.0), pairs[9]);
    EXPECT_EQ(s.find_cut_points(-1.0), pairs[0]);
    EXPECT_EQ(s.find_cut_points(std::nan("")), pairs[0]);
    EXPECT_EQ(s.find_cut_points(Point(31, 12)), pairs[3]);  // nearest to a rail-1 entry
    EXPECT_EQ(s.find_cut_points(Point(49, -3)), pairs[5]);
}

// ---------------------------------------------------------------------------
// Editing

TEST_F(SatinTest, SplitAtTheStartLeavesTheWholeSatinSecond) {
    SatinColumn& s = satin("M 0,0 L 90,0 M 0,10 L 90,10 M 30,-1 L 30,11 M 60,-1 L 60,11 M 80,-1 L 80,11");
    auto parts = s.split(0.0);
    EXPECT_FALSE(parts[0]);
    ASSERT_TRUE(parts[1]);
    const auto subpaths = parts[1]->paths();
    ASSERT_EQ(subpaths.size(), 5u);
    EXPECT_EQ(subpaths[0], (std::vector<Point>{{0, 0}, {90, 0}}));
    EXPECT_EQ(subpaths[1], (std::vector<Point>{{0, 10}, {90, 10}}));
    EXPECT_EQ(subpaths[2], s.rungs()[0]);
}

TEST_F(SatinTest, SplitInTheMiddleKeepsCrossingRungsAndAddsWhatIsMissing) {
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
    EXPECT_NEAR(first[0].back().x, second[0].front().x, 1e-9);
    for (const auto& part : parts) {
        EXPECT_FALSE(part->node.parent());
        EXPECT_FALSE(part->node.has("transform"));
        EXPECT_EQ(part->rails().size(), 2u);
    }

    // Without rungs a part gets three: near the start, in the middle and near the end.
    SatinColumn& bare = satin("M 0,0 L 100,0 M 0,10 L 50,10 L 100,10");
    ASSERT_TRUE(bare.rungs().empty());
    auto halves = bare.split(0.5);
    ASSERT_TRUE(halves[0]);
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
    const double cut = second[0].front().x;
    EXPECT_NEAR(cut, 50, 1);
    EXPECT_EQ(second[1].front(), Point(100, 10));
    const double rung_x[] = {cut + 0.3, (cut + 100) / 2, 99.7};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(second[2 + i][0].x, rung_x[i], 1e-9) << i;
        EXPECT_NEAR(second[2 + i][1].x, rung_x[i], 1e-9) << i;
    }
}

TEST_F(SatinTest, SplitWithoutPairsGivesTwoAbsentParts) {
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
    SatinColumn& s = satin("M 0,0 L 30,0 M 0,10 L 15,10 L 30,10", {}, "stroke:#0000ff;fill:none",
                           "translate(5,7)");
    EXPECT_TRUE(s.rungs().empty());
    auto reversed = s.reverse();
    ASSERT_TRUE(reversed);
    EXPECT_FALSE(reversed->node.parent());
    EXPECT_FALSE(reversed->node.has("transform"));
    const auto subpaths = reversed->paths();
    ASSERT_EQ(subpaths.size(), 3u);
    EXPECT_EQ(subpaths[0], (std::vector<Point>{{35, 17}, {20, 17}, {5, 17}}));
    EXPECT_EQ(subpaths[1], (std::vector<Point>{{35, 7}, {5, 7}}));
    expect_near((subpaths[2][0] + subpaths[2][1]) * 0.5, {34.8, 12});
    EXPECT_NEAR(subpaths[2][0].distance(subpaths[2][1]), 11, 1e-9);
}

TEST_F(SatinTest, ReverseWithRungsKeepsThemAndTheRailOrder) {
    SatinColumn& s = satin("M 0,0 L 30,0 M 0,10 L 30,10 M 10,-1 L 10,11 M 20,-1 L 20,11 M 25,-1 L 25,11");
    auto reversed = s.reverse();
    ASSERT_TRUE(reversed);
    const auto subpaths = reversed->paths();
    ASSERT_EQ(subpaths.size(), 5u);
    EXPECT_EQ(subpaths[0], (std::vector<Point>{{30, 0}, {0, 0}}));
    EXPECT_EQ(subpaths[1], (std::vector<Point>{{30, 10}, {0, 10}}));
    EXPECT_EQ(subpaths[2], s.rungs()[0]);
    const auto pairs = reversed->plot_points_on_rails(2.0);
    ASSERT_FALSE(pairs.empty());
    expect_near(pairs.front().first, {30, 0});

    // A single rail (a stroke that does not convert): an unchanged copy.
    SatinColumn& dot = satin("M 3,3 L 3.2,3", {}, "stroke:#0000ff;fill:none;stroke-width:10");
    auto copy = dot.reverse();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->paths(), dot.filtered_subpaths());
}

TEST_F(SatinTest, FlipExchangesTheRails) {
    SatinColumn& s = satin("M 0,0 L 30,0 M 10,-1 L 10,11 M 20,-1 L 20,11 M 25,-1 L 25,11 M 0,10 L 30,10");
    auto flipped = s.flip();
    ASSERT_TRUE(flipped);
    const auto subpaths = flipped->paths();
    ASSERT_EQ(subpaths.size(), 5u);
    EXPECT_EQ(subpaths[0], (std::vector<Point>{{0, 10}, {30, 10}}));
    EXPECT_EQ(subpaths[4], (std::vector<Point>{{0, 0}, {30, 0}}));
    EXPECT_EQ(flipped->rails()[0], s.rails()[1]);
}

TEST_F(SatinTest, FilteredRungsCrossBothRailsOnce) {
    const SatinColumn::PointLists rails{{{0, 0}, {30, 0}}, {{0, 10}, {30, 10}}};
    const SatinColumn::PointLists rungs{{{5, -1}, {5, 11}}, {{10, -1}, {10, 5}}, {{15, 5}}};
    EXPECT_EQ(SatinColumn::_get_filtered_rungs(rails, rungs), (SatinColumn::PointLists{{{5, -1}, {5, 11}}}));
}

// ---------------------------------------------------------------------------
// Stitching

TEST_F(SatinTest, StitchingSaysItIsNotAvailableAndNamesTheElement) {
    SatinColumn& s = satin("M 0,0 L 30,0 M 0,10 L 30,10", "inkscape:label=\"Leaf\"");
    test::Messages messages;
    EXPECT_TRUE(s.embroider(nullptr, nullptr).empty());
    EXPECT_TRUE(messages.text().starts_with("Leaf (s): " + SatinColumnNotAvailableError::kind_description()))
        << messages.text();
    EXPECT_THROW(s.to_stitch_groups(nullptr, nullptr), KorvanellException);
}

}  // namespace
}  // namespace korvanell
