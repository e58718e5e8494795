/*
 * Draws tartans as SVG paths for a square outline, checks the resulting nodes, and checks that the
 * drawing can be undone. Settings go into a TartanSvgGroup, whose generate() gathers the drawn
 * paths in a group and keeps the hidden outline as its last child; a second call on the same
 * outline reuses that group. prepare_tartan_fill_element() goes the other way, dissolving the
 * group and showing the outline again. The tests recognise drawn paths by their id prefix and tell
 * fills from lines by the fill method attribute.
 */
#include "lib/elements/utils/tartan_svg.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/path.h"
#include "host/style.h"
#include "lib/exceptions.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"
#include "tests/lib/units.h"

namespace korvanell::tartan {
namespace {

using test::MM;

// The designer's first settings, with changes.
Settings designer_settings(const Settings& changes = Settings::object()) {
    // At scale 100 this palette gives 5 mm of black followed by a 5 mm gap, as the question mark
    // hides the white stripe. The band counts and edge positions in the tests rest on these
    // values.
    Settings s{{"symmetry", true},
               {"equal_warp_weft", true},
               {"rotate", 0.0},
               {"scale", 100},
               {"offset_x", 0.0},
               {"offset_y", 0.0},
               {"palette", "K/10 W/?10"},
               {"output", "svg"},
               {"stitch_type", "legacy_fill"},
               {"row_spacing", 1.0},
               {"angle_warp", 0.0},
               {"angle_weft", 90.0},
               {"min_stripe_width", 1.0},
               {"bean_stitch_repeats", 0}};
    // Each change replaces the setting of the same key or adds a new one; with the default empty
    // object the loop does nothing.
    for (const auto& [key, value] : changes.items()) s[key] = value;
    return s;
}

// A 30 mm square at (10 mm, 10 mm) in a layer, as the outline "o".
std::unique_ptr<host::Document> outline_doc(const std::string& extra = {}) {
    // std::to_string keeps six decimals, so the square may be off by up to half a millionth of a
    // unit. Position checks need a tolerance no tighter than the 1e-6 used below.
    const std::string side = std::to_string(30 * MM), at = std::to_string(10 * MM);
    return test::make_document("<g id=\"layer\" inkscape:groupmode=\"layer\">" + extra + "<rect id=\"o\" x=\"" + at +
                               "\" y=\"" + at + "\" width=\"" + side + "\" height=\"" + side +
                               "\" style=\"fill:#ff0000\"/></g>");
}

// Collects direct children only, and by id prefix, so that the outline and anything a user added
// to the group are left out. The tag is tested first, because the id is then dereferenced and must
// be present.
std::vector<host::Node> generated(const host::Node& group) {
    std::vector<host::Node> out;
    for (const host::Node& child : group.children())
        if (child.has_tag("svg:path") && child.id()->rfind("tartan_path", 0) == 0) out.push_back(child);
    return out;
}

// Measures the path data alone and ignores transforms, which is enough while neither the layer nor
// the group is moved.
Box box_of(const host::Node& path) { return host::Path(path.get("d", "")).bounding_box(); }

class TartanSvgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // make_document() calls this too, but only after the settings have been touched, which
        // would be too late.
        test::private_home();
        global_settings().set("cache_size", 0);
    }
};

