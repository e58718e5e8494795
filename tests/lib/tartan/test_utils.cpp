#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/json.h"
#include "lib/exceptions.h"
#include "lib/svg/units.h"
#include "lib/tartan/utils.h"
#include "tests/lib/units.h"

namespace korvanell::tartan {
namespace {

using test::MM;

std::unique_ptr<host::Document> doc_with(const std::string& attributes) {
    return host::Document::parse(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:korvanell=\"http://korvanell.org/namespace\">"
        "<path id=\"p\" d=\"M0,0 H10 V10 Z\" " +
        attributes + "/></svg>");
}

TEST(TartanSettings, AbsentAttributeGivesTheSevenValuesElseTheStoredObject) {
    struct Case {
        std::string attributes, expected;
    };
    const std::vector<Case> cases = {
        {"",
         R"({"palette": "(#101010)/5.0 (#FFFFFF)/?5.0", "rotate": 0.0, "offset_x": 0.0, "offset_y": 0.0, "symmetry": true, "scale": 100, "min_stripe_width": 1.0})"},
        {"korvanell:tartan=\"\"",
         R"({"palette": "(#101010)/5.0 (#FFFFFF)/?5.0", "rotate": 0.0, "offset_x": 0.0, "offset_y": 0.0, "symmetry": true, "scale": 100, "min_stripe_width": 1.0})"},
        {"korvanell:tartan=\"{}\"", "{}"},
        // Nothing merged in; order and number forms kept.
        {R"(korvanell:tartan='{"scale": 50.0, "palette": "K4"}')", R"({"scale": 50.0, "palette": "K4"})"},
    };
    for (const auto& c : cases) {
        auto doc = doc_with(c.attributes);
        EXPECT_EQ(host::json_dumps(get_tartan_settings(doc->get_element_by_id("p"))), c.expected) << c.attributes;
    }
}

TEST(TartanSettings, UnreadableSettingsNameTheAttributeAndTheKey) {
    auto message_of = [](auto&& fn) -> std::string {
        try {
            fn();
        } catch (const KorvanellException& e) {
            return e.what();
        }
        return "no failure";
    };
    auto doc = doc_with("korvanell:tartan=\"{nope\"");
    EXPECT_NE(message_of([&] { get_tartan_settings(doc->get_element_by_id("p")); }).find("korvanell:tartan"),
              std::string::npos);

    const std::vector<std::pair<Settings, std::string>> cases = {
        {Settings::object(), "\"palette\""},
        {Settings::array(), "\"palette\""},
        {Settings{{"palette", 5}}, "\"palette\""},
        {Settings{{"palette", "K4"}, {"min_stripe_width", 1}}, "\"scale\""},
        {Settings{{"palette", "K4"}, {"scale", "100"}, {"min_stripe_width", 1}}, "\"scale\""},
        {Settings{{"palette", "K4"}, {"scale", 100}, {"min_stripe_width", true}}, "\"min_stripe_width\""},
    };
    for (const auto& [settings, key] : cases) {
        const std::string text = message_of([&] { get_tartan_stripes(settings); });
        EXPECT_NE(text.find("korvanell:tartan"), std::string::npos) << text;
        EXPECT_NE(text.find(key), std::string::npos) << text;
    }
    EXPECT_NE(message_of([] {
                  setting_bool(Settings{{"symmetry", 1}}, "symmetry");
              }).find("\"symmetry\""),
              std::string::npos);
}

Settings settings_of(const std::string& palette, double scale = 100, double min_width = 1) {
    return Settings{{"palette", palette}, {"scale", scale}, {"min_stripe_width", min_width}};
}

TEST(TartanStripes, DirectionsWithoutWidthOrSewnStripeAreEmpty) {
    struct Case {
        Settings settings;
        std::size_t warp, weft;
    };
    const std::vector<Case> cases = {
        {settings_of("(#101010)/5.0 (#FFFFFF)/?5.0"), 2, 2},
        {settings_of("(#101010)/5.0 (#FFFFFF)/?5.0", 0), 0, 0},
        {settings_of("(#101010)?5.0 (#FFFFFF)*5.0"), 0, 0},
        {settings_of("(#101010)5.0 | (#FFFFFF)?5.0"), 1, 0},
        {settings_of("K4 | R2"), 2, 0},
        // A width that is no number skips its stripe.
        {settings_of("(#101010)-5.0 (#FFFFFF)5"), 1, 1},
        {settings_of("(#101010)5 (#FFFFFF)5", -50), 0, 0},
        {settings_of("Threadcount:\nK4R8\n"), 0, 0},
    };
    for (const auto& c : cases) {
        const auto stripes = get_tartan_stripes(c.settings);
        EXPECT_EQ(stripes[0].size(), c.warp) << c.settings.dump();
        EXPECT_EQ(stripes[1].size(), c.weft) << c.settings.dump();
    }
    EXPECT_DOUBLE_EQ(get_palette_width(settings_of("(#101010)5.0 | (#FFFFFF)3.0 (#000000)0.5", 200), 0), 10);
    EXPECT_DOUBLE_EQ(get_palette_width(settings_of("(#101010)5.0 | (#FFFFFF)3.0 (#000000)0.5", 200), 1), 7);
}

// A full sett in mm, for comparing.
struct MmEntry {
    std::optional<std::string> color;
    double width;
    bool is_stroke;
    bool render = true;
};

void expect_sett(const std::vector<SettEntry>& got, const std::vector<MmEntry>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].color, expected[i].color) << i;
        EXPECT_NEAR(got[i].width, expected[i].width * MM, 1e-9) << i;
        EXPECT_EQ(got[i].is_stroke, expected[i].is_stroke) << i;
        EXPECT_EQ(got[i].render, expected[i].render) << i;
    }
}

TEST(FullSett, NarrowStripesBecomeLinesAndReflectiveSettsMirrorAtThePivots) {
    const StripeList k_r_g = {{1, "K", 10}, {1, "R", 1}, {1, "G", 10}};
    // The red stripe is exactly at the minimum: a line, half its width on either side.
    expect_sett(
        _stripes_to_sett(k_r_g, true, 100, 1),
        {{"K", 10, false}, {"K", 0.5, false}, {"R", 0, true}, {"G", 10.5, false}, {"R", 0, true}, {"K", 0.5, false}});
    expect_sett(_stripes_to_sett(k_r_g, false, 100, 1),
                {{"K", 10, false}, {"K", 0.5, false}, {"R", 0, true}, {"G", 10.5, false}});
    // Scaled to 200 % the red stripe is wide.
    expect_sett(_stripes_to_sett(k_r_g, false, 200, 1), {{"K", 20, false}, {"R", 2, false}, {"G", 20, false}});

    // Repeating sett ending in a narrow stripe: a closing band of the last fill colour.
    expect_sett(_stripes_to_sett({{1, "K", 10}, {1, "R", 1}}, false, 100, 1),
                {{"K", 10, false}, {"K", 0.5, false}, {"R", 0, true}, {"K", 0.5, false}});
    // A reflective sett starting with a narrow stripe: the pivot line occurs once per repeat,
    // and the band before it takes the first wide colour.
    expect_sett(_stripes_to_sett({{1, "R", 1}, {1, "K", 10}, {1, "G", 10}}, true, 100, 1),
                {{"K", 0.5, false}, {"R", 0, true}, {"K", 10.5, false}, {"G", 10, false}, {"K", 10.5, false}});

    // A fill spacer right after a hidden stripe has no colour; hidden stripes are not rendered.
    expect_sett(_stripes_to_sett({{0, "W", 5}, {2, "B", 3}, {1, "K", 10}}, false, 100, 1),
                {{std::nullopt, 5, false, false}, {std::nullopt, 3, false}, {"K", 10, false}});
    // Before any wide stripe a fill spacer takes the colour the sett continues with.
    EXPECT_EQ(_get_last_fill_color({{2, "B", 3}, {1, "K", 10}, {1, "G", 10}}, true, 100, 1), "K");
    EXPECT_EQ(_get_last_fill_color({{2, "B", 3}, {1, "K", 10}, {1, "G", 10}}, false, 100, 1), "G");
    EXPECT_EQ(_get_last_fill_color({{1, "K", 10}, {0, "W", 10}}, false, 100, 1), std::nullopt);
    EXPECT_EQ(_get_last_fill_color({{1, "K", 1}}, false, 100, 1), std::nullopt);
}

Geometry square(double size) { return Geometry::box(0, 0, size, size); }

// Bounds of each band polygon of a colour, left to right (top to bottom for the weft).
std::vector<Box> band_bounds(const ColorMap<StripeShapes>& shapes, const std::string& color) {
    std::vector<Box> out;
    if (const auto* found = shapes.find(color))
        for (const auto& polygon : found->polygons) out.push_back(polygon.bounds());
    std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) { return a.left + a.top < b.left + b.top; });
    return out;
}

TEST(StripeShapes, TheScanLaysTheSettAcrossTheBox) {
    const Geometry outline = square(200);
    const double w = 30 / MM;  // mm for 30 px
    const StripeList red_blue = {{1, "red", w}, {1, "blue", w}};
    for (bool weft : {false, true}) {
        SCOPED_TRACE(weft ? "weft" : "warp");
        auto shapes =
            stripes_to_shapes(red_blue, Box(0, 0, 100, 100), outline, 0, {50, 50}, false, 100, 1, weft, false);
        ASSERT_EQ(shapes.size(), 2u);
        EXPECT_EQ(shapes.entries()[0].first, "red");
        // Bands start at 0, 30, 60 and 90; the one that would start at 120 is not laid.
        const auto red = band_bounds(shapes, "red"), blue = band_bounds(shapes, "blue");
        ASSERT_EQ(red.size(), 2u);
        ASSERT_EQ(blue.size(), 2u);
        const std::vector<std::pair<double, double>> expected_red = {{0, 30}, {60, 90}},
                                                     expected_blue = {{30, 60}, {90, 120}};
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(weft ? red[i].top : red[i].left, expected_red[i].first, 1e-6);
            EXPECT_NEAR(weft ? red[i].bottom : red[i].right, expected_red[i].second, 1e-6);
            EXPECT_NEAR(weft ? blue[i].top : blue[i].left, expected_blue[i].first, 1e-6);
            EXPECT_NEAR(weft ? blue[i].bottom : blue[i].right, expected_blue[i].second, 1e-6);
            // Across the whole box the other way.
            EXPECT_NEAR(weft ? red[i].left : red[i].top, 0, 1e-6);
            EXPECT_NEAR(weft ? red[i].right : red[i].bottom, 100, 1e-6);
        }
    }

