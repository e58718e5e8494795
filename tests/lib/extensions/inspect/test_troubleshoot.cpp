// Troubleshoot: pointers at the problems of the design in a layer of their own, with a panel
// that explains them, or a message when there are none.

#include <gtest/gtest.h>

#include "host/transform.h"
#include "lib/commands.h"
#include "lib/extensions/inspect/troubleshoot.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"
#include "toolkit/number_text.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// The image covers 10 to 30 on both axes, so its centre, where the pointer's tip is expected, is
// (20, 20).
const std::string IMAGE = "<image id='img' x='10' y='10' width='20' height='20' xlink:href='data:image/png;base64,'/>";
// An 80 by 80 square, large enough to escape the small fill warning that the 4 by 4 squares in
// SMALL get.
const std::string GOOD_FILL = "<path id='fill' d='M 10,10 L 90,10 L 90,90 L 10,90 Z' style='fill:#ff0000'/>";
// Too many repeats for a contour fill: an error.
const std::string BAD_FILL =
    "<path id='bad' d='M 10,10 L 90,10 L 90,90 L 10,90 Z' style='fill:#00ff00' "
    "korvanell:fill_method='contour_fill' korvanell:repeats='40'/>";
// Small fills: a warning each.
const std::string SMALL =
    "<path id='s1' d='M 10,10 h 4 v 4 h -4 Z' style='fill:#0000ff'/>"
    "<path id='s2' d='M 50,50 h 4 v 4 h -4 Z' style='fill:#0000ff'/>";

// Nodes without a label show up under their element name, so a missing label appears in the
// comparison instead of being dropped.
std::vector<std::string> labels(const std::vector<host::Node>& nodes) {
    std::vector<std::string> out;
    for (const host::Node& n : nodes) out.push_back(n.label().value_or(n.local_name()));
    return out;
}

// Collects every match among the root's children, so a layer left over from an earlier run raises
// the count. A lookup by id would return a single node and hide the duplicate.
std::vector<host::Node> layers(const host::Document& doc) {
    std::vector<host::Node> out;
    for (const host::Node& n : doc.root().children())
        if (n.id() == "__validation_layer__") out.push_back(n);
    return out;
}

TEST(Troubleshoot, AnImageGetsAPointerWithItsCaptionAndThePanel) {
    auto ran = run_command<Troubleshoot>(svg_document(IMAGE + GOOD_FILL), {});
    EXPECT_EQ(ran.messages, "");
    const auto found = layers(ran.doc());
    ASSERT_EQ(found.size(), 1u);
    const host::Node layer = found[0];
    // SVG paints later elements over earlier ones, so the layer has to come last for its pointers
    // to lie on top of the design.
    EXPECT_EQ(layer, ran.doc().root().last_child());
    EXPECT_EQ(layer.label(), "Troubleshoot");
    EXPECT_EQ(layer.get("inkscape:groupmode"), "layer");
    const auto children = layer.children();
    // The fixed indexes below are valid only with three children, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_TRUE(is_command_symbol(children[0]));
    // The layer carries its own ignore command, which keeps the pointers and the panel text from
    // being treated as part of the design.
    EXPECT_EQ(children[0].get("xlink:href"), "#korvanell_ignore_layer");
    EXPECT_EQ(children[1].id(), "__validation_ignored__");
    EXPECT_EQ(children[1].label(), "Type Warnings");
    EXPECT_EQ(children[2].label(), "Problem descriptions");

    // Below a category comes one group for each problem name, and in that group a pointer path
    // followed by its text for every place the problem occurs.
    const auto problems = children[1].children();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].label(), "Image");
    const auto pointer = problems[0].children();
    ASSERT_EQ(labels(pointer), (std::vector<std::string>{"Invalid Pointer", "Description"}));
    EXPECT_TRUE(pointer[0].id().value_or("").starts_with("korvanell__invalid_pointer__"));
    EXPECT_EQ(pointer[0].get("style"), "stroke:#000000;stroke-width:0.1;fill:#ff9900");
    // The tip at the image's centre, the base one pointer size below it.
    const double s = 5 * PIXELS_PER_MM, f = 2 * PIXELS_PER_MM;
    // The outline has four points: the tip, two base corners and the tip again to close it. With s
    // at 5 mm the base is s / 2.5 = 2 mm wide, and y grows downwards, so the triangle points up at
    // the problem.
    const auto tip = test::subpath_points(pointer[0].get("d", ""))[0];
    ASSERT_EQ(tip.size(), 4u);
    EXPECT_NEAR(tip[0].x, 20, 1e-9);
    EXPECT_NEAR(tip[0].y, 20, 1e-9);
    EXPECT_NEAR(tip[1].y, 20 + s, 1e-9);
    EXPECT_NEAR(tip[2].x - tip[1].x, -s / 2.5, 1e-9);
    EXPECT_NEAR(tip[3].x, 20, 1e-9);
    // The caption stands 2 mm below the base, which puts it 5 + 2 = 7 mm under the tip.
    EXPECT_NEAR(std::stod(pointer[1].get("y", "")), 20 + s + f, 1e-9);
    EXPECT_EQ(pointer[1].children()[0].text(), "Image");

    // The panel beside the page: a background, then the lines.
    const auto panel = children[2].children();
    ASSERT_EQ(panel.size(), 2u);
    EXPECT_EQ(panel[0].get("style"), "fill: #51a888; stroke: red;");
    const auto lines = panel[1].children();
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[0].text(), "Troubleshoot");
    EXPECT_EQ(lines[0].get("sodipodi:role"), "line");
    // A blank line separates the title from the first section, and it has an empty style.
    EXPECT_EQ(lines[1].text(), "");
    EXPECT_EQ(lines[1].get("style"), "");
    EXPECT_EQ(lines[2].text(), "Object Type Warnings");
    // Explanations are broken into lines of at most 60. The size is counted in bytes, so a
    // non-ASCII character uses up more than one.
    for (const host::Node& line : lines) EXPECT_LE(line.text().size(), 60u) << line.text();
    EXPECT_EQ(lines.back().get("style"), "font-style: italic; font-size: 4px;");
}

