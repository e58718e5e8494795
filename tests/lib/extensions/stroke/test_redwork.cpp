// Redwork: strokes sewn twice, underneath and then on top the other way, in new groups.

#include <gtest/gtest.h>

#include "host/style.h"
#include "lib/extensions/stroke/redwork.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// Runs Redwork on one or two small strokes and checks the groups and paths it writes. A stroke
// becomes an underpath followed by a top path in the opposite direction, both inside a group
// labelled with the colour. The groups are found through labelled, since the command creates them.
// Further tests vary the distance between lines, the start command, the colours and the document's
// unit.
std::string colored_stroke(const std::string& id, const std::string& d, const std::string& color = "#ff0000") {
    return "<path id='" + id + "' d='" + d + "' style='fill:none;stroke:" + color + ";stroke-width:1'/>";
}

// Compares only the start of the label, because the rest can vary, such as the colour in "Redwork
// Group - #ff0000". A group without a label counts as having an empty one.
std::vector<host::Node> labelled(const host::Document& doc, const std::string& label) {
    std::vector<host::Node> out;
    for (const host::Node& g : doc.xpath("//svg:g"))
        if (g.label().value_or("").starts_with(label)) out.push_back(g);
    return out;
}

TEST(Redwork, AStrokeIsSewnUnderneathThenOnTopTheOtherWay) {
    auto ran = run_command<Redwork>(svg_document(colored_stroke("a", "M 10,10 L 60,10")), {"--id=a"});
    EXPECT_EQ(ran.messages, "");
    EXPECT_FALSE(ran.node("a"));
    const auto groups = labelled(ran.doc(), "Redwork Group - ");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].label(), std::optional<std::string>("Redwork Group - #ff0000"));
    const auto paths = groups[0].children();
    ASSERT_EQ(paths.size(), 2u);

    // The order matters: the underpath has to come before the path that covers it.
    const host::Node under = paths[0], top = paths[1];
    EXPECT_EQ(under.label(), std::optional<std::string>("Redwork Underpath 1"));
    EXPECT_EQ(under.get("korvanell:path_type", ""), "redwork-underpath");
    EXPECT_TRUE(under.id().value_or("").starts_with("underpath_"));
    EXPECT_FALSE(under.has("korvanell:bean_stitch_repeats"));
    EXPECT_NE(under.get("style", "").find("stroke-dasharray:2 1.1"), std::string::npos);
    EXPECT_EQ(top.label(), std::optional<std::string>("Redwork 2"));
    EXPECT_EQ(top.get("korvanell:path_type", ""), "redwork-top");
    EXPECT_TRUE(top.id().value_or("").starts_with("redwork_"));
    // The top path carries the repeats even when they are 0, while the underpath has no such
    // attribute at all.
    EXPECT_EQ(top.get("korvanell:bean_stitch_repeats", ""), "0");
    EXPECT_NE(top.get("style", "").find("stroke-dasharray:none"), std::string::npos);
    for (const host::Node& p : paths) {
        EXPECT_EQ(p.get("korvanell:running_stitch_length_mm", ""), "2.5");
        // The source has fill:none, but no fill property of any kind may reach the new style.
        EXPECT_EQ(p.get("style", "").find("fill"), std::string::npos);
    }

    const auto a = test::subpath_points(under.get("d", ""))[0];
    const auto b = test::subpath_points(top.get("d", ""))[0];
    // The top path starts where the underpath ends and finishes where that began, so the thread
    // goes out and back without a jump.
    EXPECT_EQ(a.front(), b.back());
    EXPECT_EQ(a.back(), b.front());
}