    // One band of 30 px: bands at 0, 30, 60 and 90 unite into one polygon up to 120.
    auto one =
        stripes_to_shapes({{1, "red", w}}, Box(0, 0, 100, 100), outline, 0, {50, 50}, true, 100, 1, false, false);
    ASSERT_EQ(band_bounds(one, "red").size(), 1u);
    EXPECT_NEAR(band_bounds(one, "red")[0].right, 120, 1e-6);
    // A band starting exactly at the end of the box is laid.
    const double px = (w * 100 / 100) * MM;  // as the scan computes it
    const double end = ((px + px) + px) + px;
    auto exact =
        stripes_to_shapes({{1, "red", w}}, Box(0, 0, end, 100), outline, 0, {50, 50}, true, 100, 1, false, false);
    EXPECT_NEAR(band_bounds(exact, "red")[0].right, 5 * px, 1e-6);

    // Clipped to the outline.
    auto clipped = stripes_to_shapes({{1, "red", w}}, Box(0, 0, 100, 100), square(50), 0, {50, 50}, true, 100, 1);
    ASSERT_EQ(band_bounds(clipped, "red").size(), 1u);
    EXPECT_NEAR(band_bounds(clipped, "red")[0].right, 50, 1e-6);
    EXPECT_NEAR(band_bounds(clipped, "red")[0].bottom, 50, 1e-6);
}

