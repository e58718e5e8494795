// Flip: the two rails of a satin column trade places in the node's own path.

#include <gtest/gtest.h>

#include "lib/extensions/satin/flip.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;
using Subpaths = std::vector<std::vector<host::Point>>;

std::string satin(const std::string& d, const std::string& extra) {
    return "<path id='s' d='" + d + "' style='fill:none;stroke:#000;stroke-width:1' korvanell:satin_column='True' " +
           extra + "/>";
}

TEST(Flip, RailsTradePlacesAndRungsStay) {
    // Rail A, rail B, then three rungs; and the same with a rung drawn first and curved rails.
    const struct {
        const char* d;
        std::size_t a, b;  // subpath positions of the two rails
    } cases[] = {
        {"M 10,20 L 90,20 M 10,30 L 90,30 M 20,15 L 20,35 M 50,15 L 50,35 M 80,15 L 80,35", 0, 1},
        {"M 50,15 L 50,35 M 10,20 C 30,18 60,18 90,20 M 20,15 L 20,35 M 10,30 C 30,32 60,32 90,30 "
         "M 80,15 L 80,35",
         1, 3},
    };
    for (const auto& c : cases) {
        // Under a transform: the path stays in the node's own coordinates.
        auto once = run_command<Flip>(svg_document(satin(c.d, "transform='scale(2)'")), {"--id=s"});
        EXPECT_EQ(once.messages, "");
        const Subpaths before = subpath_points(c.d);
        const Subpaths after = subpath_points(*once.node("s").get("d"));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            const std::size_t from = i == c.a ? c.b : i == c.b ? c.a : i;
            EXPECT_EQ(after[i], before[from]) << c.d << " subpath " << i;
        }
        EXPECT_EQ(once.node("s").get("transform"), "scale(2)");

        auto twice = run_command<Flip>(once.doc().to_string(), {"--id=s"});
        EXPECT_EQ(subpath_points(*twice.node("s").get("d")), before);
    }
}

TEST(Flip, OneStrokeSatinAndOtherElementsStayAsTheyAre) {
    const std::string d = "M 10,20 L 90,20";
    // A wide single stroke is a satin too; its rails come from its outline, not from its path.
    auto ran = run_command<Flip>(
        svg_document("<path id='s' d='" + d +
                     "' style='fill:none;stroke:#000;stroke-width:10' "
                     "korvanell:satin_column='True'/><path id='l' d='M 0,0 L 5,5 M 0,5 L 5,0' style='stroke:#000'/>"),
        {"--id=s", "--id=l"});
    EXPECT_EQ(ran.node("s").get("d"), d);
    EXPECT_EQ(ran.node("l").get("d"), "M 0,0 L 5,5 M 0,5 L 5,0");
}

TEST(Flip, NothingSelected) {
    auto ran = run_command<Flip>(svg_document(satin("M 10,20 L 90,20 M 10,30 L 90,30", "")), {});
    EXPECT_EQ(ran.messages, "Please select one or more satin columns to flip.\n");
    EXPECT_EQ(ran.node("s").get("d"), "M 10,20 L 90,20 M 10,30 L 90,30");
}

}  // namespace
}  // namespace korvanell
