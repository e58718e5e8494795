// The geometry repair and generated-fill commands run as Inkscape runs them: the changed
// document on standard output, messages on standard error, status 0.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/path.h"
#include "tests/e2e/command_run.h"

namespace {

// Each test hands a small SVG fragment and a command line to the fixture's run, then checks the
// status, the messages and the resulting layer. Nodes are looked up by id where the command should
// keep or drop them, and by position in the layer where it creates new ones. Tests that go on to
// index the results mostly assert status and counts first, so a failed command stops the test
// early.
struct GeometryTools : korvanell_e2e::CommandTest {
    GeometryTools() : CommandTest("geometry_tools") {}
};

TEST_F(GeometryTools, BreakApart) {
    // Two 40 px squares that overlap between x 30 and x 50, held in one path; two elements have to
    // come out.
    const auto r = run("<path id='p' style='fill:#f00' d='M 10,10 h 40 v 40 h -40 Z M 30,10 h 40 v 40 h -40 Z'/>",
                       {"--extension=break_apart", "--id=p", "--method=1", "--notebook=options"});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "");
    // The source path is replaced, so its id may not survive on either part.
    EXPECT_FALSE(r.node("p"));
    ASSERT_EQ(r.layer().size(), 2u);
    for (const auto& path : r.layer()) EXPECT_EQ(path.get("style"), "fill:#f00;fill-rule:evenodd;");
}

TEST_F(GeometryTools, Outline) {
    const auto r = run("<path id='l' d='M 20,50 L 80,50' style='stroke:#000'/><rect id='r' width='5' height='5'/>",
                       {"--extension=outline", "--id=r", "--id=l", "--keep-original=true", "--buffer=2"});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages,
              "r is not a path element. This extension is designed to generate an outline of an "
              "embroidery pattern.\n");
    // The kept line, its new outline and the untouched rectangle: the outline goes directly after
    // its source, which is why it is read at index 1.
    ASSERT_EQ(r.layer().size(), 3u);
    EXPECT_EQ(r.layer()[0].id(), "l");
    const auto ring = subpaths(r.layer()[1]);
    ASSERT_EQ(ring.size(), 1u);
    // A closed outline repeats its first point as its last.
    EXPECT_EQ(ring[0].front(), ring[0].back());
}

// A buffer of 0 is raised to 0.001 px, a negative inset moves the outline outward: both are
// taken, not refused as outside the dialog's range.
TEST_F(GeometryTools, OutlineTakesWhatItRaisesAndANegativeInset) {
    const struct {
        std::vector<std::string> args;
        double half_height;  // of the ring around the horizontal line, px
    } cases[] = {
        {{"--buffer=0"}, 0.001},
        {{"--buffer=-3"}, 0.001},
        {{"--buffer=1", "--inset=-1"}, 2 * 96 / 25.4},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--extension=outline", "--id=l", "--smoothness=0", "--threshold=0"};
        // The cases with a single argument test the buffer alone, so the inset is set to 0 instead
        // of being left to its default.
        if (c.args.size() < 2) args.push_back("--inset=0");
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run("<path id='l' d='M 20,50 L 80,50' style='stroke:#000'/>", args);
        ASSERT_EQ(r.status, 0) << c.args[0] << ": " << r.messages;
        EXPECT_EQ(r.messages, "") << c.args[0];
        // Without --keep-original the outline is found under the line's own id.
        const auto rings = subpaths(r.node("l"));
        ASSERT_EQ(rings.size(), 1u) << c.args[0];
        // Starting values beyond any real coordinate, so the first point replaces both; a ring
        // without points would fail the checks below.
        double top = 1e9, bottom = -1e9;
        for (const host::Point& p : rings[0]) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        // The line lies at y = 50, so both sides are measured from there. The tolerance is 1% of
        // the expected distance, which keeps the 0.001 px cases meaningful.
        EXPECT_NEAR(bottom - 50, c.half_height, c.half_height * 0.01) << c.args[0];
        EXPECT_NEAR(50 - top, c.half_height, c.half_height * 0.01) << c.args[0];
    }
}

