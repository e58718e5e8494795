// Guided fills exported to a machine file and read back.

#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/designs.h"
#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace {

// A 40 mm square in guided fill and a curved guide-line stroke beside it in one group; one
// user unit is a millimetre.
std::string guided_fill_design(int strategy) {
    return std::string(korvanell_e2e::MM_PAGE_HEAD) +
           "<g inkscape:groupmode=\"layer\" id=\"l1\"><g id=\"g\">"
           "<rect id=\"r\" x=\"30\" y=\"30\" width=\"40\" height=\"40\" style=\"fill:#ff0000;stroke:none\" "
           "korvanell:fill_method=\"guided_fill\" korvanell:guided_fill_strategy=\"" +
           std::to_string(strategy) +
           "\"/>"
           "<path id=\"guide\" d=\"M 25,45 C 40,30 55,65 75,50\" "
           "style=\"fill:none;stroke:#000000;marker-start:url(#korvanell-guide-line-marker)\"/>"
           "</g></g></svg>";
}

}  // namespace

TEST(GuidedFillE2E, EachStrategyExportsTheSameStitchesInsideTheShape) {
    korvanell_e2e::Sandbox s("guided");
    for (int strategy : {0, 1, 2}) {
        const std::string file = s.write("design.svg", guided_fill_design(strategy));
        const auto out = s.run({"--extension=output", "--format=dst", file});
        ASSERT_EQ(out.status, 0) << strategy;
        EXPECT_EQ(out.stderr_bytes, "") << strategy;
        ASSERT_FALSE(out.stdout_bytes.empty());

        tormelay::ReadCursor cursor(std::string_view(out.stdout_bytes), "design.dst");
        const auto pattern = tormelay::read(cursor);
        ASSERT_TRUE(pattern) << strategy;
        EXPECT_GT(pattern->stitches.size(), 1000u) << strategy;
        // Centred on the design: the 40 mm square in tenths of a millimetre, plus rounding.
        const auto b = pattern->bounds();
        EXPECT_GE(b[0], -201) << strategy;
        EXPECT_GE(b[1], -201) << strategy;
        EXPECT_LE(b[2], 201) << strategy;
        EXPECT_LE(b[3], 201) << strategy;
        EXPECT_GT(b[2] - b[0], 380) << strategy;
        EXPECT_GT(b[3] - b[1], 380) << strategy;

        // The seeded guide extension keeps a second run's stitches the same (the stitch cache,
        // which lives in HOME, is cleared so that the second run stitches afresh).
        korvanell_e2e::fs::remove_all(s.root / "home");
        korvanell_e2e::fs::create_directories(s.root / "home");
        const auto again = s.run({"--extension=output", "--format=dst", file});
        EXPECT_EQ(again.stdout_bytes, out.stdout_bytes) << strategy;
    }
}
