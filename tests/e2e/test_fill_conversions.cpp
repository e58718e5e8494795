// Fill to stroke and fill to satin run as Inkscape runs them: the changed document on standard
// output, messages on standard error (no display: the message window's text goes there too),
// status 0.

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