TEST_F(GeometryTools, RemoveDuplicatedPoints) {
    // The first subpath runs from x = 0 to 50 and back over the same points, 11 in all with 6
    // distinct positions; the two short ones have nothing to remove.
    const auto r =
        run("<path id='p' style='fill:none;stroke:#000' d='M 0,0 L 10,0 L 20,0 L 30,0 L 40,0 L 50,0 "
            "L 40,0 L 30,0 L 20,0 L 10,0 L 0,0 M 0,10 L 5,10 M 0,20 L 5,20'/>",
            {"--extension=remove_duplicated_points", "--id=p"});
    ASSERT_EQ(r.status, 0) << r.messages;
    const auto parts = subpaths(r.node("p"));
    // All three subpaths must survive, even those of only two points.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].size(), 6u);
}

TEST_F(GeometryTools, CutworkSegmentation) {
    const auto r = run("<path id='s' d='M 10,10 L 50,10 L 50,50 L 10,50 Z' style='fill:none;stroke:#000'/>",
                       {"--extension=cutwork_segmentation", "--id=s", "--a_color=2566914303"});
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_EQ(r.layer().size(), 1u);
    std::vector<std::string> needles;
    // The runs sit one level down, inside groups. The inner loop variable hides the fixture's run
    // method, which can't be called until the loop ends.
    for (const auto& group : r.layer()[0].children())
        for (const auto& run : group.children()) {
            needles.push_back(*run.get("korvanell:cutwork_needle"));
            EXPECT_EQ(subpaths(run)[0].size(), 2u);
        }
    // The square's four sides become four two-point runs, and two needles take two sides each. The
    // comparison also fixes the order of the groups.
    EXPECT_EQ(needles, (std::vector<std::string>{"2", "2", "4", "4"}));

    const auto fills = run("<path id='f' d='M 10,10 L 50,10 L 50,50 Z' style='fill:#f00'/>",
                           {"--extension=cutwork_segmentation", "--id=f"});
    EXPECT_EQ(fills.status, 0);
    EXPECT_EQ(fills.messages, "Please select at least one element with a stroke color.\n");
    EXPECT_TRUE(fills.node("f"));

    // A colour that is not a 32-bit number is refused before anything is written.
    const auto bad = run("<path id='s' d='M 0,0 L 5,0' style='stroke:#000'/>",
                         {"--extension=cutwork_segmentation", "--id=s", "--b_color=99999999999"});
    // Unlike the wrong selection above, which ends with status 0 and a message, a bad argument has
    // to fail and name the parameter.
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.messages.find("b_color"), std::string::npos) << bad.messages;
}

TEST_F(GeometryTools, KnockdownFill) {
    const auto r = run("<path id='f' d='M 20,20 h 40 v 40 h -40 Z' style='fill:#00f'/>",
                       {"--extension=knockdown_fill", "--id=f", "--stitch-length=2.5", "--shape=rect"});
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_EQ(r.layer().size(), 2u);
    // The new fill comes before the selected path in the layer, so it is drawn beneath it.
    EXPECT_EQ(r.layer()[1].id(), "f");
    EXPECT_EQ(r.layer()[0].get("korvanell:max_stitch_length_mm"), "2.5");
    EXPECT_EQ(subpaths(r.layer()[0]).size(), 2u);
}

TEST_F(GeometryTools, GradientBlocks) {
    // The gradient spans x 20 to 80 of a rectangle 100 wide, which leaves a flat strip of the end
    // colour on either side.
    const auto r =
        run("<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' x1='20' x2='80'>"
            "<stop offset='0' style='stop-color:#f00'/><stop offset='1' style='stop-color:#00f'/>"
            "</linearGradient></defs>"
            "<rect id='r' width='100' height='40' style='fill:url(#g)'/>",
            {"--extension=gradient_blocks", "--id=r", "--notebook=options"});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_FALSE(r.node("r"));
    // The defs element is the layer's first child, so the group that replaces the rectangle is at
    // index 1.
    const auto group = r.layer()[1];
    EXPECT_EQ(group.label(), "Color Gradient Blocks");
    std::vector<std::string> underlays;
    for (const auto& block : group.children()) underlays.push_back(*block.get("korvanell:fill_underlay"));
    // Four blocks in order: only the first and the last carry an underlay.
    EXPECT_EQ(underlays, (std::vector<std::string>{"True", "False", "False", "True"}));
}

}  // namespace
