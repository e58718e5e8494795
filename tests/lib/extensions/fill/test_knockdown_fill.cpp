// Knockdown fill: a light fill under the area the selected embroidery covers.

#include <gtest/gtest.h>

#include <cmath>

#include "host/extension.h"
#include "lib/extensions/fill/knockdown_fill.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;
using toolkit::Point;

// The square runs from (20,20) to (60,60), so its area is 40 * 40 = 1600, the figure most
// expectations below build on. HOLED cuts a 20 by 20 hole of area 400 into the same square.
const std::string FILL = "<path id='f' d='M 20,20 h 40 v 40 h -40 Z' style='fill:#0000ff'/>";
const std::string HOLED = "<path id='h' d='M 20,20 h 40 v 40 h -40 Z M 30,30 h 20 v 20 h -20 Z' style='fill:#0000ff'/>";

// The sign of a ring's area depends on the direction it is drawn in, and outlines and holes may
// differ in that. Dropping the sign lets the tests compare sizes alone.
double ring_area(const std::vector<Point>& ring) { return std::abs(geos::signed_area(ring)); }

Box ring_box(const std::vector<Point>& ring) {
    Box box;
    for (const auto& p : ring) box.add(p);
    return box;
}

// The row spacing follows from the stitch length: 2.5 * sqrt(3) / 2 = 2.1651, the height of an
// equilateral triangle with sides of 2.5.
TEST(KnockdownFill, PathGoesBelowTheFillWithTheKnockdownParameters) {
    auto ran = run_command<KnockdownFill>(svg_document(FILL), {"--id=f", "--stitch-length=2.5"});
    EXPECT_EQ(ran.messages, "");
    // SVG paints children in document order, so the knockdown path has to be child 0 to lie under
    // the selected fill, which stays as child 1.
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 2u);
    EXPECT_EQ(layer[1].id(), "f");
    const host::Node path = layer[0];
    EXPECT_EQ(path.get("style"), "fill:black;");
    EXPECT_TRUE(path.label()->starts_with("Knockdown ")) << *path.label();
    const std::vector<std::pair<std::string, std::string>> expected = {{"max_stitch_length_mm", "2.5"},
                                                                       {"row_spacing_mm", "2.1651"},
                                                                       {"fill_underlay_angle", "60 -60"},
                                                                       {"fill_underlay_max_stitch_length_mm", "2.5"},
                                                                       {"fill_underlay_row_spacing_mm", "2.1651"},
                                                                       {"underlay_underpath", "False"},
                                                                       {"underpath", "False"},
                                                                       {"staggers", "2"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(path.get("korvanell:" + name), value) << name;
    const auto rings = subpath_points(*path.get("d"));
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_NEAR(ring_area(rings[0]), 1600, 16);
}

// Ring areas are compared by position and with 1% tolerance, so a case fixes the order of the
// subpaths as well as their number.
TEST(KnockdownFill, CoveredAreas) {
    const double band = 0.3 * PIXELS_PER_MM;
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> args;
        std::vector<double> ring_areas;  // of the one path's subpaths
    };
    // An offset of 1 mm moves both sides of the square outwards, which adds 2 mm to its width. At
    // about 3.78 px per mm that gives roughly 47.56 px. The mitred join keeps the corners square,
    // so the area is simply this width squared, about 2262.
    const double grown = 40 + 2 * PIXELS_PER_MM;
    // The two overlapping fills share the square from (40,40) to (60,60), hence 1600 + 1600 - 400
    // = 2800. An embossed rectangle normally adds its own ring to that of the fill, while the
    // simple shape leaves only the rectangle.
    const std::vector<Case> cases = {
        {"two overlapping fills are one outline",
         FILL + "<path id='g' d='M 40,40 h 40 v 40 h -40 Z' style='fill:#ff0000'/>",
         {"--id=f", "--id=g"},
         {2800}},
        {"a running stitch presses a narrow band",
         "<path id='s' d='M 10,50 L 90,50' style='fill:none;stroke:#000'/>",
         {"--id=s"},
         {80 * band}},
        {"holes kept", HOLED, {"--id=h"}, {1600, 400}},
        {"holes left out", HOLED, {"--id=h", "--keep-holes=false"}, {1600}},
        {"mitred growth", FILL, {"--id=f", "--offset=1", "--join-style=2"}, {grown * grown}},
        {"embossed rectangle without the hole", HOLED, {"--id=h", "--shape=rect", "--keep-holes=false"}, {1600, 1600}},
        {"embossed rectangle, simple",
         HOLED,
         {"--id=h", "--shape=rect", "--simple-shape=true", "--shape-offset=1", "--shape-join-style=2"},
         {grown * grown}},
    };
    for (const auto& c : cases) {
        auto ran = run_command<KnockdownFill>(svg_document(c.body), c.args);
        const auto layer = ran.node("layer").children();
        ASSERT_FALSE(layer.empty()) << c.name;
        const auto rings = subpath_points(*layer[0].get("d"));
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // the same counter.
        ASSERT_EQ(rings.size(), c.ring_areas.size()) << c.name;
        for (std::size_t i = 0; i < rings.size(); ++i)
            EXPECT_NEAR(ring_area(rings[i]), c.ring_areas[i], 0.01 * c.ring_areas[i]) << c.name << " " << i;
    }
}

