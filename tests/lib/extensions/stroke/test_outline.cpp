// Outline: a path becomes the smoothed outline of the area its line covers.

#include <gtest/gtest.h>

#include "lib/extensions/stroke/outline.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;
using toolkit::Box;

const std::string LINE = "<path id='l' d='M 20,50 L 80,50' style='fill:none;stroke:#000'/>";

TEST(Outline, KeepsTheOriginalAndPutsTheOutlineAfterIt) {
    auto ran = run_command<Outline>(svg_document(LINE), {"--id=l", "--keep-original=true", "--buffer=2"});
    EXPECT_EQ(ran.messages, "");
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 2u);
    EXPECT_EQ(layer[0].id(), "l");
    EXPECT_EQ(layer[0].get("d"), "M 20,50 L 80,50");
    const auto rings = subpath_points(*layer[1].get("d"));
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].front(), rings[0].back());  // closed by its points, not by a close command
    EXPECT_EQ(layer[1].get("d")->find_first_of("Zz"), std::string::npos);
    // The band around the line, 2 mm on each side, a little smoothed.
    const double r = 2 * PIXELS_PER_MM;
    Box box;
    for (const auto& p : rings[0]) box.add(p);
    EXPECT_NEAR(box.left, 20 - r, 1);
    EXPECT_NEAR(box.right, 80 + r, 1);
    EXPECT_NEAR(box.top, 50 - r, 1);
    EXPECT_NEAR(box.bottom, 50 + r, 1);
}

TEST(Outline, TransformedPathsComeBackInTheirOwnCoordinates) {
    const std::string body =
        "<g transform='translate(100,0)'><path id='l' d='M 20,50 L 80,50' "
        "transform='scale(2)' style='stroke:#000'/></g>";
    auto ran = run_command<Outline>(svg_document(body), {"--id=l", "--buffer=2", "--smoothness=0"});
    const auto rings = subpath_points(*ran.node("l").get("d"));
    ASSERT_EQ(rings.size(), 1u);
    Box box;
    for (const auto& p : rings[0]) box.add(p);
    const double r = 2 * PIXELS_PER_MM / 2;  // the buffer is in document units
    EXPECT_NEAR(box.left, 20 - r, 0.5);
    EXPECT_NEAR(box.right, 80 + r, 0.5);
}

// The buffer is millimetres on the page whatever the document's user unit.
TEST(Outline, TheBandIsAsWideOnThePageInEveryDocument) {
    for (const auto& doc : test::UNIT_DOCUMENTS) {
        auto ran = run_command<Outline>(svg_document(LINE, doc.root_attributes),
                                        {"--id=l", "--buffer=2", "--inset=0", "--smoothness=0", "--threshold=0"});
        const auto rings = subpath_points(*ran.node("l").get("d"));
        ASSERT_EQ(rings.size(), 1u) << doc.root_attributes;
        Box box;
        for (const auto& p : rings[0]) box.add(p);
        const double r = 2 * doc.units_per_mm;
        EXPECT_NEAR(box.top, 50 - r, 1e-3 * r) << doc.root_attributes;
        EXPECT_NEAR(box.bottom, 50 + r, 1e-3 * r) << doc.root_attributes;
        EXPECT_NEAR(box.left, 20 - r, 1e-3 * r) << doc.root_attributes;
    }
}

TEST(Outline, MessagesNameTheNodeAndTheRestIsStillDone) {
    const std::string body = "<rect id='r' x='0' y='0' width='10' height='10'/>" + LINE +
                             "<g id='g'><path id='tiny' inkscape:label='Tiny' d='M 5,5 L 6,5'/></g>";
    // The line covers about 1100 px², the tiny path about 190 px²; the threshold lies between.
    auto ran =
        run_command<Outline>(svg_document(body), {"--id=r", "--id=l", "--id=g", "--buffer=2", "--threshold=100"});
    EXPECT_EQ(ran.messages,
              "r is not a path element. This extension is designed to generate an outline of an embroidery "
              "pattern.\nCould not generate path from element Tiny with the given settings.\n");
    EXPECT_NE(ran.node("l").get("d"), "M 20,50 L 80,50");
    EXPECT_EQ(ran.node("tiny").get("d"), "M 5,5 L 6,5");
    EXPECT_EQ(run_command<Outline>(svg_document(LINE), {}).messages,
              "Please select one or more shapes to convert to their outline.\n");
}

TEST(Outline, GapsEnclosedByStitchesSurviveOnlyWhenLargeEnough) {
    // Stitches running round a 30 x 30 gap and round a 6 x 6 gap.
    const std::string body =
        "<path id='l' d='M 10,10 L 40,10 L 40,40 L 10,40 L 10,10 M 60,10 L 66,10 L 66,16 L 60,16 L 60,10' "
        "style='stroke:#000'/>";
    auto ran = run_command<Outline>(svg_document(body), {"--id=l", "--buffer=0.3", "--smoothness=0"});
    // Outer ring and gap of the large square; the small square leaves its outer ring only.
    EXPECT_EQ(subpath_points(*ran.node("l").get("d")).size(), 3u) << *ran.node("l").get("d");
}

}  // namespace
}  // namespace korvanell
