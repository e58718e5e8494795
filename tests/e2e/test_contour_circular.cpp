// Contour and circular fills exported to a machine file and opened again.

#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/designs.h"
#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace {

// A circle of 15 mm radius in contour fill and a 30 mm square in circular fill; one user unit
// is a millimetre. Together they span 70 x 30 mm.
std::string contour_circular_design(int strategy) {
    return std::string(korvanell_e2e::MM_PAGE_HEAD) +
           "<g inkscape:groupmode=\"layer\" id=\"l1\">"
           "<circle id=\"c\" cx=\"30\" cy=\"30\" r=\"15\" style=\"fill:#ff0000;stroke:none\" "
           "korvanell:fill_method=\"contour_fill\" korvanell:contour_strategy=\"" +
           std::to_string(strategy) +
           "\"/>"
           "<rect id=\"r\" x=\"55\" y=\"15\" width=\"30\" height=\"30\" style=\"fill:#0000ff;stroke:none\" "
           "korvanell:fill_method=\"circular_fill\"/></g></svg>";
}

}  // namespace

TEST(ContourCircularE2E, EachContourStrategyAndACircularFillExportAndOpenAgain) {
    korvanell_e2e::Sandbox s("contour");
    for (int strategy : {0, 1, 2}) {
        const auto out =
            s.run({"--extension=output", "--format=dst", s.write("design.svg", contour_circular_design(strategy))});
        ASSERT_EQ(out.status, 0) << strategy;
        EXPECT_EQ(out.stderr_bytes, "") << strategy;
        ASSERT_FALSE(out.stdout_bytes.empty());

        tormelay::ReadCursor cursor(std::string_view(out.stdout_bytes), "design.dst");
        const auto pattern = tormelay::read(cursor);
        ASSERT_TRUE(pattern) << strategy;
        EXPECT_GT(pattern->stitches.size(), 2000u) << strategy;
        // Centred on the design: 70 x 30 mm in tenths of a millimetre, plus rounding.
        const auto b = pattern->bounds();
        EXPECT_GE(b[0], -351);
        EXPECT_GE(b[1], -151);
        EXPECT_LE(b[2], 351);
        EXPECT_LE(b[3], 151);
        EXPECT_GT(b[2] - b[0], 650) << strategy;
        EXPECT_GT(b[3] - b[1], 280) << strategy;

        const auto opened = s.run({"--extension=input", s.write("design.dst", out.stdout_bytes)});
        ASSERT_EQ(opened.status, 0) << opened.stderr_bytes;
        EXPECT_EQ(opened.stdout_bytes.rfind("<svg", 0), 0u);
    }
}
