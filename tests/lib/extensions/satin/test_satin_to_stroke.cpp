// Satin to stroke: satin columns become dashed running stitches along their middle.

#include <gtest/gtest.h>

#include <cmath>

#include "lib/extensions/satin/satin_to_stroke.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;

// Rails at y = 20 and y = 30 from x = 10 to 90, crossed by three rungs; and a fill.
const std::string DESIGN =
    "<path id='f' d='M 0,60 L 50,60 L 50,90 Z' style='fill:#00f'/>"
    "<path id='s' d='M 10,20 L 90,20 M 10,30 L 90,30 M 20,15 L 20,35 M 50,15 L 50,35 M 80,15 L 80,35' "
    "style='fill:none;stroke:#00ff00;stroke-width:1' korvanell:satin_column='True'/>";

TEST(SatinToStroke, SatinBecomesARunningStitchAlongItsMiddle) {
    for (const bool keep : {false, true}) {
        std::vector<std::string> args = {"--id=f", "--id=s"};
        if (keep) args.push_back("--keep_satin=true");
        auto ran = run_command<SatinToStroke>(svg_document(DESIGN), args);
        EXPECT_EQ(ran.messages, "");
        const auto layer = ran.node("layer").children();
        ASSERT_EQ(layer.size(), keep ? 3u : 2u);
        EXPECT_EQ(layer[0].id(), "f");  // the fill is left alone
        const host::Node stroke = layer[1];
        EXPECT_TRUE(stroke.id()->starts_with("path"));
        EXPECT_EQ(stroke.get("style"), "stroke:#00ff00;stroke-width:1px;stroke-dasharray:3, 1;fill:none");
        EXPECT_FALSE(stroke.has("korvanell:satin_column"));
        // "M" and "x,y" followed by two blanks for every point.
        EXPECT_TRUE(stroke.get("d")->starts_with("M")) << *stroke.get("d");
        EXPECT_NE(stroke.get("d")->find("  "), std::string::npos);
        const auto subpaths = subpath_points(*stroke.get("d"));
        ASSERT_EQ(subpaths.size(), 1u);
        ASSERT_GE(subpaths[0].size(), 2u);
        for (const auto& p : subpaths[0]) {
            EXPECT_NEAR(p.y, 25, 0.1);
            EXPECT_GE(p.x, 10 - 0.1);
            EXPECT_LE(p.x, 90 + 0.1);
        }
        EXPECT_NEAR(subpaths[0].front().x, 10, 0.5);
        EXPECT_NEAR(subpaths[0].back().x, 90, 0.5);
        if (keep) {
            EXPECT_EQ(layer[2].id(), "s");
        } else {
            EXPECT_FALSE(ran.node("s"));
        }
    }
}

TEST(SatinToStroke, SelectionMessages) {
    const std::string message = "Please select at least one satin column to convert to a running stitch.\n";
    EXPECT_EQ(run_command<SatinToStroke>(svg_document(DESIGN), {}).messages, message);
    EXPECT_EQ(run_command<SatinToStroke>(svg_document(DESIGN), {"--id=f"}).messages, message);
    // A selection with nothing to stitch: the shared message first, then this one.
    const std::string hidden =
        run_command<SatinToStroke>(svg_document("<path id='h' d='M 0,0 L 1,1' style='display:none;stroke:#000'/>"),
                                   {"--id=h"})
            .messages;
    EXPECT_NE(hidden.find("doesn't know how to work with"), std::string::npos);
    EXPECT_TRUE(hidden.ends_with(message));
}

}  // namespace
}  // namespace korvanell
