// Fill to satin: fills crossed by rungs become satin columns.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lib/extensions/satin/fill_to_satin.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;
using toolkit::Point;
using Subpaths = std::vector<std::vector<Point>>;

// The bar is 200 long and 20 high, so its long sides lie at y = 0 and y = 20. The tests tell rails
// from caps by these two heights.
const std::string BAR_FILL = "<path id='f' inkscape:label='Bar' d='M 0,0 H 200 V 20 H 0 Z' style='fill:#123456'/>";
// The inner square runs the opposite way round to the outer one, so it is a hole under either fill
// rule. That leaves a band 20 wide on all four sides, with x from 0 to 20 on the left and from 80
// to 100 on the right.
const std::string RING = "<path id='f' d='M 0,0 H 100 V 100 H 0 Z M 20,20 V 80 H 80 V 20 Z' style='fill:#ff0000'/>";

// Stroke without fill is what makes an element a rung; a path with both is reported instead of
// converted. The id is also what the tests pass as --id to select it.
std::string rung_stroke(const std::string& id, const std::string& d) {
    return "<path id='" + id + "' d='" + d + "' style='fill:none;stroke:#000000'/>";
}

// Searches descendants rather than children, so satins inside a group are found as well as those
// placed directly in the layer.
std::vector<host::Node> satins(const host::Node& layer) {
    std::vector<host::Node> out;
    for (const host::Node& node : layer.descendants())
        if (node.get("korvanell:satin_column") == "True") out.push_back(node);
    return out;
}

// A closed line repeats its first point at the end. The comparison is exact, and more than two
// points are required so that a line going nowhere does not count as a ring.
bool closed(const std::vector<Point>& line) { return line.size() > 2 && line.front() == line.back(); }

// std::all_of says nothing about how long the line is and is true for an empty one, so
// BarWithOneRung measures the extent of the rails separately.
bool vertical_at(const std::vector<Point>& line, double x) {
    return std::all_of(line.begin(), line.end(), [&](const Point& p) { return std::abs(p.x - x) < 1e-6; });
}

bool horizontal_at(const std::vector<Point>& line, double y) {
    return std::all_of(line.begin(), line.end(), [&](const Point& p) { return std::abs(p.y - y) < 1e-6; });
}

TEST(FillToSatin, BarWithOneRung) {
    auto ran =
        run_command<FillToSatin>(svg_document(BAR_FILL + rung_stroke("r", "M 100,-10 V 30")), {"--id=f", "--id=r"});
    EXPECT_EQ(ran.messages, "");
    // Without a --keep option both the fill and the rung are removed once the satin is written.
    EXPECT_FALSE(ran.node("f"));
    EXPECT_FALSE(ran.node("r"));
    // A single satin goes straight into the layer; the group seen in the bridge test is absent
    // here.
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 1u);
    const host::Node satin = layer[0];
    EXPECT_EQ(satin.get("korvanell:satin_column"), "True");
    EXPECT_EQ(satin.label(), "Satin 0");
    // The stroke takes over the fill's colour, #123456.
    EXPECT_EQ(satin.get("style"), "stroke: #123456; fill: none; stroke-width: 1.0;");
    EXPECT_FALSE(satin.has("transform"));
    // Options that were not given leave their attributes out altogether instead of writing a
    // "False" or zero value.
    EXPECT_FALSE(satin.has("korvanell:center_walk_underlay"));
    EXPECT_FALSE(satin.has("korvanell:pull_compensation_mm"));
    const Subpaths parts = subpath_points(satin.get("d", ""));
    ASSERT_EQ(parts.size(), 3u);
    // The rails run along the two long sides, from cap to cap; the rung stays in the middle.
    const bool top_first = horizontal_at(parts[0], 0);
    // Which long side comes first is left open, but the two rails must lie on different sides. If
    // parts[0] is at y = 20, top_first is false and parts[1] has to be at y = 0.
    EXPECT_TRUE(horizontal_at(parts[0], top_first ? 0 : 20));
    EXPECT_TRUE(horizontal_at(parts[1], top_first ? 20 : 0));
    for (const auto& rail : {parts[0], parts[1]}) {
        // The direction of a rail is left open, hence the absolute value. The limit of 150 allows
        // rails somewhat shorter than the 200 long side, yet rules out a rail that covers just
        // part of it, such as one half.
        EXPECT_GT(std::abs(rail.front().x - rail.back().x), 150);
    }
    EXPECT_TRUE(vertical_at(parts[2], 100));

    auto underlay = run_command<FillToSatin>(svg_document(BAR_FILL + rung_stroke("r", "M 100,-10 V 30")),
                                             {"--id=f", "--id=r", "--center=true", "--contour=true", "--zigzag=true",
                                              "--pull_compensation_mm=0.5"});
    const auto written = satins(underlay.node("layer"));
    ASSERT_EQ(written.size(), 1u);
    for (const char* name :
         {"korvanell:center_walk_underlay", "korvanell:contour_underlay", "korvanell:zigzag_underlay"})
        EXPECT_EQ(written[0].get(name), "True") << name;
    EXPECT_EQ(written[0].get("korvanell:pull_compensation_mm"), "0.5");
}

