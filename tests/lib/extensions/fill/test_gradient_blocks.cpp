// Gradient blocks: a gradient fill becomes solid blocks and blending pairs.

#include <gtest/gtest.h>

#include "lib/extensions/fill/gradient_blocks.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// Builds a rectangle of 100 by 40 filled with a gradient from red to blue. The gradient is in user
// space, so the x values a caller passes are positions on the rectangle itself. The rectangle
// carries an angle, an end row spacing and an expansion, which lets the tests see which of the
// source's parameters are replaced, dropped or kept.
std::string gradient_design(const std::string& gradient_attributes, const std::string& rect_attributes = {}) {
    return "<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' " + gradient_attributes +
           "><stop offset='0' style='stop-color:#ff0000'/><stop offset='1' style='stop-color:#0000ff'/>"
           "</linearGradient></defs>"
           "<rect id='r' x='0' y='0' width='100' height='40' style='fill:url(#g);stroke:none' "
           "korvanell:angle='30' korvanell:end_row_spacing_mm='1' korvanell:expand_mm='0.5' " +
           rect_attributes + "/>";
}

// The stops at 20 and 80 cut the rectangle into three stretches: solid red from 0 to 20, a blend
// from 20 to 80 and solid blue from 80 to 100.
TEST(GradientBlocks, RedToBlueGivesSolidBlocksAndABlendingPair) {
    auto ran = run_command<GradientBlocks>(svg_document(gradient_design("x1='20' y1='0' x2='80' y2='0'")), {"--id=r"});
    EXPECT_EQ(ran.messages, "");
    EXPECT_FALSE(ran.node("r"));
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 2u);  // defs and the group
    const host::Node group = layer[1];
    EXPECT_EQ(group.label(), "Color Gradient Blocks");
    // The angle is compared as text, with the leading space that `number_text` puts before a
    // positive number.
    struct Expected {
        std::string color, angle;
        bool solid;
        double left, right;
    };
    // The block made last comes first.
    const std::vector<Expected> expected = {{"#0000ff", " 90.00", true, 80, 100},
                                            {"#0000ff", " 270.00", false, 20, 80},
                                            {"#ff0000", " 90.00", false, 20, 80},
                                            {"#ff0000", " 270.00", true, 0, 20}};
    const auto blocks = group.children();
    // Four blocks from three stretches, because the blend is covered twice: a red and a blue block
    // share 20 to 80, with angles half a turn apart. The ASSERT also keeps the index into
    // `expected` in range.
    ASSERT_EQ(blocks.size(), expected.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const host::Node b = blocks[i];
        const auto& e = expected[i];
        EXPECT_TRUE(b.id()->starts_with("path"));
        EXPECT_EQ(b.get("style"), "fill:" + e.color + ";stroke:none") << i;
        EXPECT_EQ(b.get("korvanell:angle"), e.angle) << i;
        EXPECT_EQ(b.get("korvanell:expand_mm"), "0.5");  // the source's parameters come along
        EXPECT_EQ(b.get("korvanell:underpath"), "False");
        EXPECT_EQ(b.get("korvanell:fill_underlay"), e.solid ? "True" : "False") << i;
        // A solid block has even rows, so the source's end row spacing of 1 must be gone from it.
        // It gets an underlay along its own angle instead.
        if (e.solid) {
            EXPECT_FALSE(b.has("korvanell:end_row_spacing_mm")) << i;
            EXPECT_EQ(b.get("korvanell:fill_underlay_angle"), e.angle);
            EXPECT_EQ(b.get("korvanell:fill_underlay_row_spacing_mm"), " 0.50");
        } else {
            // The source's value of 1 is replaced by the command's own default; the next test
            // passes the option and gets that value.
            EXPECT_EQ(b.get("korvanell:end_row_spacing_mm"), " 0.50") << i;
        }
        Box box = host::Path(*b.get("d")).bounding_box();
        EXPECT_NEAR(box.left, e.left, 1e-6) << i;
        EXPECT_NEAR(box.right, e.right, 1e-6) << i;
    }
}

TEST(GradientBlocks, TheDocumentsGradientStaysAsItIs) {
    const std::string body = gradient_design("x1='0' y1='20' x2='50' y2='20' gradientTransform='scale(2,1)'");
    auto ran = run_command<GradientBlocks>(svg_document(body), {"--id=r", "--end-row-spacing=1.5"});
    // The transform doubles x, so the stop at 50 lands on 100. The command has to work with the
    // transformed position without writing it back, as other elements may use the same gradient.
    const host::Node gradient = ran.node("g");
    EXPECT_EQ(gradient.get("gradientTransform"), "scale(2,1)");
    EXPECT_EQ(gradient.get("x2"), "50");
    // The stops sit at x = 0 and x = 100: both blocks beyond them are too small or empty.
    const auto blocks = ran.node("layer").children()[1].children();
    // With nothing solid left on either side, just the blending pair remains, and each of the two
    // spans the full width of 100.
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& b : blocks) {
        EXPECT_EQ(b.get("korvanell:end_row_spacing_mm"), " 1.50");
        EXPECT_NEAR(host::Path(*b.get("d")).bounding_box().width(), 100, 1e-6);
    }
}

TEST(GradientBlocks, NeedsAGradientFill) {
    const std::string message = "Please select at least one object with a gradient fill.\n";
    const std::string solid = "<rect id='s' x='0' y='0' width='50' height='50' style='fill:#ff0000'/>";
    EXPECT_EQ(run_command<GradientBlocks>(svg_document(solid), {"--id=s"}).messages, message);
    // The gradient is there but nothing is selected, which gives the same message as a selection
    // without a gradient.
    EXPECT_EQ(run_command<GradientBlocks>(svg_document(gradient_design("x1='20' x2='80'")), {}).messages, message);
    // Every block below 15 px²: the fill stays.
    const std::string thin =
        "<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='10'>"
        "<stop offset='0.5' style='stop-color:#f00'/></linearGradient></defs>"
        "<rect id='r' x='0' y='0' width='10' height='2' style='fill:url(#g)'/>";
    // The single stop sits at x = 5 and splits the rectangle of 10 by 2 into two halves of 10 px²
    // each. Both are too small to keep, so the source must not be removed.
    auto ran = run_command<GradientBlocks>(svg_document(thin), {"--id=r"});
    EXPECT_TRUE(ran.node("r"));
}

TEST(GradientBlocks, TextsOfNumbersAndColours) {
    // Two decimals, with a space where a minus sign would stand, so 90 and -45 come out equally
    // long. 0.005 rounds up to 0.01, and the rounding noise behind 270 disappears.
    const std::vector<std::pair<double, std::string>> numbers = {{90, " 90.00"},
                                                                 {-45, "-45.00"},
                                                                 {0, " 0.00"},
                                                                 {0.005, " 0.01"},
                                                                 {270.00000000000003, " 270.00"}};
    for (const auto& [value, text] : numbers) EXPECT_EQ(GradientBlocks::number_text(value), text) << value;
    // A usable colour comes back exactly as written, including upper case and names; a reference
    // or an empty text turns into black.
    EXPECT_EQ(GradientBlocks::verify_color("#ABCDEF"), "#ABCDEF");
    EXPECT_EQ(GradientBlocks::verify_color("SeaGreen"), "SeaGreen");
    EXPECT_EQ(GradientBlocks::verify_color("url(#x)"), "black");
    EXPECT_EQ(GradientBlocks::verify_color(""), "black");
}

}  // namespace
}  // namespace korvanell
