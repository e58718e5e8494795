/*
 * Draws rectangles measured in whole cross-stitch boxes, runs them through the pixelating code and
 * checks which boxes each colour gets, how their outlines are joined and what is written to the
 * output group. The rectangle helper and the settings helper share one box size, so expected
 * bounds are plain multiples of it. Some tests call a single stage, such as offset parsing, colour
 * assignment, outline joining or path text, while others run a whole fill or several fills. Tests
 * that build fill elements use the fixture, which sets up the home directory and the cache setting
 * first and owns the elements passed on as raw pointers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lib/elements/fill_stitch.h"
#include "lib/elements/utils/pixelate.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"
#include "tests/lib/support.h"
#include "tests/lib/units.h"

namespace korvanell {
namespace {

using geos::Geometry;
using test::make_document;
using test::MM;
// Must match box_x and box_y in settings_with. If one changes alone, the rectangles no longer lie
// on the grid and the counts and bounds below stop holding.
constexpr double B = 3 * MM;  // the default box

// Nine decimals, because bounds are compared to 1e-6 and std::to_string would round the path
// coordinates to six.
std::string n(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9f", v);
    return buf;
}

// A rectangle path in box units.
std::string rect_path(const std::string& id, double x, double y, double w, double h, const std::string& fill) {
    // H and V take absolute positions, so the far edges are written as x + w and y + h. With 1, 1,
    // 3, 3 the square runs from B to 4B on both axes.
    return "<path id=\"" + id + "\" style=\"fill:" + fill + ";stroke:none\" d=\"M " + n(x * B) + "," + n(y * B) +
           " H " + n((x + w) * B) + " V " + n((y + h) * B) + " H " + n(x * B) + " Z\"/>";
}

// Gives a complete set of settings in which a test names just what it changes; extra is applied
// last, so its keys win over the defaults set here.
CrossStitchSettings settings_with(CrossStitchSettings extra = CrossStitchSettings::object()) {
    CrossStitchSettings s = {{"box_x", 3.0},
                             {"box_y", 3.0},
                             {"coverage", 50},
                             {"grid_offset", "0"},
                             {"align_with_canvas", true},
                             {"nodes", false}};
    s.update(extra);
    return s;
}

// Elements made by fills_of live as long as the fixture, so a test can use the returned pointers
// up to its end.
class PixelateTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::private_home();
        global_settings().set("cache_size", 0);
    }

    // The result keeps the order of ids. The tests list them from the lowest to the topmost fill,
    // and that order decides which colour wins a contested box.
    std::vector<const FillStitch*> fills_of(host::Document& doc, const std::vector<std::string>& ids) {
        std::vector<const FillStitch*> out;
        for (const auto& id : ids) {
            owned_.push_back(std::make_unique<FillStitch>(doc.get_element_by_id(id)));
            out.push_back(owned_.back().get());
        }
        return out;
    }

    // Growth of the vector moves the unique_ptrs but not the elements, so pointers from an earlier
    // fills_of call stay valid.
    std::vector<std::unique_ptr<FillStitch>> owned_;
};

TEST(PixelateGridOffset, ReadsOneOrTwoNumbersSeparatedByOneBlank) {
    struct Case {
        const char* text;
        double x, y;
    };
    // One number serves both axes. Text outside the format gives 0 for both, even when it starts
    // with a good number: "1 x" does not yield 1 mm. "nan" is listed because the usual number
    // parsers accept it.
    const Case cases[] = {
        {"2", 2 * MM, 2 * MM},
        {"1 2", 1 * MM, 2 * MM},
        {"-1.5", -1.5 * MM, -1.5 * MM},
        {"", 0, 0},
        {"1,2", 0, 0},
        {"1  2", 0, 0},
        {"1 2 3", 0, 0},
        {"a", 0, 0},
        {"1 x", 0, 0},
        {"nan", 0, 0},
    };
    for (const auto& c : cases) {
        const auto [x, y] = _get_grid_offset(settings_with({{"grid_offset", c.text}}));
        EXPECT_NEAR(x, c.x, 1e-9) << '"' << c.text << '"';
        EXPECT_NEAR(y, c.y, 1e-9) << '"' << c.text << '"';
    }
    // A value of another kind reads as the default "0".
    EXPECT_EQ(_get_grid_offset(settings_with({{"grid_offset", 2}})), (std::pair<double, double>{0, 0}));
}

TEST_F(PixelateTest, ASquareOfWholeBoxesKeepsItsOutline) {
    auto doc = make_document(rect_path("f", 1, 1, 3, 3, "blue"));
    const FillStitch fill(doc->get_element_by_id("f"));

    const Geometry plain = pixelate_element(fill, settings_with());
    ASSERT_EQ(plain.num_geometries(), 1u);
    const auto bounds = plain.bounds();
    // The outline lies 0.001 outside the boxes on every side. The tolerance is far smaller than
    // that, so the margin itself is tested.
    EXPECT_NEAR(bounds.left, B - 0.001, 1e-6);
    EXPECT_NEAR(bounds.top, B - 0.001, 1e-6);
    EXPECT_NEAR(bounds.right, 4 * B + 0.001, 1e-6);
    EXPECT_NEAR(bounds.bottom, 4 * B + 0.001, 1e-6);
    // Four corners and the repeated first point. The places where two boxes meet along a side must
    // not remain as points.
    EXPECT_EQ(plain.geometry_n(0).exterior_ring().num_coordinates(), 5u);  // corners only

    // With nodes every edge has three equal segments.
    const Geometry noded = pixelate_element(fill, settings_with({{"nodes", true}}));
    const auto ring = noded.geometry_n(0).exterior_ring().coords();
    ASSERT_EQ(ring.size(), 13u);
    // Four sides of three segments make 12, and the closing point makes 13. A side is 3B + 0.002
    // long, so an equal share is B + 0.002 / 3; the margin is spread and not left to the end
    // segments.
    for (std::size_t i = 1; i < ring.size(); ++i)
        EXPECT_NEAR(std::hypot(ring[i].x - ring[i - 1].x, ring[i].y - ring[i - 1].y), B + 0.002 / 3, 1e-6) << i;

    // Coverage 0: the shape grown by 0.1 px touches the ring of boxes around it.
    const auto wide = pixelate_element(fill, settings_with({{"coverage", 0}})).bounds();
    // Three covered boxes and one more on each side make five, again with the margin of 0.001 at
    // both ends.
    EXPECT_NEAR(wide.right - wide.left, 5 * B + 0.002, 1e-6);
    EXPECT_NEAR(wide.bottom - wide.top, 5 * B + 0.002, 1e-6);

    // No qualifying box: an empty outline.
    auto tiny = make_document(rect_path("f", 1.2, 1.2, 0.1, 0.1, "blue"));
    // The square covers about 1 percent of its box, far below the coverage of 50.
    EXPECT_TRUE(pixelate_element(FillStitch(tiny->get_element_by_id("f")), settings_with()).is_empty());
}

TEST(PixelateOutline, BoxesTouchingAtACornerMakeOnePolygon) {
    std::vector<Geometry> boxes;
    boxes.push_back(Geometry::box(0, 0, 10, 10));
    boxes.push_back(Geometry::box(10, 10, 20, 20));
    // The boxes share the single point 10,10, where a plain union would leave two polygons. The
    // list is moved in and can't be used again afterwards.
    const Geometry outline = _prepare_outline(std::move(boxes), settings_with());
    // The type is a MultiPolygon even when there is one part, so callers can walk through the
    // parts in the same way.
    EXPECT_EQ(outline.type(), geos::GeomType::MultiPolygon);
    EXPECT_EQ(outline.num_geometries(), 1u);
    // Two boxes of 100 each; the join at the corner may change the area by no more than a trace.
    EXPECT_NEAR(outline.area(), 200, 0.1);
    EXPECT_TRUE(_prepare_outline({}, settings_with()).is_empty());
}

TEST(PixelatePathData, WritesTheOuterRingThenClosedHolesAndClosesThePath) {
    // The outer ring is given open and the hole closed, yet both are written back to their first
    // point. The outer ring gets no Z of its own, so the two at the end belong to the hole and to
    // the whole path.
    const Geometry ring = Geometry::polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{{1, 1}, {2, 1}, {2, 2}, {1, 1}}});
    EXPECT_EQ(pixelated_path_data(ring),
              "M 0.0 0.0 L 4.0 0.0 L 4.0 4.0 L 0.0 4.0 L 0.0 0.0 M 1.0 1.0 L 2.0 1.0 L 2.0 2.0 L 1.0 1.0 Z Z");
}

struct ChildSummary {
    std::string tag, label, style;
    std::size_t children;
};

// Looks at direct children and just counts what is below them. A missing label or style reads as
// empty text, so tests can compare strings directly.
std::vector<ChildSummary> summary(const host::Node& group) {
    std::vector<ChildSummary> out;
    for (const auto& c : group.children())
        out.push_back({c.local_name(), c.label().value_or(""), c.get("style", ""), c.children().size()});
    return out;
}

TEST_F(PixelateTest, TheTopmostFillWinsAndEqualColourTextsMerge) {
    // Red drawn over a blue fill of the same size: only red remains, as one path.
    auto doc =
        make_document(rect_path("blue", 1, 1, 3, 3, "blue") + rect_path("red", 1, 1, 3, 3, "red") + "<g id=\"out\"/>");
    host::Node out = doc->get_element_by_id("out");
    // The group passed in is also the one returned.
    EXPECT_EQ(pixelate_multiple(out, fills_of(*doc, {"blue", "red"}), settings_with()), out);
    auto kids = summary(out);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0].tag, "path");
    EXPECT_EQ(kids[0].style, "fill:red");

    // "red" and "#ff0000" side by side are one colour and one area.
    auto side =
        make_document(rect_path("a", 1, 1, 2, 2, "red") + rect_path("b", 3, 1, 2, 2, "#ff0000") + "<g id=\"out\"/>");
    host::Node out2 = side->get_element_by_id("out");
    pixelate_multiple(out2, fills_of(*side, {"a", "b"}), settings_with());
    ASSERT_EQ(out2.children().size(), 1u);
    const auto d = out2.children()[0].get("d", "");
    // The squares meet at x = 3 boxes. A second M would mean two separate outlines or a seam left
    // between them.
    EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 1) << d;

    // Nothing visible at all: the group stays as it was.
    auto empty = make_document(rect_path("t", 1.2, 1.2, 0.1, 0.1, "red") + "<g id=\"out\"><rect/></g>");
    host::Node out3 = empty->get_element_by_id("out");
    pixelate_multiple(out3, fills_of(*empty, {"t"}), settings_with());
    EXPECT_EQ(out3.children().size(), 1u);
}

TEST_F(PixelateTest, ABoxSplitEvenlyGoesToTheTopmostColour) {
    // The lower fill covers boxes 0..1 fully, the upper one the right half of box 1 and box 2:
    // box 1 is half and half and takes the upper colour.
    auto doc = make_document(rect_path("low", 0, 0, 2, 1, "blue") + rect_path("top", 1.5, 0, 1.5, 1, "red") +
                             "<g id=\"out\"/>");
    auto colored = _get_colored_boxes(fills_of(*doc, {"low", "top"}), settings_with());
    ASSERT_EQ(colored.size(), 2u);
    EXPECT_EQ(colored[0].first, "blue");  // its box comes first in scan order
    // Box 1 has gone over to red completely, so no box is listed under two colours.
    EXPECT_EQ(colored[0].second.size(), 1u);
    EXPECT_EQ(colored[1].first, "red");
    EXPECT_EQ(colored[1].second.size(), 2u);
    // The left edge is exactly B, so the boxes carry no margin of 0.001 at this stage.
    EXPECT_NEAR(colored[1].second[0].bounds().left, B, 1e-6);
}

TEST_F(PixelateTest, AColourOfSeveralAreasComesFirstAsALabelledGroup) {
    auto doc = make_document(rect_path("r", 0, 0, 1, 1, "red") + rect_path("g", 2, 0, 1, 1, "lime") +
                             rect_path("b1", 0, 2, 1, 1, "blue") + rect_path("b2", 2, 2, 1, 1, "blue") +
                             rect_path("b3", 4, 2, 1, 1, "blue") + "<g id=\"out\"/>");
    host::Node out = doc->get_element_by_id("out");
    // The blue boxes lie one empty box apart and can't join, which makes three areas. Red and lime
    // have one area each.
    pixelate_multiple(out, fills_of(*doc, {"r", "g", "b1", "b2", "b3"}), settings_with());
    const auto kids = summary(out);
    ASSERT_EQ(kids.size(), 3u);
    // Blue comes last in scan order but is written first. The colours with a single area follow in
    // scan order, red before lime.
    EXPECT_EQ(kids[0].tag, "g");
    EXPECT_EQ(kids[0].label, "blue");
    EXPECT_EQ(kids[0].children, 3u);
    EXPECT_EQ(kids[1].style, "fill:red");
    EXPECT_EQ(kids[2].style, "fill:lime");
}

}  // namespace
}  // namespace korvanell