TEST(Redwork, LinesCloseTogetherAreJoinedIntoOneCircuit) {
    const struct {
        double apart_mm;
        std::size_t connected_groups;
    } cases[] = {{0.3, 0}, {0.6, 2}};
    // At 0.3 mm the two lines form a single circuit and no connected groups are written; at 0.6 mm
    // they stay apart and give two. The default joining distance therefore lies between these
    // values.
    for (const auto& c : cases) {
        const std::string y = std::to_string(10 + c.apart_mm * PIXELS_PER_MM);
        auto ran = run_command<Redwork>(svg_document(colored_stroke("a", "M 10,10 L 60,10") +
                                                     colored_stroke("b", "M 10," + y + " L 60," + y)),
                                        {"--id=a", "--id=b"});
        EXPECT_EQ(labelled(ran.doc(), "Connected Group").size(), c.connected_groups) << c.apart_mm;
    }
}

TEST(Redwork, OnlyStrokesAreWorkedOn) {
    const std::string svg = svg_document("<path id='f' d='M 10,10 L 60,10 L 60,60 Z' style='fill:#ff0000'/>");
    auto ran = run_command<Redwork>(svg, {"--id=f"});
    EXPECT_EQ(ran.messages, "Please select one or more strokes.\n");
    // The source is parsed and written out too, so that differences in formatting alone do not
    // count.
    EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg)->to_string());
}

TEST(Redwork, TheStartCommandGoesEvenWhenTheOriginalsStay) {
    // The command is a symbol placed by `u1` and a connector path that links it to `a`. It stands
    // at (60, 11), next to the right end of the stroke.
    const std::string svg = svg_document(
        colored_stroke("a", "M 10,10 L 60,10") +
        "<g id='command_group1'><use id='u1' xlink:href='#korvanell_autoroute_start' x='60' y='11'/>"
        "<path id='c1' d='M 60,11 L 60,10' inkscape:connection-start='#u1' inkscape:connection-end='#a'/></g>"
        "<defs><symbol id='korvanell_autoroute_start'/></defs>");
    auto ran = run_command<Redwork>(svg, {"--id=a", "--keep_originals=true"});
    EXPECT_TRUE(ran.node("a"));
    // Keeping the originals covers the strokes only; the command's whole group is removed once it
    // has set the start.
    EXPECT_FALSE(ran.node("command_group1"));
    const auto paths = labelled(ran.doc(), "Redwork Group - ")[0].children();
    ASSERT_FALSE(paths.empty());
    // `a` is drawn from x = 10 to 60, so a route that begins at 60 follows the command and not the
    // direction of the drawing.
    EXPECT_NEAR(test::subpath_points(paths[0].get("d", ""))[0].front().x, 60, 1e-6) << "the route begins there";
}

TEST(Redwork, SplitColoursPutLaterColoursFirst) {
    auto ran = run_command<Redwork>(svg_document(colored_stroke("a", "M 10,10 L 60,10", "#ff0000") +
                                                 colored_stroke("b", "M 10,40 L 60,40", "#0000ff")),
                                    {"--id=a", "--id=b", "--redwork_split_colors=true"});
    const auto groups = labelled(ran.doc(), "Redwork Group - ");
    ASSERT_EQ(groups.size(), 2u);
    // Red comes first in the document, yet the blue group is written first.
    EXPECT_EQ(groups[0].label(), std::optional<std::string>("Redwork Group - #0000ff"));
    EXPECT_EQ(groups[1].label(), std::optional<std::string>("Redwork Group - #ff0000"));
}

TEST(Redwork, AMillimetreDocumentKeepsItsStrokeWidth) {
    // The paths are written in the document's user units, so the width is too.
    auto ran = run_command<Redwork>(
        svg_document("<path id='a' d='M 10,10 L 60,10' style='fill:none;stroke:#ff0000;stroke-width:0.5'/>",
                     "width='100mm' height='100mm' viewBox='0 0 100 100'"),
        {"--id=a"});
    const auto paths = ran.doc().xpath("//svg:path[@korvanell:path_type]");
    ASSERT_EQ(paths.size(), 2u);
    // One user unit is 1 mm here, so 0.5 has to stay 0.5; a width converted to pixels would be
    // about 1.89. Reading it through Style leaves the order and spacing of the properties out of
    // the check.
    for (const host::Node& path : paths) EXPECT_EQ(host::Style(path.get("style", "")).get("stroke-width"), "0.5");
}

}  // namespace
}  // namespace korvanell
