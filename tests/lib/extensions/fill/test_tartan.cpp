// The `tartan` command without a display: what it says without a filled shape, and that the
// document comes back as it went in. The window itself is tested under a virtual display
// (tests/lib/gui/tartan and tests/window); the designer without a display with the other window
// commands (tests/lib/extensions/test_window_commands.cpp).

#include <gtest/gtest.h>

#include <string>

#include "lib/extensions/fill/tartan.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// The display is gone for one test and comes back after it.
class WithoutDisplay : public ::testing::Test {
private:
    test::NoDisplay no_display_;
};

const std::string TARTAN_DESIGN = svg_document(
    "<path id='unfilled' d='M 0 0 H 10 V 10 Z' style='fill:none;stroke:#000000'/>"
    "<rect id='filled' width='10' height='10' style='fill:#ff0000'/>");

TEST_F(WithoutDisplay, NoFilledShapeSelectedSaysHowAndKeepsTheDocument) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--id=unfilled"}}) {
        auto ran = run_command<Tartan>(TARTAN_DESIGN, args);
        EXPECT_NE(ran.messages.find("To create a tartan pattern please select at least one element with a fill color."),
                  std::string::npos)
            << ran.messages;
        EXPECT_TRUE(ran.command->nodes.empty());
        EXPECT_EQ(ran.doc().to_string(), host::Document::parse(TARTAN_DESIGN)->to_string());
    }
}

}  // namespace
}  // namespace korvanell
