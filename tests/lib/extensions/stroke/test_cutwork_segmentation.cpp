// Cutwork segmentation: strokes split into runs per cutwork needle's range of directions.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "lib/extensions/stroke/cutwork_segmentation.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;
using toolkit::Point;

// Checks cutwork segmentation from the inside out: the direction of a single segment, then whether
// a sector contains a direction, then whole runs of the command on small drawings. Directions are
// whole degrees from 0 to 180, and a segment belongs to each needle whose sector contains its
// direction. The command tests read the outcome from the groups, the needle attribute and the path
// data in the layer.
TEST(CutworkSegmentation, SegmentDirections) {
    struct Case {
        Point from, to;
        long long direction;
    };
    // The angle is that of the vector from `to` back to `from`, with y growing downwards, and 180
    // is taken off once it is too large. For (0, 0) to (10, 10) the vector is (-10, -10), which
    // lies at 225 and gives 45. The case at 23.5 pins the rounding to whole degrees: cutting off
    // the fraction would give 23.
    const std::vector<Case> cases = {
        {{10, 0}, {0, 0}, 0},    // right to left
        {{0, 0}, {10, 0}, 180},  // left to right
        {{0, 0}, {0, 10}, 90},   // downwards: the vector back points up (-90 + 180)
        {{0, 10}, {0, 0}, 90},
        {{10, 10}, {0, 0}, 45},
        {{0, 0}, {10, 10}, 45},  // 225 less 180
        {{10, 10 * std::tan(23.5 * std::numbers::pi / 180)}, {0, 0}, 24},
        {{0, 0}, {-10, 0.001}, 180},  // just below 360 rounds to 360, then 180
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutworkSegmentation::segment_direction(c.from, c.to), c.direction)
            << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
}

TEST(CutworkSegmentation, SectorsContainTheirDirections) {
    struct Case {
        long long start, end, direction;
        bool inside;
    };
    // Both ends belong to the sector. A start above the end wraps through 180 to 0: 158 to 23
    // covers 158 up to 180 and 0 up to 23, so both directions of a horizontal line fall into it.
    // Plain wrapping would let 91 to 90 take in every direction, yet neither of its own ends is
    // inside.
    const std::vector<Case> cases = {
        {22, 68, 22, true},  {22, 68, 68, true},   {22, 68, 69, false},   {158, 23, 180, true}, {158, 23, 0, true},
        {158, 23, 23, true}, {158, 23, 24, false}, {158, 23, 157, false}, {91, 90, 90, false},  {91, 90, 91, false},
    };
    for (const auto& c : cases) {
        const CutworkSector sector{1, c.start, c.end, "#000000", {}};
        EXPECT_EQ(sector.contains(c.direction), c.inside) << c.start << ".." << c.end << " " << c.direction;
    }
    // Equal ends switch the needle off; they do not make a sector one degree wide.
    EXPECT_TRUE((CutworkSector{1, 90, 90, "", {}}.off()));
}