TEST(FillToSatin, RungLayouts) {
    // One path with three subpaths counts as three rungs, so rungs need not be separate elements.
    const std::string three = rung_stroke("r", "M 50,-10 V 30 M 100,-10 V 30 M 150,-10 V 30");
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> args;
        bool closed_rails;
        std::vector<double> rung_x;  // where the written rungs cross a bar
    };
    // The rungs at 50 and 150 border the outer sections of the bar. With --skip_end_section the
    // expected list loses both and keeps 100, the one rung inside the remaining stretch.
    const std::vector<Case> cases = {
        {"three rungs are all kept", BAR_FILL + three, {}, false, {50, 100, 150}},
        {"skipped end sections leave the middle rung", BAR_FILL + three, {"--skip_end_section=true"}, false, {100}},
        {"ring with one rung", RING + rung_stroke("r", "M -10,50 H 30"), {}, true, {}},
        {"ring with two rungs starts at the first",
         RING + rung_stroke("r", "M -10,50 H 30 M 70,50 H 110"),
         {},
         true,
         {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--id=f", "--id=r"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto ran = run_command<FillToSatin>(svg_document(c.body), args);
        EXPECT_EQ(ran.messages, "") << c.name;
        const auto written = satins(ran.node("layer"));
        ASSERT_EQ(written.size(), 1u) << c.name;
        const Subpaths parts = subpath_points(written[0].get("d", ""));
        // Guards the indexing of parts[0] to parts[2] below: two rails and at least one rung.
        ASSERT_GE(parts.size(), 3u) << c.name;
        EXPECT_EQ(closed(parts[0]), c.closed_rails) << c.name;
        EXPECT_EQ(closed(parts[1]), c.closed_rails) << c.name;
        if (c.closed_rails) {
            // Exactly one rung is expected for both ring cases, also for the one drawn with two.
            ASSERT_EQ(parts.size(), 3u) << c.name;
            // The one rung written crosses from the outer ring to the hole.
            const auto& rung = parts[2];
            EXPECT_TRUE(horizontal_at(rung, 50)) << c.name;
            // The rung_x list describes bars and is empty for rings, so the count check below
            // would wrongly expect two subpaths.
            continue;
        }
        // Two rails come first, then the rungs. They are compared by position, so they must be
        // written in the order of rung_x, from left to right.
        ASSERT_EQ(parts.size(), 2 + c.rung_x.size()) << c.name;
        for (std::size_t i = 0; i < c.rung_x.size(); ++i)
            EXPECT_TRUE(vertical_at(parts[2 + i], c.rung_x[i])) << c.name << " rung " << i;
    }
}

// The rungs cross the left and the right side of the ring at y = 50. The closed rails begin at the
// left rung, and the right one is the rung that gets written.
TEST(FillToSatin, RingWithTwoRungsLeavesOutTheRungAtTheRailsStart) {
    auto ran = run_command<FillToSatin>(svg_document(RING + rung_stroke("r", "M -10,50 H 30 M 70,50 H 110")),
                                        {"--id=f", "--id=r"});
    const auto written = satins(ran.node("layer"));
    ASSERT_EQ(written.size(), 1u);
    const Subpaths parts = subpath_points(written[0].get("d", ""));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NEAR(parts[0].front().y, 50, 1e-6);
    // The left rung meets the outer square at x = 0 and the hole at x = 20, so 25 holds whichever
    // of the two is the first rail.
    EXPECT_LT(parts[0].front().x, 25);
    EXPECT_GT(parts[2].front().x, 60);  // the second rung
}

TEST(FillToSatin, BridgesJoinTheArmsOfAJunction) {
    // A T: a bar with a stem below its middle, a rung across each arm and the stem, and two
    // bridges from the arms into the stem.
    const std::string tee = "<path id='f' d='M 0,0 H 200 V 20 H 110 V 120 H 90 V 20 H 0 Z' style='fill:#00ff00'/>";
    // Bridges have the same style as rungs. In this drawing they differ by staying inside the
    // fill, while each rung sticks out on both sides. b1 crosses r1 at x = 50 and r3 at y = 70; b2
    // crosses r2 and r3 likewise, slightly offset so that the two do not coincide.
    const std::string body = tee + rung_stroke("r1", "M 50,-10 V 30") + rung_stroke("r2", "M 150,-10 V 30") +
                             rung_stroke("r3", "M 80,70 H 120") + rung_stroke("b1", "M 40,10 H 100 V 80") +
                             rung_stroke("b2", "M 160,12 H 102 V 80");
    auto ran =
        run_command<FillToSatin>(svg_document(body), {"--id=f", "--id=r1", "--id=r2", "--id=r3", "--id=b1", "--id=b2"});
    EXPECT_EQ(ran.messages, "");
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 1u);
    const host::Node group = layer[0];
    EXPECT_EQ(group.label(), "Satin Group");
    const auto written = group.children();
    ASSERT_EQ(written.size(), 3u);
    // Each satin went in as the group's first child.
    EXPECT_EQ(written[0].label(), "Satin 2");
    EXPECT_EQ(written[2].label(), "Satin 0");
    // The arms carry their rungs; the stem's cap has none.
    const std::vector<std::size_t> subpaths = {2, 3, 3};
    // A count of 2 means two rails and no rung, 3 means two rails and one rung.
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(subpath_points(written[i].get("d", "")).size(), subpaths[i]) << i;
}