TEST(Troubleshoot, ProblemsAreGroupedByCategoryAndName) {
    auto ran = run_command<Troubleshoot>(svg_document(BAD_FILL + SMALL), {});
    const host::Node layer = layers(ran.doc()).at(0);
    // One group appears for each category that has problems. There is no group for type warnings,
    // because none of the three shapes causes one.
    EXPECT_EQ(labels(layer.children()),
              (std::vector<std::string>{"Korvanell Command: Ignore layer (do not stitch any objects in this layer)",
                                        "Errors", "Warnings", "Problem descriptions"}));
    const host::Node warnings = ran.node("__validation_warnings__");
    ASSERT_EQ(warnings.children().size(), 1u);
    EXPECT_EQ(warnings.children()[0].label(), "Small Fill");
    // Two small fills: two pointers, one entry in the panel.
    EXPECT_EQ(warnings.children()[0].children().size(), 4u);
    // The second child of the panel is its text, and only lines that equal the problem's name in
    // full are counted. Words inside an explanation therefore do not add to the total.
    std::size_t entries = 0;
    for (const host::Node& line : layer.children().back().children()[1].children())
        entries += line.text() == "Small Fill";
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(ran.node("__validation_errors__").children()[0].label(), "Too many repeats");
}

TEST(Troubleshoot, WithoutProblemsItSaysSoAndLeavesNoLayer) {
    // The closing message depends on the kinds switched on as well as on the result. It lists just
    // the kinds that were checked, and with errors present but switched off it no longer calls the
    // shapes valid. With all three kinds off there is no message, even for an image that would
    // otherwise get a pointer.
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"a valid fill",
         GOOD_FILL,
         {},
         "All selected shapes are valid!\n\nChecked for:\n* errors\n* warnings\n* type_warnings\n\nIf you are still "
         "having trouble with a shape not being embroidered, check if it is in a layer with an ignore command.\n"},
        {"errors only",
         GOOD_FILL,
         {"--show-warnings=false", "--show-type-warning=false"},
         "All selected shapes are valid!\n\nChecked for:\n* errors\n\n\nIf you are still having trouble with a shape "
         "not being embroidered, check if it is in a layer with an ignore command.\n"},
        {"type warnings only, errors present",
         BAD_FILL,
         {"--show-errors=false", "--show-warnings=false"},
         "No warnings found for selected shapes!\n"},
        {"an empty document",
         "",
         {},
         "All selected shapes are valid!\n\nChecked for:\n* errors\n* warnings\n* type_warnings\n\nIf you are still "
         "having trouble with a shape not being embroidered, check if it is in a layer with an ignore command.\n"},
        {"nothing shown", IMAGE, {"--show-errors=false", "--show-warnings=false", "--show-type-warning=false"}, ""},
    };
    for (const auto& c : cases) {
        auto ran = run_command<Troubleshoot>(svg_document(c.body), c.args);
        // The layer must be absent whenever nothing is pointed at, or the document would be left
        // with an empty one.
        EXPECT_TRUE(layers(ran.doc()).empty()) << c.what;
        EXPECT_EQ(ran.messages, c.message) << c.what;
    }
}

TEST(Troubleshoot, ASecondRunLeavesOneLayer) {
    auto first = run_command<Troubleshoot>(svg_document(IMAGE), {});
    // The second run reads the written output of the first, so its input already holds a
    // troubleshoot layer that has to be replaced.
    auto second = run_command<Troubleshoot>(first.doc().to_string(), {});
    EXPECT_EQ(layers(second.doc()).size(), 1u);
    // One image must still give one pointer in the whole document. A second would mean that old
    // pointers were kept.
    EXPECT_EQ(second.doc().xpath("//svg:path[starts-with(@id, 'korvanell__invalid_pointer__')]").size(), 1u);
}

// In page px, drawn so that a user unit of any size shows them as px on the page.
TEST(Troubleshoot, ThePanelStandsBesideThePage) {
    // The text starts 5 px right of the page: a viewBox 300 wide gives 305, and 12.5 gives 17.5.
    // In the last case 1000 units cover 100 mm, about 377.95 px, so one px takes about 2.65 units
    // and x is about 382.95.
    const struct {
        std::string root_attributes;
        std::string x;
        double units_per_px;
    } cases[] = {
        {"", "805.0", 1},
        {"viewBox='0,0,300,200'", "305.0", 1},
        {"viewBox='0 0 12.5 10'", "17.5", 1},
        {"width='100mm' height='100mm' viewBox='0 0 1000 1000'", toolkit::shortest_text(100 * PIXELS_PER_MM + 5),
         10 / PIXELS_PER_MM},
    };
    for (const auto& c : cases) {
        auto ran = run_command<Troubleshoot>(svg_document(IMAGE, c.root_attributes), {});
        const host::Node panel = layers(ran.doc()).at(0).children().back();
        // The attribute is compared as text, so the number format counts too: "805" would fail
        // where "805.0" passes.
        EXPECT_EQ(panel.children()[1].get("x"), c.x) << c.root_attributes;
        const host::Transform to_user_units = host::parse_transform(panel.get("transform", ""));
        EXPECT_NEAR(to_user_units.a, c.units_per_px, 1e-6) << c.root_attributes;
        EXPECT_NEAR(to_user_units.d, c.units_per_px, 1e-6) << c.root_attributes;
    }
}

}  // namespace
}  // namespace korvanell