TEST_F(TartanSvgTest, TheDesignersSettingsDrawBandsWithTheirAnglesAndHideTheOutline) {
    auto doc = outline_doc();
    host::Node outline = doc->get_element_by_id("o");
    // The outline is moved, not copied: it ends up hidden inside a new group that takes its place
    // in the layer.
    host::Node group = TartanSvgGroup(designer_settings()).generate(outline);
    EXPECT_EQ(group.id()->rfind("korvanell-tartan-", 0), 0u);
    EXPECT_EQ(group.parent(), doc->get_element_by_id("layer"));
    EXPECT_EQ(group.last_child(), outline);
    EXPECT_EQ(host::node_style(outline).get("display"), "none");

    // The square spans 10 to 40 mm, so the black bands lie at 10 to 15, 20 to 25 and 30 to 35 mm
    // in both directions.
    int warp = 0, weft = 0;
    for (const host::Node& path : generated(group)) {
        // Stripe lines and travel paths have no fill method and are not counted as bands.
        if (path.get("korvanell:fill_method") != "legacy_fill") continue;
        const Box box = box_of(path);
        // Warp bands stand, weft bands lie.
        const bool is_warp = box.height() > box.width();
        // A band of 5 by 30 mm is taller than wide and so a warp band, which must carry
        // angle_warp; the others carry angle_weft.
        EXPECT_EQ(path.get("korvanell:angle"), is_warp ? "0.0" : "90.0");
        (is_warp ? warp : weft)++;
        EXPECT_EQ(path.get("style")->rfind("fill:", 0), 0u);
        EXPECT_EQ(path.get("korvanell:fill_underlay"), "False");
        EXPECT_EQ(path.get("korvanell:row_spacing_mm"), "1.0");
        // Either value will do, as the routing decides the direction; what counts is that both
        // attributes are written.
        EXPECT_TRUE(path.get("korvanell:reverse") == "True" || path.get("korvanell:reverse") == "False");
        EXPECT_TRUE(path.get("korvanell:flip") == "True" || path.get("korvanell:flip") == "False");
        EXPECT_FALSE(path.has("korvanell:start"));
        EXPECT_FALSE(path.has("korvanell:end"));
    }
    // Black 5 mm stripes every 10 mm across 30 mm: three each way.
    EXPECT_EQ(warp, 3);
    EXPECT_EQ(weft, 3);

    // Tatami paths take no routing probe and no underpath.
    auto tatami_doc = outline_doc();
    const host::Node tatami = TartanSvgGroup(designer_settings({{"stitch_type", "tatami_fill"}}))
                                  .generate(tatami_doc->get_element_by_id("o"));
    int bands = 0;
    for (const host::Node& path : generated(tatami)) {
        if (!path.has("korvanell:fill_method")) continue;
        ++bands;
        EXPECT_EQ(path.get("korvanell:fill_method"), "tatami_fill");
        EXPECT_EQ(path.get("korvanell:underpath"), "False");
        EXPECT_FALSE(path.has("korvanell:reverse"));
        EXPECT_FALSE(path.has("korvanell:flip"));
    }
    // Three warp and three weft bands, as with the legacy fill.
    EXPECT_EQ(bands, 6);
}

TEST_F(TartanSvgTest, DrawingAgainReplacesOnlyTheEarlierDrawing) {
    auto doc = outline_doc();
    host::Node outline = doc->get_element_by_id("o");
    TartanSvgGroup drawing(designer_settings());
    host::Node group = drawing.generate(outline);
    const std::size_t paths = generated(group).size();
    ASSERT_GT(paths, 0u);
    // Added behind the outline, so the second drawing also has to bring the outline back to the
    // end.
    host::Node mine = group.add_child("svg:circle");
    mine.set_id("mine");

    const host::Node again = drawing.generate(outline);
    EXPECT_EQ(again, group);
    EXPECT_EQ(generated(again).size(), paths);
    EXPECT_EQ(again.last_child(), outline);
    EXPECT_EQ(doc->get_element_by_id("mine").parent(), group);
    // A second group, nested or beside the first, would show up in this count.
    EXPECT_EQ(doc->xpath("//svg:g[starts-with(@id, 'korvanell-tartan')]").size(), 1u);
}

TEST_F(TartanSvgTest, OffsetsMoveUnturnedStripesOnly) {
    auto first_band_right = [](const Settings& settings) {
        auto doc = outline_doc();
        const host::Node group = TartanSvgGroup(settings).generate(doc->get_element_by_id("o"));
        // Starts far outside the square, so that a drawing without warp bands fails the position
        // checks.
        double right = 1e9;
        std::string all;
        for (const host::Node& path : generated(group)) {
            all += path.get("d", "") + ";";
            if (path.get("korvanell:angle") == "0.0") right = std::min(right, box_of(path).right);
        }
        return std::make_pair(right, all);
    };
    EXPECT_NEAR(first_band_right(designer_settings()).first, 15 * MM, 1e-6);
    // The offset shifts the pattern to the left: the first right edge goes from 15 mm to 15 - 2 =
    // 13 mm. Once the pattern is turned, the same offset must leave the path data of the whole
    // drawing identical.
    EXPECT_NEAR(first_band_right(designer_settings({{"offset_x", 2.0}})).first, 13 * MM, 1e-6);
    EXPECT_EQ(first_band_right(designer_settings({{"rotate", 10.0}, {"offset_x", 2.0}})).second,
              first_band_right(designer_settings({{"rotate", 10.0}})).second);
}