TEST(FillToSatin, CrossingRungsAreIgnored) {
    // Builds the converter directly to look at the rungs it retains. The first two cross each
    // other at (100, 10) in the middle of the bar; the third, at x = 150, touches neither.
    FillElementToSatin satin(
        {}, Geometry::polygon({{0, 0}, {200, 0}, {200, 20}, {0, 20}}),
        [] {
            std::vector<Geometry> rings;
            rings.push_back(Geometry::line_string({{0, 0}, {200, 0}, {200, 20}, {0, 20}, {0, 0}}));
            return rings;
        }(),
        [] {
            std::vector<Geometry> rungs;
            rungs.push_back(Geometry::line_string({{90, -10}, {110, 30}}));
            rungs.push_back(Geometry::line_string({{110, -10}, {90, 30}}));
            rungs.push_back(Geometry::line_string({{150, -10}, {150, 30}}));
            return rungs;
        }());
    ASSERT_EQ(satin.rungs.size(), 1u);
    // The start point identifies the survivor and shows that it was not clipped to the bar, which
    // begins at y = 0.
    EXPECT_EQ(satin.rungs[0].first_coord(), (Point{150, -10}));

    auto ran =
        run_command<FillToSatin>(svg_document(BAR_FILL + rung_stroke("r", "M 90,-10 L 110,30 M 110,-10 L 90,30")),
                                 {"--id=f", "--id=r"});
    // With both rungs dropped nothing can be converted, and the command ends without a message.
    EXPECT_EQ(ran.messages, "");
    EXPECT_TRUE(satins(ran.node("layer")).empty());
}

TEST(FillToSatin, SelectionMessagesLeaveTheDocumentAlone) {
    const std::string rung = rung_stroke("r", "M 100,-10 V 30");
    // This square starts at y = 50 while the rung ends at y = 30, so the two never meet.
    const std::string far_fill = "<path id='g' inkscape:label='Far' d='M 0,50 H 20 V 70 H 0 Z' style='fill:#ff0000'/>";
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> ids;
        std::string messages_start;
        bool converted;
    };
    const std::vector<Case> cases = {
        {"nothing selected", BAR_FILL + rung, {}, "Please select a fill object and rungs.\n", false},
        {"strokes only",
         rung,
         {"r"},
         "No fill element selected. Please select a fill element.\n\n"
         "A fill element has a fill color and serves as the outline of the satin column.\n",
         false},
        {"fills only",
         BAR_FILL,
         {"f"},
         "No rungs selected. Please select rungs.\n\nRungs are elements with a stroke color. They serve as the "
         "stitch direction for a satin column.\n",
         false},
        {"a fill without rungs is left out",
         BAR_FILL + far_fill + rung,
         {"f", "g", "r"},
         "These fill elements do not intersect with any of the selected rungs and will not be converted:\n\n"
         "- Far (g)\n",
         true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& id : c.ids) args.push_back("--id=" + id);
        auto ran = run_command<FillToSatin>(svg_document(c.body), args);
        // Compares just the beginning, so text after the expected part does not matter.
        EXPECT_TRUE(ran.messages.starts_with(c.messages_start)) << c.name << ": " << ran.messages;
        EXPECT_EQ(!satins(ran.node("layer")).empty(), c.converted) << c.name;
        if (!c.converted) {
            const std::string original = svg_document(c.body);
            for (const std::string& id : c.ids) EXPECT_TRUE(ran.node(id)) << c.name << " " << id;
        } else {
            EXPECT_TRUE(ran.node("g")) << c.name;  // the fill without rungs stays
        }
    }
}