TEST(StripeShapes, NarrowStripesAreLinesCutToTheOutline) {
    // Black 10 mm, red exactly at the minimum: red lines at 10.5 mm into each repeat of 11 mm.
    const Geometry outline = Geometry::box(0, 10, 100, 20);
    auto shapes =
        stripes_to_shapes({{1, "black", 10}, {1, "red", 1}}, Box(0, 0, 100, 30), outline, 0, {50, 15}, false, 100, 1);
    const auto* red = shapes.find("red");
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(red->polygons.empty());
    // At 10.5 and 21.5 mm; the third repeat starts before 100 px but its line lies past it.
    ASSERT_EQ(red->lines.size(), 2u);
    std::vector<double> xs;
    for (const auto& line : red->lines) {
        const Box b = line.bounds();
        EXPECT_NEAR(b.left, b.right, 1e-9);
        EXPECT_NEAR(b.top, 10, 1e-9);
        EXPECT_NEAR(b.bottom, 20, 1e-9);
        xs.push_back(b.left);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 10.5 * MM, 1e-9);
    EXPECT_NEAR(xs[1], 21.5 * MM, 1e-9);
}

TEST(StripeShapes, RotationTurnsTheBandsAboutTheCentre) {
    // A quarter turn makes the first warp band (x 0 to 30) a horizontal band at the top.
    auto shapes = stripes_to_shapes({{1, "red", 30 / MM}, {0, "white", 70 / MM}}, Box(0, 0, 100, 100), square(100), 90,
                                    {50, 50}, false, 100, 1);
    const auto bands = band_bounds(shapes, "red");
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_NEAR(bands[0].left, 0, 1e-6);
    EXPECT_NEAR(bands[0].right, 100, 1e-6);
    EXPECT_NEAR(bands[0].top, 0, 1e-6);
    EXPECT_NEAR(bands[0].bottom, 30, 1e-6);
    EXPECT_FALSE(shapes.contains("white"));
}

