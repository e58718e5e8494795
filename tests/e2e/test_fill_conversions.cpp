// Fill to stroke and fill to satin run as Inkscape runs them: the changed document on standard
// output, messages on standard error (no display: the message window's text goes there too),
// status 0.

#include <cmath>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/path.h"
#include "tests/e2e/command_run.h"

namespace {

struct FillConversions : korvanell_e2e::CommandTest {
    FillConversions() : CommandTest("fill_conversions") {}
};

const std::string BAR = "<path id='bar' inkscape:label='Bar' d='M 0,0 H 200 V 20 H 0 Z' style='fill:#123456'/>";
const std::string RUNG = "<path id='r' d='M 100,-10 V 30' style='fill:none;stroke:#000000'/>";

TEST_F(FillConversions, FillToStroke) {
    const auto r = run(BAR, {"--extension=fill_to_stroke", "--id=bar", "--options=", "--info="});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "");
    const auto layer = r.layer();
    ASSERT_EQ(layer.size(), 1u);
    EXPECT_EQ(layer[0].id(), "bar");
    EXPECT_EQ(layer[0].label(), "Bar");
    EXPECT_TRUE(layer[0].get("style", "").starts_with("fill:none;stroke:#123456;stroke-width:3.7795"));

    const auto strokes = run(RUNG, {"--extension=fill_to_stroke", "--id=r"});
    ASSERT_EQ(strokes.status, 0);
    EXPECT_EQ(strokes.messages, "Please select one or more fill objects to render the centerline.\n");
    EXPECT_TRUE(strokes.node("r"));
}

// In a millimetre document with the defaults, a 100 x 10 mm bar and a 5 x 5 mm square, whose
// centre lines are all shorter than the 10 mm threshold: the bar becomes its centre line, the
// square stays, the message names it, and the changed document is written with status 0.
TEST_F(FillConversions, FillToStrokeConvertsWhatItCanAndNamesTheRest) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "width='210mm' height='297mm' viewBox='0 0 210 297'><g id='layer' inkscape:groupmode='layer'>"
        "<path id='bar' inkscape:label='Bar' d='M 20,20 H 120 V 30 H 20 Z' style='fill:#123456'/>"
        "<path id='square' inkscape:label='Square' d='M 20,50 H 25 V 55 H 20 Z' style='fill:#654321'/>"
        "</g></svg>";
    const auto r = run_document(svg, {"--extension=fill_to_stroke", "--id=bar", "--id=square"});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages,
              "Square (square): the dead end threshold of 10 mm is longer than every centre line of the shape, so the "
              "fill stays as it is; please choose a smaller threshold.\n");
    ASSERT_TRUE(r.doc);
    EXPECT_TRUE(r.node("bar").get("style", "").starts_with("fill:none;stroke:#123456;")) << r.output;
    // Along the bar's middle, in document px under a transform back to the layer's mm.
    const auto points = subpaths(r.node("bar"));
    ASSERT_EQ(points.size(), 1u);
    const double px = 96 / 25.4;
    for (const host::Point& p : points[0]) EXPECT_NEAR(p.y, 25 * px, 0.5);
    EXPECT_GT(std::abs(points[0].back().x - points[0].front().x), 90 * px);
    EXPECT_EQ(r.node("square").get("style"), "fill:#654321");
    EXPECT_EQ(r.node("square").get("d"), "M 20,50 H 25 V 55 H 20 Z");
}

TEST_F(FillConversions, FillToSatin) {
    const auto r =
        run(BAR + RUNG, {"--extension=fill_to_satin", "--id=bar", "--id=r", "--keep=none", "--notebook=options"});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "");
    const auto layer = r.layer();
    ASSERT_EQ(layer.size(), 1u);
    EXPECT_EQ(layer[0].get("korvanell:satin_column"), "True");
    EXPECT_EQ(host::Path(layer[0].get("d", "")).break_apart().size(), 3u);

    // Strokes only: the message window's two paragraphs and its link, the document unchanged.
    const auto strokes = run(RUNG, {"--extension=fill_to_satin", "--id=r"});
    ASSERT_EQ(strokes.status, 0);
    EXPECT_TRUE(strokes.messages.starts_with(
        "No fill element selected. Please select a fill element.\n\n"
        "A fill element has a fill color and serves as the outline of the satin column.\n"))
        << strokes.messages;
    EXPECT_NE(strokes.messages.find("https://"), std::string::npos);
    ASSERT_EQ(strokes.layer().size(), 1u);
    EXPECT_EQ(strokes.node("r").get("d"), "M 100,-10 V 30");
}

}  // namespace
