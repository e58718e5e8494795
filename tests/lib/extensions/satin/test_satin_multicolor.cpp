// The multicolour satin command where no designer can open: nothing to colour, or no display.

#include <gtest/gtest.h>

#include <string>

#include "lib/extensions/satin/satin_multicolor.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

// Without a display the command says why and hands the document back as it came.
TEST(SatinMulticolorCommand, WithoutADesignerTheDocumentStaysAsItIs) {
    const test::NoDisplay no_display;
    const std::string stroke = "<path id='stroke' d='M 10,10 L 90,10' style='fill:none;stroke:#000000'/>";
    const std::string satin =
        "<path id='satin' d='M 10,20 L 90,20 M 10,30 L 90,30' style='fill:none;stroke:#ff0000' "
        "korvanell:satin_column='True'/>";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"only strokes selected", {"--id=stroke"}, "Please select at least one satin column."},
        {"a satin but no display", {"--id=satin"}, "needs a display"},
        {"nothing selected uses every satin", {}, "needs a display"},
    };
    for (const Case& c : cases) {
        const std::string svg = test::svg_document(stroke + satin);
        auto ran = test::run_command<SatinMulticolor>(svg, c.args);
        EXPECT_NE(ran.messages.find(c.message), std::string::npos) << c.name << ": " << ran.messages;
        EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg)->to_string()) << c.name;
        EXPECT_FALSE(ran.command->cancelled) << c.name;
    }
}

}  // namespace
}  // namespace korvanell