TEST(StripeShapes, BadSettsEndPromptlyWithNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        StripeList stripes;
        double scale;
        Box box;
    };
    const std::vector<Case> cases = {
        {{{1, "red", -5}}, 100, Box(0, 0, 100, 100)},
        {{{1, "red", nan}, {1, "blue", 0}}, 100, Box(0, 0, 100, 100)},
        {{{1, "red", inf}}, 100, Box(0, 0, 100, 100)},
        {{{1, "red", 5}}, -100, Box(0, 0, 100, 100)},
        {{{1, "red", 5}}, nan, Box(0, 0, 100, 100)},
        {{{1, "red", 5}}, 1e308, Box(0, 0, 100, 100)},
        {{{1, "red", 0}, {1, "blue", 0}}, 100, Box(0, 0, 100, 100)},
        // Too narrow to lay over the box within the bound.
        {{{1, "red", 1e-9}, {1, "blue", 1e-9}}, 100, Box(0, 0, 1000, 1000)},
        // Far from the origin a tiny width does not move the cursor at all.
        {{{1, "red", 1e-9}}, 100, Box(1e20, 0, 1e20, 100)},
        {{}, 100, Box(0, 0, 100, 100)},
        {{{1, "red", 5}},
         100,
         [&] {
             Box box(0, 0, 100, 100);
             box.right = nan;
             return box;
         }()},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto& c : cases)
        for (bool weft : {false, true}) {
            auto shapes = stripes_to_shapes(c.stripes, c.box, square(100), 0, {50, 50}, true, c.scale, 1, weft);
            for (const auto& [color, value] : shapes) EXPECT_TRUE(value.polygons.empty() && value.lines.empty());
        }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(SortFillsAndStrokes, TheLastBandColourWithLinesEndsTheBandsAndStartsTheLines) {
    ColorMap<int> fills;
    ColorMap<int> strokes;
    for (auto c : {"a", "b", "c"}) fills[c] = 1;
    for (auto c : {"d", "b", "a"}) strokes[c] = 2;
    sort_fills_and_strokes(fills, strokes);
    auto keys = [](const auto& map) {
        std::string out;
        for (const auto& [color, value] : map) out += color;
        return out;
    };
    EXPECT_EQ(keys(fills), "acb");
    EXPECT_EQ(keys(strokes), "bda");

    ColorMap<int> other;
    other["x"] = 3;
    sort_fills_and_strokes(fills, other);
    EXPECT_EQ(keys(fills), "acb");
    EXPECT_EQ(keys(other), "x");
}

}  // namespace
}  // namespace korvanell::tartan