TEST_F(TartanSvgTest, OnlyStripeLinesCarryBeanStitches) {
    auto doc = outline_doc();
    // Of the three stripes only the 0.5 one is below the min_stripe_width of 1.0, so it is drawn
    // as a line instead of a filled band.
    const host::Node group = TartanSvgGroup(designer_settings({{"palette", "(#FF0000)/8.0 (#00FF00)0.5 (#0000FF)/6.0"},
                                                               {"bean_stitch_repeats", 2}}))
                                 .generate(doc->get_element_by_id("o"));
    const Box square(10 * MM, 10 * MM, 40 * MM, 40 * MM);
    int lines = 0, travel = 0;
    for (const host::Node& path : generated(group)) {
        if (path.has("korvanell:fill_method")) continue;
        // Two points are needed for the midpoint below, hence the fatal check that follows.
        const auto points = host::Path(path.get("d", "")).end_points();
        ASSERT_GE(points.size(), 2u);
        // A stripe line crosses the square; travel runs along its edge.
        const Point mid = (points[0] + points[1]) * 0.5;
        // The margin of 0.1 keeps travel along the edge out: on the left side its midpoint has x =
        // 10 mm, which is not inside.
        const bool inside = mid.x > square.left + 0.1 && mid.x < square.right - 0.1 && mid.y > square.top + 0.1 &&
                            mid.y < square.bottom - 0.1;
        // Inside, the attribute must be "2"; on travel paths it must be missing altogether.
        EXPECT_EQ(path.get("korvanell:bean_stitch_repeats"), inside ? std::optional<std::string>("2") : std::nullopt);
        (inside ? lines : travel)++;
    }
    // Both kinds have to occur, or the loop would pass without having checked one of them.
    EXPECT_GT(lines, 0);
    EXPECT_GT(travel, 0);
}

TEST_F(TartanSvgTest, PreparingForAFillUndoesTheGroup) {
    auto doc = outline_doc();
    host::Node outline = doc->get_element_by_id("o");
    host::Node group = TartanSvgGroup(designer_settings()).generate(outline);
    // Set after drawing, so the outline has no transform of its own and must take over the group's
    // to stay in place when it leaves.
    group.set("transform", "translate(5, 0)");
    group.add_child("svg:circle").set_id("mine");
    prepare_tartan_fill_element(outline);
    EXPECT_EQ(outline.parent(), doc->get_element_by_id("layer"));
    EXPECT_EQ(outline.get("transform"), "translate(5, 0)");
    EXPECT_EQ(host::node_style(outline).get("display"), "inline");
    EXPECT_TRUE(doc->xpath("//svg:g[starts-with(@id, 'korvanell-tartan')]").empty());
    EXPECT_TRUE(doc->xpath("//svg:path[starts-with(@id, 'tartan_path')]").empty());
    // What the user put into the group stays on the canvas where it was.
    EXPECT_EQ(doc->get_element_by_id("mine").parent(), doc->get_element_by_id("layer"));

    // Outside a tartan group only the display changes.
    auto plain = outline_doc();
    host::Node alone = plain->get_element_by_id("o");
    const std::string before = plain->to_string();
    prepare_tartan_fill_element(alone);
    EXPECT_EQ(alone.parent(), plain->get_element_by_id("layer"));
    EXPECT_EQ(host::node_style(alone).get("display"), "inline");
    // With the display property taken out again, the document must match its earlier text exactly,
    // which shows that nothing else was changed.
    host::Style style = host::node_style(alone);
    style.remove("display");
    host::set_node_style(alone, style);
    EXPECT_EQ(plain->to_string(), before);
}

TEST_F(TartanSvgTest, BadInputGivesAClearErrorOrNoDrawing) {
    auto doc = outline_doc();
    // Created but not attached anywhere, so it has no parent to hold a group.
    host::Node loose = doc->create_element("svg:rect");
    try {
        TartanSvgGroup(designer_settings()).generate(loose);
        ADD_FAILURE() << "an outline without a parent was drawn";
    } catch (const KorvanellException& e) {
        EXPECT_STREQ(e.what(), "outline must have a parent");
    }
    Settings no_palette = designer_settings();
    no_palette.erase("palette");
    // The constructor itself must throw, before anything is drawn. Braces are needed: with
    // parentheses the statement would declare a new variable named no_palette.
    EXPECT_THROW(TartanSvgGroup{no_palette}, KorvanellException);
    // A sett of hidden stripes draws nothing but keeps the outline.
    const host::Node group = TartanSvgGroup(designer_settings({{"palette", "(#FF0000)/?5.0 (#00FF00)/?5.0"}}))
                                 .generate(doc->get_element_by_id("o"));
    EXPECT_TRUE(generated(group).empty());
    EXPECT_EQ(group.last_child(), doc->get_element_by_id("o"));
    // The whole-number scale of 100 is expected as 100.0 in the text.
    EXPECT_NE(TartanSvgGroup(designer_settings()).to_string().find("TartanPattern(0.0, 100.0, (0.0, 0.0), True"),
              std::string::npos);
}

}  // namespace
}  // namespace korvanell::tartan
