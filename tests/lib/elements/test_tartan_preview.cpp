// The tartan designer's document work: rebuilding for either output on the user's document,
// and the preview, which renders a copy of its own and never the user's document.

#include "lib/elements/utils/tartan_preview.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/json.h"
#include "host/style.h"
#include "host/transform.h"
#include "lib/classification/nodes.h"
#include "lib/exceptions.h"
#include "lib/svg/units.h"
#include "lib/tartan/designer.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell::tartan {
namespace {

// Two 20 mm squares in a layer moved by a transform, the second inside an earlier drawing's
// tartan group (itself moved), both with the settings and the fill method of the designer.
std::unique_ptr<host::Document> two_outlines() {
    const std::string side = std::to_string(20 * PIXELS_PER_MM);
    const std::string shape = "width=\"" + side + "\" height=\"" + side +
                              "\" korvanell:fill_method=\"tartan_fill\" korvanell:tartan='" +
                              host::json_dumps(designer_defaults()) + "'";
    return test::make_document(
        "<g id=\"layer\" inkscape:groupmode=\"layer\" transform=\"translate(5,5)\">"
        "<rect id=\"a\" " +
        shape +
        " style=\"fill:#ff0000\"/>"
        "<g id=\"korvanell-tartan-7\" transform=\"translate(100,0)\">"
        "<path id=\"old\" d=\"M 0 0 H 1 V 1 Z\" style=\"fill:#00ff00\"/>"
        "<rect id=\"b\" " +
        shape + " style=\"fill:#0000ff;display:none\"/></g></g>");
}

std::vector<host::Node> outlines_of(host::Document& document) {
    return {document.get_element_by_id("a"), document.get_element_by_id("b")};
}

class TartanPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::private_home();
        global_settings().set("cache_size", 0);
    }
};

TEST_F(TartanPreviewTest, RendersBothOutputsOnItsCopyAndLeavesTheDocumentAlone) {
    auto document = two_outlines();
    const std::vector<host::Node> outlines = outlines_of(*document);
    const std::string before = document->to_string();
    PreviewDocument preview(*document, outlines, &nodes_to_elements);

    std::vector<std::string> warnings;
    const auto warn = [&](const std::string& text) { warnings.push_back(text); };
    Settings settings = designer_defaults();
    const std::vector<StitchGroup> sewn = preview.render(take_snapshot(settings, outlines), warn);
    EXPECT_FALSE(sewn.empty());
    EXPECT_TRUE(warnings.empty());
    // The copy is laid out as Apply would leave the document: no outline in a tartan group.
    for (const host::Node& outline : preview.outlines()) EXPECT_FALSE(is_tartan_group(outline.parent()));

    settings["output"] = "svg";
    apply_output_method(outlines, OUTPUT_SVG);
    const std::string switched = document->to_string();
    const std::vector<StitchGroup> drawn = preview.render(take_snapshot(settings, outlines), warn);
    EXPECT_FALSE(drawn.empty());
    for (const host::Node& outline : preview.outlines()) {
        EXPECT_TRUE(is_tartan_group(outline.parent()));
        EXPECT_FALSE(outline.has("korvanell:fill_method"));
    }
    EXPECT_EQ(document->to_string(), switched);

    // Back to embroidery, as a user switching twice before Apply.
    settings["output"] = "embroidery";
    apply_output_method(outlines, OUTPUT_EMBROIDERY);
    EXPECT_FALSE(preview.render(take_snapshot(settings, outlines), warn).empty());
    for (const host::Node& outline : preview.outlines()) {
        EXPECT_FALSE(is_tartan_group(outline.parent()));
        EXPECT_EQ(outline.get("korvanell:fill_method"), "tartan_fill");
    }
    EXPECT_TRUE(warnings.empty());
    EXPECT_NE(document->to_string(), before);  // the output switch wrote on the real outlines
}

TEST_F(TartanPreviewTest, AFailingOutlineIsReportedAndTheOthersAreStillSewn) {
    auto document = two_outlines();
    const std::vector<host::Node> outlines = outlines_of(*document);
    PreviewDocument preview(*document, outlines, &nodes_to_elements);
    Settings settings = designer_defaults();
    // A record the tartan fill cannot read: each outline says so in turn.
    settings["palette"] = 5;
    std::vector<std::string> warnings;
    const auto sewn =
        preview.render(take_snapshot(settings, outlines), [&](const std::string& text) { warnings.push_back(text); });
    EXPECT_TRUE(sewn.empty());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("palette"), std::string::npos) << warnings[0];

    // A drawing the record cannot describe is a warning too, not a crash of the worker.
    settings["output"] = "svg";
    warnings.clear();
    EXPECT_TRUE(
        preview.render(take_snapshot(settings, outlines), [&](const std::string& text) { warnings.push_back(text); })
            .empty());
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(TartanPreviewTest, ApplyMovesOutlinesInAndOutOfTheirTartanGroups) {
    auto document = two_outlines();
    const std::vector<host::Node> outlines = outlines_of(*document);
    host::Node b = outlines[1];
    const host::Point placed = b.composed_transform().apply(host::Point(3, 4));

    Settings settings = designer_defaults();
    settings["output"] = "svg";
    update_tartan(outlines, settings);
    for (const host::Node& outline : outlines) {
        ASSERT_TRUE(is_tartan_group(outline.parent()));
        EXPECT_EQ(outline.parent().last_child(), outline);
    }
    // The earlier group is reused; what the user put into it stays.
    EXPECT_EQ(outlines[1].parent().get("id"), "korvanell-tartan-7");
    EXPECT_TRUE(document->get_element_by_id("old"));

    settings["output"] = "embroidery";
    update_tartan(outlines, settings);
    for (const host::Node& outline : outlines) {
        EXPECT_EQ(outline.parent().get("id"), "layer");
        EXPECT_EQ(host::Style(outline.get("style", "")).get("display"), "inline");
    }
    EXPECT_FALSE(document->get_element_by_id("korvanell-tartan-7"));
    // Out of its group, the outline stays where it was on the page.
    const host::Point moved = b.composed_transform().apply(host::Point(3, 4));
    EXPECT_NEAR(moved.x, placed.x, 1e-9);
    EXPECT_NEAR(moved.y, placed.y, 1e-9);
}

}  // namespace
}  // namespace korvanell::tartan
