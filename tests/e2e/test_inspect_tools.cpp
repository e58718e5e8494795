// The stitch-order inspection tools run as Inkscape runs them: the changed (or unchanged)
// document on standard output, messages on standard error, status 0.

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/path.h"
#include "tests/e2e/command_run.h"

namespace {

// Runs each inspection tool on a small SVG string and checks what comes back: exit status,
// messages and the resulting document, queried by id or XPath. The tests that look at repeated use
// feed the output of a first run into a second one, so that marks left by the tool are part of the
// next input. The other runs start from a freshly built document, so no result depends on an
// earlier run. Status is asserted before the document is examined, with the tool's messages as the
// failure text.
struct InspectTools : korvanell_e2e::CommandTest {
    InspectTools() : CommandTest("inspect_tools") {}

    // These tests hand over whole documents, some of them written by an earlier run.
    korvanell_e2e::CommandResult run(const std::string& svg, std::vector<std::string> args) {
        // The arguments arrive by value, so a caller can pass the same const list to two runs;
        // only this copy is moved from.
        return run_document(svg, std::move(args));
    }
};

// Two red strokes in one group, the second starting 5 mm (18.9 px) after the first ends.
const std::string PAIR =
    "<g id='g'><path id='a' d='M 0,10 L 20,10' style='fill:none;stroke:#ff0000'/>"
    "<path id='b' d='M 38.8976,10 L 80,10' style='fill:none;stroke:#ff0000'/></g>";

TEST_F(InspectTools, JumpToStrokeWritesARunningStitchBeforeTheSecondStroke) {
    const auto r = run(document(PAIR), {"--extension=jump_to_stroke", "--tab=options"});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "");
    const auto children = r.node("g").children();
    // Fatal on purpose: the indexing below needs the new path to exist, and it must sit at index
    // 1, between a and b, to be stitched between them.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1].get("inkscape:label"), "Running Stitch");
    const auto points = host::Path(children[1].get("d", "")).end_points();
    ASSERT_EQ(points.size(), 2u);
    // The new path has to bridge the gap exactly, from the end of a at x = 20 to the start of b at
    // x = 38.8976.
    EXPECT_NEAR(points[0].x, 20, 0.01);
    EXPECT_NEAR(points[1].x, 38.8976, 0.01);

    // Merging starts from the original pair again; the group then holds one path instead of the
    // three seen above.
    const auto merged = run(document(PAIR), {"--extension=jump_to_stroke", "--merge=true"});
    ASSERT_EQ(merged.status, 0) << merged.messages;
    EXPECT_EQ(merged.node("g").children().size(), 1u);
}

TEST_F(InspectTools, JumpToTrimAddsAStopSymbolOnce) {
    const std::vector<std::string> args = {"--extension=jump_to_trim", "--command=stop", "--use-command-symbols=true"};
    const auto first = run(document(PAIR), args);
    ASSERT_EQ(first.status, 0) << first.messages;
    const auto uses = first.doc->xpath("//svg:use[@xlink:href='#korvanell_stop']");
    ASSERT_EQ(uses.size(), 1u);
    // The input now already contains the stop symbol, so a count that stays at 1 shows that the
    // same gap is not marked twice.
    const auto second = run(first.output, args);
    ASSERT_EQ(second.status, 0) << second.messages;
    EXPECT_EQ(second.doc->xpath("//svg:use[@xlink:href='#korvanell_stop']").size(), 1u);
}

TEST_F(InspectTools, TroubleshootPointsAtAnImageAndIsReplacedOnTheNextRun) {
    const std::string body =
        "<image id='img' x='10' y='10' width='20' height='20' xlink:href='data:image/png;base64,'/>"
        "<path id='fill' d='M 10,40 h 40 v 40 h -40 Z' style='fill:#ff0000'/>";
    const auto first = run(document(body), {"--extension=troubleshoot", "--notebook=options"});
    ASSERT_EQ(first.status, 0) << first.messages;
    const auto layers = first.doc->xpath("//svg:g[@id='__validation_layer__']");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].get("inkscape:label"), "Troubleshoot");
    EXPECT_EQ(first.doc->xpath("//svg:g[@inkscape:label='Problem descriptions']").size(), 1u);
    // This input already carries the validation layer. A tool that merely appended its findings
    // would leave two of them.
    const auto second = run(first.output, {"--extension=troubleshoot"});
    ASSERT_EQ(second.status, 0) << second.messages;
    EXPECT_EQ(second.doc->xpath("//svg:g[@id='__validation_layer__']").size(), 1u);

    // The same fill without the image passes, so the layer in the first run comes from the image
    // and not from the fill.
    const auto valid = run(document("<path id='fill' d='M 10,40 h 40 v 40 h -40 Z' style='fill:#ff0000'/>"),
                           {"--extension=troubleshoot"});
    ASSERT_EQ(valid.status, 0) << valid.messages;
    EXPECT_TRUE(valid.messages.starts_with("All selected shapes are valid!")) << valid.messages;
    EXPECT_TRUE(valid.doc->xpath("//svg:g[@id='__validation_layer__']").empty());
}

TEST_F(InspectTools, DisplayStackingOrderNumbersThePaths) {
    const std::string body =
        "<path id='p1' d='M 10,10 L 20,10' style='stroke:#000;fill:none'/>"
        "<path id='p2' d='M 10,30 L 20,30' style='stroke:#000;fill:none'/>"
        "<path id='p3' d='M 10,50 L 20,50' style='stroke:#000;fill:none'/>";
    const auto r = run(document(body), {"--extension=display_stacking_order", "--font_size=4"});
    ASSERT_EQ(r.status, 0) << r.messages;
    const auto texts = r.doc->xpath("//svg:g[@id='__korvanell_stacking_order__']/svg:text");
    ASSERT_EQ(texts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].children()[0].text(), std::to_string(i + 1));
        // The labels follow the paths' heights of 10, 30 and 50: for i = 2 the text is "3" and y
        // is 10 + 20 * 2 = 50.
        EXPECT_NEAR(std::stod(texts[i].get("y", "")), 10 + 20.0 * static_cast<double>(i), 0.01);
    }
    // With no paths to number the run still succeeds, and no empty group is left behind.
    const auto empty = run(document(""), {"--extension=display_stacking_order"});
    ASSERT_EQ(empty.status, 0) << empty.messages;
    EXPECT_TRUE(empty.doc->xpath("//svg:g[@id='__korvanell_stacking_order__']").empty());
}

// Nothing selected: each window says what to select and changes nothing. (Without a display
// they say that they need one: tests/lib/extensions/test_window_commands.cpp.)
TEST_F(InspectTools, WindowsWithNothingSelectedChangeNothing) {
    const std::string svg = document(PAIR);
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"element_info", "Please select at least one element."},
        {"test_swatches", "Please select one or more elements."},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args = {std::string("--extension=") + c.command};
        const auto r = run(svg, args);
        ASSERT_EQ(r.status, 0) << c.command << r.messages;
        EXPECT_NE(r.messages.find(c.message), std::string::npos) << c.command << ": " << r.messages;
        // The input is parsed and serialised again before the comparison, so differences of
        // notation, such as the single quotes in PAIR, do not count as changes.
        EXPECT_EQ(r.doc->root().to_string(), host::Document::parse(svg)->root().to_string()) << c.command;
    }
}

}  // namespace
