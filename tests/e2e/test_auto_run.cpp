// Auto-run on small designs, run as the editor runs it.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/path.h"
#include "tests/e2e/command_run.h"
#include "tests/e2e/designs.h"

namespace {

using korvanell::ProcessResult;
using korvanell_e2e::svg_design;

// Two lines that cross in the middle, each in a group of its own.
const char* const CROSSING =
    "<g id='ga' transform='translate(5,0)'><path id='a' d='M 0,50 L 80,50' "
    "style='fill:none;stroke:#ff0000' korvanell:repeats='2'/></g>"
    "<g id='gb'><path id='b' d='M 45,10 L 45,90' style='fill:none;stroke:#0000ff'/></g>";

// Each test gets a fresh sandbox from the base class's SetUp. The tag goes into its folder's name.
struct AutoRunE2E : korvanell_e2e::SandboxTest {
    AutoRunE2E() : SandboxTest("auto_run") {}

    // Builds the command line as extension, then options, then the file: the extension is put in
    // front here and `run_file` appends the path of the written document.
    ProcessResult run(const std::string& svg, std::vector<std::string> args) {
        args.insert(args.begin(), "--extension=auto_run");
        return run_file(svg, std::move(args));
    }
};

// Adds up the straight distances between consecutive end points, in the path's own coordinates: no
// transform of a parent group is applied. "M 0,0 L 3,4" gives 5.
double path_length(const host::Node& path) {
    // The new paths are single polylines.
    const auto points = host::Path(path.get("d", "")).end_points();
    double total = 0;
    // Starting at 1 keeps a path with no points or a single one out of the loop, so its length is
    // 0.
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return total;
}

// A path without the attribute reads as an empty type and so is left out; the type has to match
// exactly.
std::vector<host::Node> paths_of_type(const host::Document& d, const std::string& type) {
    std::vector<host::Node> out;
    for (const host::Node& n : d.xpath("//svg:path"))
        if (n.get("korvanell:path_type", "") == type) out.push_back(n);
    return out;
}

// Stroke a lies at y = 50 from x = 5 to 85 once its group's shift is applied, and b at x = 45 from
// y = 10 to 90, so they cross at (45, 50). `b` is named last, which makes its group the one that
// receives the route.
TEST_F(AutoRunE2E, CrossingLinesBecomeOneRouteInANewGroup) {
    // The first stroke is selected through its group.
    auto out = output(run(svg_design(CROSSING), {"--id=ga", "--id=b"}));
    EXPECT_FALSE(out->get_element_by_id("a"));
    EXPECT_FALSE(out->get_element_by_id("b"));
    EXPECT_FALSE(out->get_element_by_id("ga")) << "the emptied selected group is deleted";

    // In the last selected object's place: the stroke b is gone, its group holds the route.
    const auto groups = out->xpath("//svg:g[@inkscape:label='Auto-Route']");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].parent(), out->get_element_by_id("gb"));
    EXPECT_FALSE(groups[0].has("transform"));

    const auto tops = paths_of_type(*out, "autorun-top");
    const auto unders = paths_of_type(*out, "autorun-underpath");
    // Both lists must hold something, or the loops below would pass without checking anything.
    ASSERT_FALSE(tops.empty());
    ASSERT_FALSE(unders.empty());
    double length = 0;
    for (const host::Node& p : tops) {
        EXPECT_EQ(p.parent(), groups[0]);
        length += path_length(p);
        EXPECT_NE(p.get("style", "").find("stroke-dasharray:none"), std::string::npos);
        // The red stroke's 2 repeats become 1, and the blue one's default is written as 1.
        EXPECT_EQ(p.get("korvanell:repeats", ""), "1");
        EXPECT_TRUE(p.get("inkscape:label", "").starts_with("AutoRun ")) << p.get("inkscape:label", "");
    }
    // Each stroke is 80 long and is covered once by top paths: 80 + 80 = 160. The underpaths are
    // not part of this sum.
    EXPECT_NEAR(length, 160, 0.01);
    for (const host::Node& p : unders) {
        EXPECT_NE(p.get("style", "").find("stroke-dasharray:3 0.5"), std::string::npos);
        EXPECT_TRUE(p.get("inkscape:label", "").starts_with("AutoRun Underpath ")) << p.get("inkscape:label", "");
        EXPECT_FALSE(p.has("korvanell:repeats"));
    }
    // Labels count top paths and underpaths alike.
    const auto all = groups[0].children();
    // The space before the number is part of the match, so the first child needs " 1" and a label
    // ending in "11" does not pass for it.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_TRUE(all[i].get("inkscape:label", "").ends_with(" " + std::to_string(i + 1)));
}

