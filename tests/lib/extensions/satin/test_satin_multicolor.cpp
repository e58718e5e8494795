// The multicolour satin command where no designer can open: nothing to colour.

#include <gtest/gtest.h>

#include <string>

#include "lib/extensions/satin/satin_multicolor.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

// Nothing to colour: the command says what to select and hands the document back as it came.
// (Without a display it says so: tests/lib/extensions/test_window_commands.cpp.)
TEST(SatinMulticolorCommand, WithoutASatinSelectedTheDocumentStaysAsItIs) {
    const test::NoDisplay no_display;
    const std::string svg = test::svg_document(
        "<path id='stroke' d='M 10,10 L 90,10' style='fill:none;stroke:#000000'/>"
        "<path id='satin' d='M 10,20 L 90,20 M 10,30 L 90,30' style='fill:none;stroke:#ff0000' "
        "korvanell:satin_column='True'/>");
    auto ran = test::run_command<SatinMulticolor>(svg, {"--id=stroke"});
    EXPECT_NE(ran.messages.find("Please select at least one satin column."), std::string::npos) << ran.messages;
    EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg)->to_string());
    EXPECT_FALSE(ran.command->cancelled);
}

}  // namespace
}  // namespace korvanell