TEST(FillToSatin, ShapesWithFillAndStrokeAreListed) {
    std::vector<host::Node> nodes;
    auto doc = host::Document::parse(svg_document(""));
    // Twenty nodes are more than the list shows: it stops after p13 and ends in dots.
    for (int i = 0; i < 20; ++i) {
        host::Node node = doc->create_element("svg:path");
        node.set_id("p" + std::to_string(i));
        if (i == 0) node.set_label("First");
        nodes.push_back(node);
    }
    const std::string list = FillToSatin::element_list(nodes);
    EXPECT_TRUE(list.starts_with("- First (p0)\n- p1\n")) << list;
    EXPECT_TRUE(list.ends_with("- p13\n...")) << list;
    // One line break for each of the 14 entries p0 to p13; the closing dots have none.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 14);

    const std::string both = "<path id='f' d='M 0,0 H 200 V 20 H 0 Z' style='fill:#123456;stroke:#000000'/>";
    auto ran = run_command<FillToSatin>(svg_document(both + rung_stroke("r", "M 100,-10 V 30")), {"--id=f", "--id=r"});
    EXPECT_TRUE(
        ran.messages.starts_with("The selection contains elements with both, a fill and a stroke.\nRungs only "
                                 "have a stroke color and fill elements a fill color.\n\n"))
        << ran.messages;
    // Without a label the entry is the bare id, unlike "First (p0)" above.
    EXPECT_NE(ran.messages.find("\n\n- f\n"), std::string::npos) << ran.messages;
}

TEST(FillToSatin, KeepOptions) {
    // Two squares in one fill, only the first crossed by the rung; the fill has its own transform.
    const std::string two =
        "<path id='f' transform='translate(5,0)' d='M 0,0 H 200 V 20 H 0 Z M 0,50 H 20 V 70 H 0 Z' "
        "style='fill:#123456'/>";
    const std::string body = two + rung_stroke("r", "M 100,-10 V 30");
    struct Case {
        const char* keep;
        bool fill_id_present;
        bool rung_present;
    };
    // The fill's id survives in every mode but "none", the rung in the last one alone. The satin
    // is written in all four.
    for (const Case& c : {Case{"none", false, false}, Case{"unused_subpaths", true, false},
                          Case{"original_fills", true, false}, Case{"original_fills_and_rungs", true, true}}) {
        auto ran = run_command<FillToSatin>(svg_document(body), {"--id=f", "--id=r", std::string("--keep=") + c.keep});
        EXPECT_EQ(satins(ran.node("layer")).size(), 1u) << c.keep;
        EXPECT_EQ(static_cast<bool>(ran.node("f")), c.fill_id_present) << c.keep;
        EXPECT_EQ(static_cast<bool>(ran.node("r")), c.rung_present) << c.keep;
    }
    auto ran = run_command<FillToSatin>(svg_document(body), {"--id=f", "--id=r", "--keep=unused_subpaths"});
    const host::Node copy = ran.node("f");
    ASSERT_TRUE(copy);
    // The transform is gone from the node, so the points read below are already in the layer's
    // coordinates.
    EXPECT_FALSE(copy.has("transform"));
    const Subpaths rings = subpath_points(copy.get("d", ""));
    ASSERT_EQ(rings.size(), 1u);
    // The uncrossed square stays where it was drawn, the fill's transform applied.
    for (const Point& p : rings[0]) {
        // Drawn from x = 0 to 20 and moved by 5, the square spans 5 to 25. A lost transform would
        // fail the lower bound, one applied twice the upper.
        EXPECT_GE(p.x, 5 - 1e-6);
        EXPECT_LE(p.x, 25 + 1e-6);
        // The crossed shape lies between y = 0 and 20, so this also shows that the remaining ring
        // is the other one.
        EXPECT_GE(p.y, 50 - 1e-6);
    }
}

}  // namespace
}  // namespace korvanell