// With the order kept there is no common route group: the new paths go back into `ga` and `gb`,
// and the colour tells which stroke a path came from.
TEST_F(AutoRunE2E, KeptOrderPutsEachPathIntoItsStrokesGroup) {
    auto out = output(run(svg_design(CROSSING), {"--id=a", "--id=b", "--preserve_order=true"}));
    EXPECT_TRUE(out->xpath("//svg:g[@inkscape:label='Auto-Route']").empty());
    host::Node ga = out->get_element_by_id("ga"), gb = out->get_element_by_id("gb");
    std::size_t red = 0, blue = 0;
    for (const host::Node& p : out->xpath("//svg:path[@korvanell:path_type]")) {
        const bool is_red = p.get("style", "").find("#ff0000") != std::string::npos;
        EXPECT_EQ(p.parent(), is_red ? ga : gb);
        (is_red ? red : blue)++;
    }
    // Without these counts the loop would also pass if one of the strokes had produced no path.
    EXPECT_GT(red, 0u);
    EXPECT_GT(blue, 0u);
    // The red paths are written in their group's coordinates (the group moves them by 5).
    double top_length = 0;
    for (const host::Node& p : paths_of_type(*out, "autorun-top")) top_length += path_length(p);
    // The group's translation changes no length, so the two strokes of 80 still add up to 160.
    EXPECT_NEAR(top_length, 160, 0.01);
}

// Three selections that give nothing to route end with status 0 and hand the document back; an
// option value that cannot be read ends with status 1 and no document.
TEST_F(AutoRunE2E, SelectionMessagesLeaveTheDocumentAlone) {
    const std::string svg =
        svg_design(CROSSING + std::string("<path id='f' d='M 0,0 L 10,0 L 10,10 Z' style='fill:red'/>"
                                          "<path id='empty' d='' style='stroke:black'/>"));
    const auto nothing = run(svg, {});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.stderr_bytes, "Please select one or more stroke elements.\n");
    EXPECT_TRUE(output(nothing)->get_element_by_id("a"));

    // `f` has a fill and no stroke, so something is selected but nothing that can be routed. The
    // message differs from the one for an empty selection.
    const auto fill = run(svg, {"--id=f"});
    EXPECT_EQ(fill.stderr_bytes, "Please select at least one stroke element.\n");
    EXPECT_TRUE(output(fill)->get_element_by_id("f"));

    // `empty` does have a stroke, but its path data holds no points, so it reaches the command as
    // a stroke without a line.
    const auto empty = run(svg, {"--id=empty"});
    EXPECT_EQ(empty.status, 0) << empty.stderr_bytes;
    EXPECT_TRUE(output(empty)->get_element_by_id("a"));

    const auto bad = run(svg, {"--id=a", "--trim=maybe"});
    EXPECT_EQ(bad.status, 1);
    // Only the option's name is looked for; the rest of the wording is left open.
    EXPECT_NE(bad.stderr_bytes.find("--trim"), std::string::npos) << bad.stderr_bytes;
    EXPECT_TRUE(bad.stdout_bytes.empty());
}

TEST_F(AutoRunE2E, LongJumpsGetTrimsAndRouteCommandsChooseTheEnds) {
    // Two strokes 20 px apart; the route starts at the right end of the lower one.
    const std::string svg = svg_design(
        "<path id='a' d='M 0,10 L 30,10' style='fill:none;stroke:black'/>"
        "<path id='b' d='M 0,70 L 30,70' style='fill:none;stroke:black'/>"
        "<g id='command_group1'><use id='u1' xlink:href='#korvanell_autoroute_start' x='31' y='70'/>"
        "<path id='c1' d='M 31,70 30,70' inkscape:connection-start='#u1' inkscape:connection-end='#b'/></g>"
        "<defs><symbol id='korvanell_autoroute_start'/></defs>");
    // The start command is tied to `b` by its connector. The route therefore begins on `b` at x =
    // 30, the end nearest the symbol at x = 31, and runs against the direction in which `b` was
    // drawn.
    auto out = output(run(svg, {"--id=a", "--id=b", "--trim=true"}));
    EXPECT_FALSE(out->get_element_by_id("command_group1")) << "the routed strokes' commands go with them";
    const auto tops = paths_of_type(*out, "autorun-top");
    // An assertion that stops the test, because `tops[0]` is read below.
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_TRUE(host::Path(tops[0].get("d", "")).to_string().starts_with("M 30 70")) << tops[0].get("d", "");
    // The first path ends before a jump of 60 px: it gets a trim.
    const auto connectors = out->xpath("//svg:path[@inkscape:connection-end]");
    // The connector `c1` went with its group, so the one left belongs to the new trim.
    ASSERT_EQ(connectors.size(), 1u);
    EXPECT_EQ(connectors[0].get("inkscape:connection-end", ""), "#" + tops[0].get("id", ""));
    // A single trim: the second path has no jump after it and gets none.
    EXPECT_EQ(out->xpath("//svg:use[@xlink:href='#korvanell_trim']").size(), 1u);
}

}  // namespace