TEST(CutworkSegmentation, SquareGivesFourRunsInNeedleGroups) {
    // Starting at the top left, the sides have the directions 180, 90, 0 and 90. The last one
    // comes from the close command, which counts as a segment like the others.
    const std::string body =
        "<path id='s' d='M 10,10 L 50,10 L 50,50 L 10,50 Z' "
        "style='fill:#ff0000;stroke:#000000;stroke-width:3'/>";
    // The fourth needle in pure green, as the editor sends it: 0x00ff00ff.
    auto ran = run_command<CutworkSegmentation>(svg_document(body), {"--id=s", "--d_color=16711935"});
    EXPECT_EQ(ran.messages, "");
    EXPECT_FALSE(ran.node("s"));  // a fill and a stroke: the node goes as a whole
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 1u);
    const host::Node group = layer[0];
    EXPECT_EQ(group.label(), "Cutwork Group");
    EXPECT_TRUE(group.id()->starts_with("__korvanell_cutwork_group__"));
    const auto needles = group.children();
    // Horizontal runs go to needle 2 (158 to 23), vertical ones to needle 4 (67 to 113).
    ASSERT_EQ(needles.size(), 2u);
    EXPECT_EQ(needles[0].label(), "Needle #2");
    EXPECT_EQ(needles[1].label(), "Needle #4");
    EXPECT_TRUE(needles[0].id()->starts_with("__korvanell_cutwork_needle_group__"));
    // The runs are gathered by needle and keep the path's order within each: both horizontal sides
    // come first, although the path has a vertical one between them.
    const std::vector<std::pair<std::string, std::string>> expected = {{"M 10.0, 10.0 50.0, 10.0 ", "2"},
                                                                       {"M 50.0, 50.0 10.0, 50.0 ", "2"},
                                                                       {"M 50.0, 10.0 50.0, 50.0 ", "4"},
                                                                       {"M 10.0, 50.0 10.0, 10.0 ", "4"}};
    std::vector<host::Node> runs;
    for (const auto& needle : needles)
        for (const auto& run : needle.children()) runs.push_back(run);
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].get("d"), expected[i].first) << i;
        EXPECT_EQ(runs[i].get("korvanell:cutwork_needle"), expected[i].second);
        EXPECT_EQ(runs[i].get("korvanell:ties"), "3");
        EXPECT_EQ(runs[i].get("korvanell:running_stitch_length_mm"), "1");
        // The fill is carried over unchanged, while the stroke takes the needle's colour and its
        // width drops from 3 to 1.
        EXPECT_EQ(runs[i].get("style"), expected[i].second == "2" ? "fill:#ff0000;stroke:#E5A50A;stroke-width:1"
                                                                  : "fill:#ff0000;stroke:#00FF00;stroke-width:1");
    }
}

TEST(CutworkSegmentation, OverlappingSectorsCutTwiceAndUnsortedRunsKeepTheirOrder) {
    // 22 degrees lies in needles 2 and 3; the original is kept.
    const double t = std::tan(22 * std::numbers::pi / 180);
    // The vector back from (0, 100) is (100, 100 tan 22°), so the first segment lies at 22, and
    // the second is vertical at 90. The six decimals of to_string are enough, since directions are
    // rounded to whole degrees.
    const std::string body =
        "<path id='s' d='M 100," + std::to_string(100 + 100 * t) + " L 0,100 L 0,0' style='fill:none;stroke:#000'/>";
    auto ran = run_command<CutworkSegmentation>(svg_document(body),
                                                {"--id=s", "--sort_by_color=false", "--keep_original=true"});
    EXPECT_TRUE(ran.node("s"));
    // With sorting off there are no needle groups: the runs are direct children of the cutwork
    // group.
    const auto runs = ran.node("layer").children()[0].children();
    std::vector<std::string> needles;
    for (const auto& run : runs) needles.push_back(*run.get("korvanell:cutwork_needle"));
    // Written in the order 2, 3 (the slanted segment ends with the sectors' runs), then 4.
    EXPECT_EQ(needles, (std::vector<std::string>{"2", "3", "4"}));
    // Two points each: the corner at (0, 100) separates the needles, and the slanted segment is
    // written whole for both of its sectors.
    for (const auto& run : runs) EXPECT_EQ(subpath_points(*run.get("d"))[0].size(), 2u);
}

TEST(CutworkSegmentation, NeedsStrokes) {
    const std::string fill = "<path id='f' d='M 10,10 L 50,10 L 50,50 Z' style='fill:#f00'/>";
    EXPECT_EQ(run_command<CutworkSegmentation>(svg_document(fill), {"--id=f"}).messages,
              "Please select at least one element with a stroke color.\n");
    // An empty selection gets a message of its own, different from that for a selection without a
    // stroke. A colour that is no number is refused with an exception before any message.
    EXPECT_EQ(run_command<CutworkSegmentation>(svg_document(fill), {}).messages,
              "Please select one or more stroke elements.\n");
    EXPECT_THROW(run_command<CutworkSegmentation>(svg_document(fill), {"--id=f", "--a_color=red"}),
                 host::ArgumentError);
}

}  // namespace
}  // namespace korvanell
