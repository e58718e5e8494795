// The `satin_multicolor` command in-process, the way the editor runs it, on a real (virtual)
// display: the designer opens from the window module, a person looks at it and closes it by
// its close box, and the command ends as cancelled, writing nothing. The person acts from a
// second thread through an X connection of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/extensions/satin/satin_multicolor.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::Person;

constexpr const char* SATIN_MULTICOLOR_TITLE = "Korvanell Multicolor Satin";

const std::string ONE_SATIN = test::saved_design(
    120, 80, R"(  <sodipodi:namedview id="view" pagecolor="#ffffff" inkscape:deskcolor="#d1d1d1" bordercolor="#666666"/>
  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <path id="satin" d="M 10,20 L 110,20 M 10,50 L 110,50 M 30,15 L 30,55 M 60,15 L 60,55 M 90,15 L 90,55"
          style="fill:none;stroke:#0000ff;stroke-width:0.5" korvanell:satin_column="True"/>
  </g>
)",
    test::SODIPODI_NAMESPACE);

TEST(SatinMulticolorCommandWindow, ClosingTheDesignerEndsTheCommandWithoutOutput) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    const test::HomeFolder home("satin_multicolor");
    const fs::path input = home.write("one_satin.svg", ONE_SATIN);

    std::atomic<bool> seen{false};
    SatinMulticolor command;
    const test::Ran ran = test::run_with_person(command, {input.string()}, [&](Person& person) {
        const Window window = person.wait_for(SATIN_MULTICOLOR_TITLE);
        if (!window) return;
        seen = true;
        // Once the preview shows the satin's stitches in its one colour.
        const auto stitched = [](const test::Shot& shot) { return shot.count_near(0, 0, 255, 60) > 20000; };
        const test::Shot shot = person.screenshot_when(stitched);
        EXPECT_TRUE(shot.save_png(test::screenshot_folder() / "korvanell-satin-multicolor-command.png"));
        EXPECT_TRUE(stitched(shot)) << "no preview of the satin";
        person.close_until_ended(window);
    });

    EXPECT_TRUE(seen) << "no window titled " << SATIN_MULTICOLOR_TITLE << " appeared";
    EXPECT_EQ(ran.status, 0) << "a cancelled designer ends the run with status 0";
    EXPECT_TRUE(command.cancelled);
    EXPECT_EQ(ran.written, "");
}

}  // namespace
}  // namespace korvanell