// Both rings cover the same box, so only their directions tell them apart. The product of two
// signed areas is negative exactly when the rings turn opposite ways.
TEST(KnockdownFill, EmbossedRectangleComesFirstAndTurnsTheOtherWay) {
    auto ran = run_command<KnockdownFill>(svg_document(FILL), {"--id=f", "--shape=rect"});
    const auto rings = subpath_points(*ran.node("layer").children()[0].get("d"));
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(ring_box(rings[0]), Box(20, 20, 60, 60));
    EXPECT_EQ(ring_box(rings[1]), Box(20, 20, 60, 60));
    EXPECT_LT(geos::signed_area(rings[0]) * geos::signed_area(rings[1]), 0);

    // A circle; a shape offset that swallows it inserts nothing.
    ran = run_command<KnockdownFill>(svg_document(FILL), {"--id=f", "--shape=circle"});
    // The circle passes through the corners of the 40 px square: its radius squared is 20 * 20 +
    // 20 * 20 = 800, so its area is 800 pi. The 2% tolerance leaves room for a circle made of
    // points.
    const auto circle = subpath_points(*ran.node("layer").children()[0].get("d"));
    EXPECT_NEAR(ring_area(circle[0]), std::numbers::pi * 800, 0.02 * std::numbers::pi * 800);
    // Shrinking by 20 mm takes about 76 px off each side, far more than the 20 px from the centre
    // of the square to its edge. No shape is left, and the layer holds just the original fill.
    ran = run_command<KnockdownFill>(svg_document(FILL), {"--id=f", "--shape=rect", "--shape-offset=-20"});
    EXPECT_EQ(ran.node("layer").children().size(), 1u);
}

// The shape offset grows a rectangle or circle: a run without one ignores it, whatever it
// holds, and a run with one holds it to the dialog's range.
TEST(KnockdownFill, ShapeOffsetCountsOnlyWithAShape) {
    auto ran = run_command<KnockdownFill>(svg_document(FILL), {"--id=f", "--shape-offset=500"});
    EXPECT_EQ(ran.messages, "");
    try {
        run_command<KnockdownFill>(svg_document(FILL), {"--id=f", "--shape=rect", "--shape-offset=500"});
        ADD_FAILURE() << "a shape offset of 500 mm was taken";
    } catch (const host::ArgumentError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid option --shape-offset=500: expected a number from -100 to 100");
    }
}

// The group moves the first fill to 25..65 and the other begins at 70, so the two areas stay apart
// and yield two paths. Those paths are placed inside the group, where translate(-5, -5) cancels
// the group's own shift.
TEST(KnockdownFill, WithoutSelectionAnchorsAtTheFirstElement) {
    const std::string body = "<g id='inner' transform='translate(5,5)'>" + FILL + "</g>" +
                             "<path id='g' d='M 70,70 h 10 v 10 h -10 Z' style='fill:#ff0000'/>";
    auto ran = run_command<KnockdownFill>(svg_document(body), {});
    // One path per separate area, both below the first element, under the group's correction.
    const auto inner = ran.node("inner").children();
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[2].id(), "f");
    for (int i : {0, 1}) {
        EXPECT_EQ(inner[i].get("transform"), "translate(-5, -5)");
        EXPECT_EQ(subpath_points(*inner[i].get("d")).size(), 1u);
    }
    // The layer still holds the group and the second fill only, so nothing was inserted beside the
    // second fill.
    EXPECT_EQ(ran.node("layer").children().size(), 2u);
}

}  // namespace
}  // namespace korvanell
