/*
 * Checks the page description that get_page_specs builds for the simulator, and how the command
 * ends when a design has nothing to stitch. Each page test parses a small SVG and pairs it with a
 * two-stitch plan: size, colours and shadow come from the document, the offset from the plan. The
 * command test skips argument parsing, sets the document itself and runs effect directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/document.h"
#include "lib/extensions/inspect/simulator.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

// The stitches span (x, y) to (x + 10, y + 5), so the smallest corner is the first stitch. The
// page tests expect that corner back as the offset.
StitchPlan plan_from(double x, double y) {
    ColorBlock block{ThreadColor("#000000")};
    block.add_stitch(Stitch(x, y));
    block.add_stitch(Stitch(x + 10, y + 5));
    StitchPlan plan;
    plan.add_color_block(std::move(block));
    return plan;
}

std::unique_ptr<host::Document> document_of(const std::string& root_attributes, const std::string& body) {
    return host::Document::parse(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" "
        "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" " +
        root_attributes + ">" + body + "</svg>");
}

TEST(SimulatorPageSpecs, TakesSizeAndColoursFromTheDocument) {
    auto document =
        document_of("width=\"210mm\" height=\"100\"",
                    "<sodipodi:namedview pagecolor=\"#eeeeee\" inkscape:deskcolor=\"#d0d0d0\" bordercolor=\"#333333\" "
                    "inkscape:showpageshadow=\"false\"/>");
    const gui::PageSpecs specs = get_page_specs(*document, plan_from(12, -3));
    // 210 mm at 96 px to the inch is 210 / 25.4 * 96 = 793.70 px. The height has no unit and is
    // taken as px unchanged.
    EXPECT_NEAR(specs.width, 793.70, 0.01);
    EXPECT_DOUBLE_EQ(specs.height, 100);
    EXPECT_DOUBLE_EQ(specs.x, 12);
    EXPECT_DOUBLE_EQ(specs.y, -3);
    EXPECT_EQ(specs.page_color, "#eeeeee");
    EXPECT_EQ(specs.desk_color, "#d0d0d0");
    EXPECT_EQ(specs.border_color, "#333333");
    EXPECT_FALSE(specs.show_page_shadow);
}

TEST(SimulatorPageSpecs, DefaultsWithoutNamedViewOrSize) {
    auto document = document_of("", "");
    const gui::PageSpecs specs = get_page_specs(*document, plan_from(0, 0));
    EXPECT_EQ(specs.width, 0);
    EXPECT_EQ(specs.height, 0);
    EXPECT_EQ(specs.page_color, "white");
    EXPECT_EQ(specs.desk_color, "white");
    EXPECT_EQ(specs.border_color, "black");
    EXPECT_TRUE(specs.show_page_shadow);
}

TEST(SimulatorPageSpecs, ShadowWordsOfTheNamedView) {
    // Only "0" and "False" switch the shadow off here. A named view without the attribute, another
    // number or "yes" leaves it on.
    const std::pair<const char*, bool> cases[] = {{"", true},
                                                  {"inkscape:showpageshadow=\"2\"", true},
                                                  {"inkscape:showpageshadow=\"yes\"", true},
                                                  {"inkscape:showpageshadow=\"0\"", false},
                                                  {"inkscape:showpageshadow=\"False\"", false}};
    for (const auto& [attribute, shadow] : cases) {
        auto document = document_of("", std::string("<sodipodi:namedview ") + attribute + "/>");
        EXPECT_EQ(get_page_specs(*document, plan_from(0, 0)).show_page_shadow, shadow) << attribute;
    }
}

TEST(SimulatorCommand, NothingToStitchOpensNoWindow) {
    Simulator command;
    command.document = document_of("", "<rect id=\"r\" width=\"1\" height=\"1\" style=\"fill:none\"/>");
    test::Messages messages;
    EXPECT_EQ(test::exit_status([&] { command.effect(); }), -1);
    // Some message must appear, but not the one about a display: the empty design has to end the
    // run first.
    EXPECT_FALSE(messages.text().empty());
    EXPECT_EQ(messages.text().find("needs a display"), std::string::npos);
}

}  // namespace
}  // namespace korvanell
